/*
 * Keeps one XML settings document behind a recursive mutex and moves values between it and the
 * component's display fields, the requested device settings and the options. At start-up,
 * LoadSettingsFile reads the file through ReadAsSaved, which accepts a document only if a trial
 * load and save keeps it within MaxFileSize. LoadFromXML then fills the fields, and
 * BringWithinCapabilities fits them to the device's lists and bounds. Saving and exporting go
 * through SaveDocumentTo: it writes the fields back into the document, keeps a file refused at
 * start-up aside, then writes the file. Modules store typed values under their own section with
 * the WriteModule/ReadModule pairs, under the same lock, and the info texts are built from the
 * shown copy.
 */
#include "settings/SettingsTarn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "format/NumberText.h"
#include "platform/Platform.h"

namespace scope {

namespace {

// Root of the options' keys; the same prefix is used for saving and loading, so the two meet the
// same elements.
const char *const OptionsPrefix = "/options";
const char *const CRLF = "\r\n";

// A negative length counts as zero, so the size_t conversion can never produce a huge size.
// Existing elements are kept, and only added slots take the fill value.
template <typename T> void Resize(std::vector<T> &array, int32_t length, T fill) {
    array.resize(static_cast<size_t>(std::max(length, 0)), fill);
}

// A vector of the given length holding the value in every slot, empty for zero or negative
// lengths.
template <typename T> std::vector<T> Filled(int32_t length, T value) {
    return std::vector<T>(static_cast<size_t>(std::max(length, 0)), value);
}

// Reads past the end give the fallback, so per-channel arrays shorter than a loop's fixed bound
// read as off or unset.
template <typename T> T At(const std::vector<T> &array, size_t index, T fallback) {
    return index < array.size() ? array[index] : fallback;
}

// The element of a module's key, below the module's section. A key without a segment would name the
// section itself, where one value replaces every key the module stored: such a key has no element. The
// short name comes from the module and must be one element name: with no segment it names the container
// of every module's section, with a stray slash or more segments another module's section or one inside
// it. Such a module has no section of its own, so none of its keys has an element.
std::optional<std::string> ModulePath(const std::string &module, const std::string &key) {
    if (!TXMLSettings::IsElementName(module) || !TXMLSettings::NamesElementBelowRoot(key))
        return std::nullopt;
    // For example, module "meter" and key "gain" give "/appcontainer/meter/gain".
    return "/appcontainer/" + module + "/" + key;
}

// The settings file's bound as the messages give it: "64 MB".
std::string MaxFileMegabytes() {
    // The shift by 20 divides by 1,048,576 and truncates, so a bound that is not a whole number of
    // megabytes is shown rounded down.
    return std::to_string(TXMLSettings::MaxFileSize >> 20) + " MB";
}

} // namespace

// Options receive a back-pointer to this component. A document exists from construction on, so
// saves and module calls have one to work on even before any file is loaded.
TSettingsTarn::TSettingsTarn()
    : Options(std::make_unique<TOptions>(this)), Document(std::make_unique<TXMLSettings>()) {}

// Copies every field except GroundPositionMove, which the destination keeps: it is moved out
// before the assignment and moved back after it.
void TSettingsTarn::CopyDeviceSettings(const TDeviceSettings &source, TDeviceSettings &destination) {
    TDoubleArray keepMove = std::move(destination.GroundPositionMove);
    destination = source;
    destination.GroundPositionMove = std::move(keepMove);
}

// Converts the trigger latency into samples at the selected time base's rate, rounded to the
// nearest integer. For example, a rate of 100e6 and a latency of 2e-8 give 2. An index outside
// TimeBases gives 0.
int32_t TSettingsTarn::TriggerDelaySamples(const TDeviceSettings &s) const {
    if (s.TimeBase < 0 || static_cast<size_t>(s.TimeBase) >= TimeBases.size())
        return 0;
    double samples = std::nearbyint(TimeBases[static_cast<size_t>(s.TimeBase)].SampleRate * TriggerLatency);
    // The range check keeps the cast to int32_t defined. NaN or infinite products and counts
    // beyond int32_t give 0.
    if (!std::isfinite(samples) || std::fabs(samples) > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(samples);
}

// For example, a delay of 2 samples, a memory size of 8192 and 4096 after-trigger samples give 2 +
// 8192 - 4096 = 4098.
int32_t TSettingsTarn::TriggerPosition(const TDeviceSettings &s) const {
    return TriggerDelaySamples(s) + s.MemorySize - s.AfterTrigger;
}

std::string TSettingsTarn::EdgeName(bool leading) {
    return leading ? "leading" : "trailing";
}

// Sources 0, 1 and 2 map to 'A', 'B' and 'E'; any other number maps to a space.
char TSettingsTarn::TriggerSourceLetter(int32_t source) {
    switch (source) {
    case 0:
        return 'A';
    case 1:
        return 'B';
    case 2:
        return 'E';
    default:
        return ' ';
    }
}

namespace {

// A row outside the list gives rates that format as "N/A" instead of reading past the list.
TTimeBaseRow TimeBaseRowOf(const TTimeBaseList &list, int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < list.size())
        return list[static_cast<size_t>(index)];
    TTimeBaseRow none;
    none.SampleRate = none.RealSampleRate = std::numeric_limits<double>::quiet_NaN();
    return none;
}

} // namespace

// Time per division is PointsPerDiv × DisplayRatio / SampleRate. For example, 50 points, ratio 1
// and 1e6 samples per second give 5e-5 s, which FormatTime renders before the "s/div" unit.
std::string TSettingsTarn::HorizontalInfoText() const {
    const TTimeBaseRow row = TimeBaseRowOf(TimeBases, Shown.TimeBase);
    return "Memory size:" + std::to_string(Shown.MemorySize) + CRLF +
           "Timebase:" + FormatTime(PointsPerDiv * DisplayRatio / row.SampleRate) + "s/div";
}

// For the primary and then the secondary trigger, lists each enabled source with its edge, joined
// by commas, or "none". Filter and count lines are added only when at least one source is on. The
// filter length is converted to time with RealSampleRate, while the after-trigger count uses
// SampleRate.
std::string TSettingsTarn::TriggerInfoText() const {
    const TTimeBaseRow row = TimeBaseRowOf(TimeBases, Shown.TimeBase);
    static const char *const names[2] = {"Primary", "Secondary"};
    std::string text;
    for (size_t t = 0; t < 2; ++t) {
        std::string list;
        bool any = false;
        // Only the first three sources are checked, whatever TriggerSourceCount is. At turns a
        // missing entry into "off" and "trailing".
        for (size_t i = 0; i < 3; ++i) {
            if (!At<uint8_t>(Shown.TriggerSourceOn[t], i, 0))
                continue;
            any = true;
            if (!list.empty())
                list += ",";
            list += std::string(" ") + TriggerSourceLetter(static_cast<int32_t>(i)) + " (" +
                    EdgeName(At<uint8_t>(Shown.TriggerLeading[t], i, 0) != 0) + ")";
        }
        if (list.empty())
            list = "none";
        // CRLF separates the two triggers' blocks, so the text neither starts nor ends with a line
        // break.
        if (t > 0)
            text += CRLF;
        text += std::string(names[t]) + " sources: " + list;
        if (any) {
            text += CRLF + std::string(names[t]) +
                    " filter: " + FormatTime(Shown.TriggerLength[t] / row.RealSampleRate) + "s";
            text += CRLF + std::string(names[t]) + " count: " + std::to_string(Shown.TriggerCount[t]);
        }
    }
    text += CRLF + std::string("After trigger: ") + FormatTime(Shown.AfterTrigger / row.SampleRate) + "s";
    return text;
}

// Covers at most the first two channels, and only those switched on in ChannelsOn. A range index
// outside Ranges formats as NaN, and the probe line is left out for modes outside 0 to 3.
std::string TSettingsTarn::ChannelInfoText() const {
    static const char *const probes[4] = {" probe: 1:1", " probe: 1:10", " probe: 1:100", " probe: 1:1000"};
    std::string text;
    for (size_t i = 0; i < 2; ++i) {
        if (!At<uint8_t>(ChannelsOn, i, 0))
            continue;
        // 'A' + i gives "Channel A" for index 0 and "Channel B" for index 1.
        const std::string channel = std::string("Channel ") + static_cast<char>('A' + i);
        if (!text.empty())
            text += CRLF;
        const int32_t range = At<int32_t>(Shown.Range, i, -1);
        const double voltsPerDiv = range >= 0 && static_cast<size_t>(range) < Ranges.size()
                                       ? Ranges[static_cast<size_t>(range)].VoltsPerDiv
                                       : std::numeric_limits<double>::quiet_NaN();
        text += channel + " range: " + FormatVoltage(voltsPerDiv) + "V/div";
        text += CRLF + channel + (At<uint8_t>(Shown.DCCoupling, i, 0) ? " coupling: DC" : " coupling: AC");
        const int32_t probe = At<int32_t>(Shown.ProbeMode, i, -1);
        if (probe >= 0 && probe < 4)
            text += CRLF + channel + probes[probe];
    }
    return text;
}

// First sizes every per-channel array to PhysicalChannelCount and every per-source array to
// TriggerSourceCount, padding with defaults. Then it clamps indices and values into the capability
// lists and bounds. A clamp is skipped when its list is empty or its bounds are inverted, because
// std::clamp needs low ≤ high.
void TSettingsTarn::BringWithinCapabilities(TDeviceSettings &s) const {
    const int32_t channels = PhysicalChannelCount;
    const int32_t sources = TriggerSourceCount;
    Resize<int32_t>(s.Range, channels, 0);
    Resize<int32_t>(s.Shift, channels, ShiftMin);
    Resize<uint8_t>(s.FilterOn, channels, 0);
    Resize<int32_t>(s.FilterFactor, channels, 4);
    Resize<int32_t>(s.ProbeMode, channels, 0);
    Resize<uint8_t>(s.Ground, channels, 0);
    Resize<uint8_t>(s.DCCoupling, channels, 1);
    Resize<uint8_t>(s.HoldChannel, channels, 0);
    Resize<double>(s.GroundPosition, channels, 128.0);
    Resize<double>(s.GroundPositionMove, channels, 0.0);
    for (auto &array : s.TriggerSourceOn)
        Resize<uint8_t>(array, sources, 0);
    for (auto &array : s.TriggerLeading)
        Resize<uint8_t>(array, sources, 0);
    Resize<int32_t>(s.TriggerLevel, sources, 127);

    // Indices that the copies, screens and texts look up in the capability lists.
    if (!TimeBases.empty())
        s.TimeBase = std::clamp<int32_t>(s.TimeBase, 0, static_cast<int32_t>(TimeBases.size()) - 1);
    if (!Ranges.empty())
        for (int32_t &range : s.Range)
            range = std::clamp<int32_t>(range, 0, static_cast<int32_t>(Ranges.size()) - 1);
    // For example, with sizes {1024, 8192, 65536} a stored 10000 becomes 8192. A stored 500 has no
    // size at or below it, so it becomes the smallest, 1024. A size already in the list is kept as
    // it is.
    if (!MemorySizes.empty() &&
        std::find(MemorySizes.begin(), MemorySizes.end(), s.MemorySize) == MemorySizes.end()) {
        // The largest selectable size not above the stored one, else the smallest.
        int32_t best = *std::min_element(MemorySizes.begin(), MemorySizes.end());
        for (int32_t size : MemorySizes)
            if (size <= s.MemorySize && size > best)
                best = size;
        s.MemorySize = best;
    }
    if (ShiftMax >= ShiftMin)
        for (int32_t &shift : s.Shift)
            shift = std::clamp(shift, ShiftMin, ShiftMax);
    if (LevelCount > 0)
        for (int32_t &level : s.TriggerLevel)
            level = std::clamp(level, 0, LevelCount - 1);
    // Sample counts that the trigger position and the device arithmetic take as they are.
    auto within = [](int32_t &value, int32_t low, int32_t high) {
        if (high >= low)
            value = std::clamp(value, low, high);
    };
    within(s.AfterTrigger, AfterTriggerMin, AfterTriggerMax);
    within(s.HoldOff, HoldOffMin, HoldOffMax);
    for (size_t which = 0; which < 2; ++which) {
        within(s.TriggerCount[which], CountMin, CountMax);
        within(s.TriggerLength[which], LengthMin, LengthMax);
    }
}

// Index of the last screen point, or 0 when there are no points. LastHorCursorPos does the same
// with LevelCount.
int32_t TSettingsTarn::LastVerCursorPos() const {
    return std::max(PointsOnScreen - 1, 0);
}

int32_t TSettingsTarn::LastHorCursorPos() const {
    return std::max(LevelCount - 1, 0);
}

// Clamps both cursors of each axis into the screen. An axis with no points or levels is left
// alone, since its last position would be 0 and every cursor would collapse onto it.
void TSettingsTarn::BringCursorsOnScreen() {
    for (int32_t cursor = 0; cursor < 2; ++cursor) {
        if (PointsOnScreen > 0)
            SetVerCursorPos(cursor, std::clamp(GetVerCursorPos(cursor), 0, LastVerCursorPos()));
        if (LevelCount > 0)
            SetHorCursorPos(cursor, std::clamp(GetHorCursorPos(cursor), 0, LastHorCursorPos()));
    }
}

// Writes the display fields, then the requested device settings, then the options under
// OptionsPrefix. Keys must match those in LoadFromXML. Exceptions from the writes are not caught
// here; SaveDocumentTo and ReadAsSaved handle them.
void TSettingsTarn::SaveToXML(TXMLSettings &d) {
    d.WriteBool("/visual/screen/cursors/veron", VerCursorsOn);
    d.WriteBool("/visual/screen/cursors/horon", HorCursorsOn);
    d.WriteBool("/visual/screen/cursors/trcon", CursorTrackOn);
    // Slots 0 and 1 hold the vertical cursors and slots 2 and 3 the horizontal ones, matching the
    // defaults that LoadFromXML derives from PointsOnScreen and LevelCount.
    d.WriteInt("/visual/screen/cursors/verpos0", CursorPositions[0]);
    d.WriteInt("/visual/screen/cursors/verpos1", CursorPositions[1]);
    d.WriteInt("/visual/screen/cursors/horpos0", CursorPositions[2]);
    d.WriteInt("/visual/screen/cursors/horpos1", CursorPositions[3]);
    d.WriteBool("/visual/screen/cursors/Xon", CursorsXOn);
    d.WriteInt("/visual/screen/transparency", Transparency);
    d.WriteBool("/visual/screen/grid/on", GridOn);
    d.WriteFloat("/visual/screen/grid/intensity", GridIntensity);
    d.WriteInt("/visual/screen/displaymode", DisplayMode);
    d.WriteInt("/visual/screen/displaystart", DisplayStart);
    d.WriteFloat("/visual/screen/displayratio", DisplayRatio);
    d.WriteBoolArray("/visual/screen/channelson", ChannelsOn);
    d.WriteBool("/visual/screen/zoomon", ZoomOn);
    d.WriteFloat("/visual/screen/zoomratio", ZoomRatio);
    d.WriteInt("/visual/screen/zoomstart", ZoomStart);
    d.WriteInt("/visual/quickview/ratio", QuickViewRatio);
    d.WriteInt("/visual/quickview/start", QuickViewStart);
    d.WriteBool("/visual/quickview/on", QuickViewOn);
    d.WriteInt("/visual/trigger/ATMode", ATMode);
    d.WriteInt("/visual/trigger/ATValueMode", ATValueMode);
    d.WriteInt("/visual/trigger/HFMode", HFMode);
    d.WriteBool("/visual/trigger/simple", SimpleTrigger);
    d.WriteBool("/visual/trigger/hold", TriggerHold);

    // Only the requested copy of the device settings is saved; the acquisition and shown copies
    // are not written.
    const TDeviceSettings &s = Requested;
    d.WriteInt("/device/horizontal/memsize", s.MemorySize);
    d.WriteInt("/device/horizontal/timebase", s.TimeBase);
    d.WriteInt("/device/horizontal/WCD", s.WCD);
    d.WriteBoolArray("/device/horizontal/holdchannel", s.HoldChannel);
    d.WriteIntArray("/device/vertical/range", s.Range);
    d.WriteIntArray("/device/vertical/shift", s.Shift);
    d.WriteBoolArray("/device/vertical/filteron", s.FilterOn);
    d.WriteIntArray("/device/vertical/filterfactor", s.FilterFactor);
    d.WriteIntArray("/device/vertical/probemode", s.ProbeMode);
    d.WriteBoolArray("/device/vertical/ground", s.Ground);
    d.WriteBoolArray("/device/vertical/DC", s.DCCoupling);
    d.WriteBoolArray("/device/trigger/primary/sourceon", s.TriggerSourceOn[0]);
    d.WriteBoolArray("/device/trigger/secondary/sourceon", s.TriggerSourceOn[1]);
    d.WriteBoolArray("/device/trigger/primary/leading", s.TriggerLeading[0]);
    d.WriteBoolArray("/device/trigger/secondary/leading", s.TriggerLeading[1]);
    d.WriteInt("/device/trigger/primary/count", s.TriggerCount[0]);
    d.WriteInt("/device/trigger/secondary/count", s.TriggerCount[1]);
    d.WriteInt("/device/trigger/primary/length", s.TriggerLength[0]);
    d.WriteInt("/device/trigger/secondary/length", s.TriggerLength[1]);
    d.WriteIntArray("/device/trigger/level", s.TriggerLevel);
    d.WriteInt("/device/trigger/mode", s.TriggerMode);
    d.WriteInt("/device/trigger/aftertrigger", s.AfterTrigger);
    d.WriteInt("/device/trigger/holdoff", s.HoldOff);

    Options->SaveToXML(OptionsPrefix, d);
}

// Each key falls back to a default when absent, and several defaults come from the capabilities.
// The requested settings are brought within capabilities at the end, so values from a file saved
// for other hardware still index the current lists.
void TSettingsTarn::LoadFromXML(TXMLSettings &d) {
    // The new options replace the old ones only once they have been read completely.
    auto options = std::make_unique<TOptions>(this);
    options->LoadFromXML(OptionsPrefix, d);
    Options = std::move(options);

    // If loading the options throws, the exception leaves before any field below has changed.
    VerCursorsOn = d.ReadBool("/visual/screen/cursors/veron", true);
    HorCursorsOn = d.ReadBool("/visual/screen/cursors/horon", true);
    CursorTrackOn = d.ReadBool("/visual/screen/cursors/trcon", false);
    // Cursors default to 10% and 90% of each axis. For example, 500 points on screen give vertical
    // cursors at 50 and 450.
    CursorPositions[0] = d.ReadInt("/visual/screen/cursors/verpos0", PointsOnScreen / 10);
    CursorPositions[1] = d.ReadInt("/visual/screen/cursors/verpos1", PointsOnScreen * 9 / 10);
    CursorPositions[2] = d.ReadInt("/visual/screen/cursors/horpos0", LevelCount / 10);
    CursorPositions[3] = d.ReadInt("/visual/screen/cursors/horpos1", LevelCount * 9 / 10);
    CursorsXOn = d.ReadBool("/visual/screen/cursors/Xon", false);
    Transparency = d.ReadInt("/visual/screen/transparency", 255);
    GridOn = d.ReadBool("/visual/screen/grid/on", true);
    GridIntensity = d.ReadFloat("/visual/screen/grid/intensity", 0.7);
    DisplayMode = d.ReadInt("/visual/screen/displaymode", 3);
    DisplayStart = d.ReadInt("/visual/screen/displaystart", 0);
    DisplayRatio = d.ReadFloat("/visual/screen/displayratio", 1.0);
    // Default: ChannelCount slots with the physical channels on. For example, 2 physical of 4
    // channels gives {1, 1, 0, 0}.
    TChannelsOn channels = Filled<uint8_t>(ChannelCount, 0);
    for (int32_t i = 0; i < PhysicalChannelCount && i < ChannelCount; ++i)
        channels[static_cast<size_t>(i)] = 1;
    ChannelsOn = d.ReadBoolArray("/visual/screen/channelson", channels);
    // Virtual and loaded-record channels always start switched off.
    for (size_t i = static_cast<size_t>(std::max(PhysicalChannelCount, 0)); i < ChannelsOn.size(); ++i)
        ChannelsOn[i] = 0;
    ZoomOn = d.ReadBool("/visual/screen/zoomon", true);
    ZoomRatio = d.ReadFloat("/visual/screen/zoomratio", 1.0);
    ZoomStart = d.ReadInt("/visual/screen/zoomstart", 0);
    QuickViewRatio = d.ReadInt("/visual/quickview/ratio", 8);
    QuickViewStart = d.ReadInt("/visual/quickview/start", 0);
    QuickViewOn = d.ReadBool("/visual/quickview/on", false);
    ATMode = d.ReadInt("/visual/trigger/ATMode", 0);
    ATValueMode = d.ReadInt("/visual/trigger/ATValueMode", 0);
    HFMode = d.ReadInt("/visual/trigger/HFMode", 0);
    SimpleTrigger = d.ReadBool("/visual/trigger/simple", true);
    TriggerHold = d.ReadBool("/visual/trigger/hold", false);

    const int32_t channelsPhys = PhysicalChannelCount;
    const int32_t sources = TriggerSourceCount;
    // Only source 0 is set. It serves as the default both for the primary trigger's sources and
    // for its leading edges.
    TBoolArray firstSource = Filled<uint8_t>(sources, 0);
    if (!firstSource.empty())
        firstSource[0] = 1;
    // Edits the requested settings in place through the reference that RequestedSettings()
    // returns.
    TDeviceSettings &s = RequestedSettings();
    s.MemorySize = d.ReadInt("/device/horizontal/memsize", 8192);
    // Defaults to the middle entry, for example 10 of 20 time bases. With an empty list this is 0,
    // and the clamp below is skipped.
    s.TimeBase = d.ReadInt("/device/horizontal/timebase", static_cast<int32_t>(TimeBases.size() / 2));
    s.WCD = d.ReadInt("/device/horizontal/WCD", 20);
    s.HoldChannel = d.ReadBoolArray("/device/horizontal/holdchannel", Filled<uint8_t>(channelsPhys, 0));
    s.Range = d.ReadIntArray("/device/vertical/range",
                             Filled<int32_t>(channelsPhys, static_cast<int32_t>(Ranges.size() / 2)));
    // Default shift is the midpoint of the bounds, for example 127 for 0 to 255.
    s.Shift = d.ReadIntArray("/device/vertical/shift",
                             Filled<int32_t>(channelsPhys, ShiftMin + (ShiftMax - ShiftMin) / 2));
    s.FilterOn = d.ReadBoolArray("/device/vertical/filteron", Filled<uint8_t>(channelsPhys, 0));
    s.FilterFactor = d.ReadIntArray("/device/vertical/filterfactor", Filled<int32_t>(channelsPhys, 4));
    s.ProbeMode = d.ReadIntArray("/device/vertical/probemode", Filled<int32_t>(channelsPhys, 0));
    s.Ground = d.ReadBoolArray("/device/vertical/ground", Filled<uint8_t>(channelsPhys, 0));
    s.DCCoupling = d.ReadBoolArray("/device/vertical/DC", Filled<uint8_t>(channelsPhys, 1));
    s.TriggerSourceOn[0] = d.ReadBoolArray("/device/trigger/primary/sourceon", firstSource);
    s.TriggerSourceOn[1] = d.ReadBoolArray("/device/trigger/secondary/sourceon", Filled<uint8_t>(sources, 0));
    s.TriggerLeading[0] = d.ReadBoolArray("/device/trigger/primary/leading", firstSource);
    s.TriggerLeading[1] = d.ReadBoolArray("/device/trigger/secondary/leading", Filled<uint8_t>(sources, 0));
    s.TriggerCount[0] = d.ReadInt("/device/trigger/primary/count", 1);
    s.TriggerCount[1] = d.ReadInt("/device/trigger/secondary/count", 1);
    s.TriggerLength[0] = d.ReadInt("/device/trigger/primary/length", 0);
    s.TriggerLength[1] = d.ReadInt("/device/trigger/secondary/length", 0);
    s.TriggerLevel = d.ReadIntArray("/device/trigger/level", Filled<int32_t>(sources, 127));
    s.TriggerMode = d.ReadInt("/device/trigger/mode", 0);
    s.AfterTrigger = d.ReadInt("/device/trigger/aftertrigger", 4096);
    s.HoldOff = d.ReadInt("/device/trigger/holdoff", 4096);

    // Ground positions are never read from the file; every load resets them to 128 and no move.
    s.GroundPosition = Filled<double>(channelsPhys, 128.0);
    s.GroundPositionMove = Filled<double>(channelsPhys, 0.0);
    BringWithinCapabilities(s);
    // The other copies are indexed per channel too before the next copy reaches them.
    Resize<double>(Acquisition.GroundPositionMove, channelsPhys, 0.0);
    Resize<double>(Shown.GroundPositionMove, channelsPhys, 0.0);
}

// On Taken the checked document is handed over. On any other result, document is left untouched. A
// file over the size bound is reported before a document over the size bound.
TSettingsTarn::TReadResult TSettingsTarn::ReadAsSaved(const std::string &fileName,
                                                      std::unique_ptr<TXMLSettings> &document) const {
    auto candidate = std::make_unique<TXMLSettings>();
    if (!candidate->LoadFromFile(fileName))
        return candidate->LastFileTooLarge()       ? TReadResult::FileTooLarge
               : candidate->LastDocumentTooLarge() ? TReadResult::TooLargeSaved
                                                   : TReadResult::Refused;
    // Keys do not keep their size when saved (an empty preset item is written back as a whole preset):
    // what the exit will write is measured by writing it, from a component of the same capabilities that
    // read the file as this one will.
    TSettingsTarn reader;
    // Copies only the TCapabilities part of this component into the reader. The reader's own
    // document and options stay separate, while candidate is rewritten in place, so the document
    // handed back already holds the written-back keys.
    static_cast<TCapabilities &>(reader) = *this;
    try {
        reader.LoadFromXML(*candidate);
        reader.SaveToXML(*candidate);
    } catch (const ESettingsTooLarge &) {
        return TReadResult::TooLargeSaved;
    } catch (const std::exception &) {
        return TReadResult::Refused;
    }
    // Measured after the round trip, which is the size the next save would write.
    if (candidate->SavedSize() > TXMLSettings::MaxFileSize)
        return TReadResult::TooLargeSaved;
    document = std::move(candidate);
    return TReadResult::Taken;
}

// Holds the document lock throughout. When the file is not taken, the existing document stays and
// LoadFromXML fills the fields from it. The fields are loaded before the acquisition settings are
// started and shown.
void TSettingsTarn::LoadSettingsFile() {
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    // Saves that a kill interrupted leave their temporaries; their writer is gone by now.
    platform::RemoveStaleTemporaries(SettingsFileName);
    // A file the exit could not write back is refused as a damaged one, and the defaults are used without a
    // word; the file is the user's all the same, and is kept under a new name before a save replaces it.
    // Special files are never replaced, so never kept either.
    platform::TFileIdentity identity;
    // The identity is taken before reading, so a later save can tell whether it is about to
    // replace this very file.
    const bool regular = platform::RegularFileIdentity(SettingsFileName, identity);
    std::unique_ptr<TXMLSettings> read;
    // Cleared on every load, so a refusal from an earlier load never carries over.
    RefusedPending = false;
    if (ReadAsSaved(SettingsFileName, read) == TReadResult::Taken)
        Document = std::move(read);
    else if (regular) {
        RefusedPending = true;
        Refused = identity;
    }
    LoadFromXML(*Document);
    RequestedSettings().VerticalParams.assign(static_cast<size_t>(std::max(VirtualChannelCount, 0)),
                                              TVerticalParamsRow{});
    StartAcquisitionSettings();
    ShowAcquisitionSettings();
    // Every virtual channel slot starts at -1.
    VirtualChannels.assign(static_cast<size_t>(std::max(VirtualChannelCount, 0)), -1);
}

// Returns true when there is nothing to keep: no pending refusal, a name that does not resolve, or
// a target that is not the refused file, such as an export to another file. Returns false only
// when keeping aside fails. The pending flag is cleared only on success, so the next save tries
// again.
bool TSettingsTarn::KeepRefusedAside(const std::string &fileName) {
    if (!RefusedPending)
        return true;
    // The file a save replaces is the last target of its links.
    std::string target;
    platform::TFileIdentity identity;
    if (!platform::FinalTarget(fileName, target) || !platform::RegularFileIdentity(target, identity) ||
        identity != Refused)
        return true;
    std::string kept;
    if (!platform::KeepAside(target, "refused", kept))
        return false;
    RefusedPending = false;
    std::fprintf(stderr, "The settings file %s could not be read at start-up; it is kept as %s\n",
                 target.c_str(), kept.c_str());
    return true;
}

// Without a Messages sink, errors are dropped silently.
void TSettingsTarn::ShowError(const std::string &text, const std::string &cause) {
    if (Messages)
        Messages->ErrorWithCause(text, cause);
}

// Only Failed passes on the cause that SaveDocumentTo filled in. TooLarge is reported with the
// size bound instead.
bool TSettingsTarn::SaveSettingsFile() {
    std::string cause;
    switch (SaveDocumentTo(SettingsFileName, &cause)) {
    case TSaveResult::Saved:
        return true;
    case TSaveResult::TooLarge:
        ShowError("Unable to save settings: the settings.xml would be larger than " + MaxFileMegabytes() +
                  ".");
        return false;
    case TSaveResult::Failed:
        break;
    }
    ShowError("Unable to save settings. Please check if the settings.xml is not read-only.", cause);
    return false;
}

// Uses the same path as the settings file, including the refused-file check, which acts only if
// fileName resolves to the refused file.
bool TSettingsTarn::ExportSettings(const std::string &fileName) {
    switch (SaveDocumentTo(fileName)) {
    case TSaveResult::Saved:
        return true;
    case TSaveResult::TooLarge:
        ShowError("Unable to export settings to specified file: it would be larger than " +
                  MaxFileMegabytes() + ".");
        return false;
    case TSaveResult::Failed:
        break;
    }
    ShowError("Unable to export settings to specified file.");
    return false;
}

// The fields are written into the document before the file is written, so the document holds them
// even when the file write fails. ESettingsTooLarge maps to TooLarge. Any other std::exception
// maps to Failed, with its message as the cause.
TSettingsTarn::TSaveResult TSettingsTarn::SaveDocumentTo(const std::string &fileName, std::string *cause) {
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    try {
        SaveToXML(*Document);
        // A settings file refused at start-up is kept under its new name before anything replaces it;
        // where it cannot be, nothing is written over it.
        if (!KeepRefusedAside(fileName)) {
            if (cause)
                *cause = "the settings file refused at start-up could not be kept aside";
            return TSaveResult::Failed;
        }
        return Document->SaveToFile(fileName, cause) ? TSaveResult::Saved : TSaveResult::Failed;
    } catch (const ESettingsTooLarge &) {
        return TSaveResult::TooLarge;
    } catch (const std::exception &e) {
        if (cause)
            *cause = e.what();
        return TSaveResult::Failed;
    }
}

bool TSettingsTarn::ImportSettings(const std::string &fileName) {
    // Read and measured outside the lock: a module's write waits for neither. A file that is not a
    // settings document, or one the exit could not write back, leaves the document, and so everything
    // read from it, as it was.
    std::unique_ptr<TXMLSettings> imported;
    const TReadResult result = ReadAsSaved(fileName, imported);
    if (result == TReadResult::Taken) {
        std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
        // The swap leaves the replaced document in imported, so it is freed after the lock is
        // released.
        Document.swap(imported);
        LoadFromXML(*Document);
    }
    // The document replaced is freed, messages are shown and the settings applied outside the lock.
    imported.reset();
    switch (result) {
    case TReadResult::Taken:
        break;
    case TReadResult::FileTooLarge:
        ShowError("Unable to import settings from specified file: it is larger than " + MaxFileMegabytes() +
                  ".");
        break;
    case TReadResult::TooLargeSaved:
        ShowError("Unable to import settings from specified file: with the program's own settings it could "
                  "be larger than " +
                  MaxFileMegabytes() + " when saved.");
        break;
    case TReadResult::Refused:
        ShowError("Unable to import settings from specified file.");
        break;
    }
    // Called whatever the result, after any error message.
    if (OnImported)
        OnImported();
    return result == TReadResult::Taken;
}

// False for a module or key without an element. The write is bounded by ModuleSizeLimit, and any
// Exception it throws also gives false. The Bool, Float and String writers follow the same steps.
bool TSettingsTarn::WriteModuleInt(const std::string &module, const std::string &key, int32_t value) {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    try {
        Document->WriteInt(*path, value, ModuleSizeLimit);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// Same path check, lock and size limit as WriteModuleInt, for a boolean value.
bool TSettingsTarn::WriteModuleBool(const std::string &module, const std::string &key, bool value) {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    try {
        Document->WriteBool(*path, value, ModuleSizeLimit);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// Same as WriteModuleInt, for a floating-point value.
bool TSettingsTarn::WriteModuleFloat(const std::string &module, const std::string &key, double value) {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    try {
        Document->WriteFloat(*path, value, ModuleSizeLimit);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// Same as WriteModuleInt, for a string value.
bool TSettingsTarn::WriteModuleString(const std::string &module, const std::string &key,
                                      const std::string &value) {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    try {
        Document->WriteString(*path, value, ModuleSizeLimit);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// value changes only on success. An invalid path, a node missing or not typed "int", or text that
// does not parse all give false and leave value as it was.
bool TSettingsTarn::ReadModuleInt(const std::string &module, const std::string &key, int32_t &value) const {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    if (!Document->FindTypedNode(*path, "int"))
        return false;
    int32_t read;
    if (!numtext::TryParseInt(Document->ReadText(*path, "int"), read))
        return false;
    value = read;
    return true;
}

// Compares case-insensitively for ASCII, so "TRUE" reads as true. Any other text, such as "yes",
// reads as false and still returns true.
bool TSettingsTarn::ReadModuleBool(const std::string &module, const std::string &key, bool &value) const {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    if (!Document->FindTypedNode(*path, "bool"))
        return false;
    std::string text = Document->ReadText(*path, "bool");
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    value = text == "true";
    return true;
}

// The stored text passes through NormaliseSeparators with the platform's decimal separator, then
// is parsed with that same separator. value is left unchanged if either step fails.
bool TSettingsTarn::ReadModuleFloat(const std::string &module, const std::string &key, double &value) const {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    if (!Document->FindTypedNode(*path, "float"))
        return false;
    const char sep = platform::DecimalSeparator();
    double read;
    if (!numtext::TryParseFloat(numtext::NormaliseSeparators(Document->ReadText(*path, "float"), sep), sep,
                                read))
        return false;
    value = read;
    return true;
}

// Returns the stored text as it is, whenever a node typed "string" exists at the path.
bool TSettingsTarn::ReadModuleString(const std::string &module, const std::string &key,
                                     std::string &value) const {
    const std::optional<std::string> path = ModulePath(module, key);
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> guard(DocumentMutex);
    if (!Document->FindTypedNode(*path, "string"))
        return false;
    value = Document->ReadText(*path, "string");
    return true;
}

} // namespace scope
