/*
 * Integer arithmetic for trigger settings held in a TSettingsTarn: it picks the time-base row for
 * the requested settings, converts between sample counts and seconds or percent of memory, and
 * normalizes the requested trigger fields in place to their modes, limits and steps. Counts that
 * come from doubles go through RoundSaturated, and 64-bit intermediates go through Saturate32 or
 * Clamp, so results stay in int32 range. RememberShownTimes and RememberLengthTimes turn counts
 * into times, and CountsFromTimes turns them back with the same rates: SampleRate for
 * after-trigger and hold-off, RealSampleRate for trigger lengths. A status lamp colour and a
 * waveform's middle level are also derived here.
 */
#include "trigger/TriggerArithmetic.h"

#include "settings/SettingsTarn.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace scope {

int32_t RoundSaturated(double x) {
    if (std::isnan(x))
        return 0;
    const double r = std::nearbyint(x);
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

int32_t Saturate32(int64_t x) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The requested TimeBase is clamped into the table, so 9 with four rows picks row 3 and -1 picks
// row 0; the result is null only when the table is empty.
const TTimeBaseRow *CurrentTimeBaseRow(const TSettingsTarn &s) {
    if (s.TimeBases.empty())
        return nullptr;
    const int64_t last = static_cast<int64_t>(s.TimeBases.size()) - 1;
    const TDeviceSettings &r = s.RequestedSettings();
    return &s.TimeBases[static_cast<size_t>(std::clamp<int64_t>(r.TimeBase, 0, last))];
}

// FirstRate and SecondRate give 0 for a missing row, which SecondsOfSamples turns into 0 seconds.
double FirstRate(const TTimeBaseRow *row) {
    return row ? row->SampleRate : 0;
}

double SecondRate(const TTimeBaseRow *row) {
    return row ? row->RealSampleRate : 0;
}

// SampleRate over RealSampleRate, rounded and at least 1: 100e6 over 25e6 gives 4. A missing row
// or a RealSampleRate that is not positive, NaN included, gives 1.
int32_t EquivalentTimeFactor(const TTimeBaseRow *row) {
    if (!row || !(row->RealSampleRate > 0))
        return 1;
    return std::max(RoundSaturated(row->SampleRate / row->RealSampleRate), 1);
}

bool IsEquivalentTimeRow(const TTimeBaseRow *row) {
    return row && (row->EquivalentTime & 1) != 0;
}

// Keeps divisions by a step off zero and negative values.
int32_t DividingStep(int32_t step) {
    return step > 0 ? step : 1;
}

namespace {

int32_t Clamp(int64_t v, int32_t low, int32_t high) {
    // Raised first, then lowered, so that crossed limits end at the upper one.
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    return static_cast<int32_t>(v);
}

// round(v / step) * step, in 64 bits.
int64_t ToMultiple(int64_t v, int32_t step, int32_t origin) {
    // The grid is shifted by origin: with step 5 and origin 2, 18 gives round(16 / 5) = 3, so 3 *
    // 5 + 2 = 17.
    const int32_t d = DividingStep(step);
    const double steps = std::nearbyint((static_cast<double>(v) - origin) / d);
    return static_cast<int64_t>(steps) * d + origin;
}

// A multiple of the step, one step being no length, within the limits.
int32_t LengthWithinLimits(const TSettingsTarn &s, int64_t length) {
    // A length that rounds to exactly one step becomes LengthMin: with step 4, a length of 5
    // rounds to 4 and is replaced, while 8 is kept before clamping.
    int64_t l = ToMultiple(length, s.LengthStep, 0);
    if (l == s.LengthStep)
        l = s.LengthMin;
    return Clamp(l, s.LengthMin, s.LengthMax);
}

} // namespace

void NormalizeTriggerSettings(TSettingsTarn &s) {
    TDeviceSettings &r = s.RequestedSettings();
    const TTimeBaseRow *row = CurrentTimeBaseRow(s);

    // TriggerMode wraps, below 0 to 3 and above 3 to 0, while ATMode and ATValueMode out of range
    // fall back to 0.
    if (r.TriggerMode < 0)
        r.TriggerMode = 3;
    else if (r.TriggerMode > 3)
        r.TriggerMode = 0;
    if (s.ATMode < 0 || s.ATMode > 3)
        s.ATMode = 0;
    if (s.ATValueMode < 0 || s.ATValueMode > 1)
        s.ATValueMode = 0;

    // ATMode 0, 1 and 3 overwrite AfterTrigger with half the memory, all of it or zero; mode 2
    // keeps the requested value.
    switch (s.ATMode) {
    case 0:
        r.AfterTrigger = r.MemorySize / 2;
        break;
    case 1:
        r.AfterTrigger = r.MemorySize;
        break;
    case 3:
        r.AfterTrigger = 0;
        break;
    default:
        break;
    }
    // AfterTrigger is held between AfterTriggerMin times the factor and AfterTriggerMax, the upper
    // limit winning, then truncated to a multiple of the factor: with factor 4 and minimum 2, 5 is
    // raised to 8 and 13 becomes 12.
    const int32_t g = EquivalentTimeFactor(row);
    int64_t after = r.AfterTrigger;
    const int64_t lowest = static_cast<int64_t>(s.AfterTriggerMin) * g;
    if (after < lowest)
        after = lowest;
    if (after > s.AfterTriggerMax)
        after = s.AfterTriggerMax;
    after = (after / g) * g;
    r.AfterTrigger = Saturate32(after);

    // Equivalent-time rows and the simple trigger force HFMode 0.
    if (IsEquivalentTimeRow(row))
        s.HFMode = 0;
    if (s.HFMode < 0 || s.HFMode > 1)
        s.HFMode = 0;
    if (s.SimpleTrigger)
        s.HFMode = 0;
    // HoldOff is computed after AfterTrigger is final, because HFMode 0 derives it from the rest
    // of the memory: MemorySize 1000 with AfterTrigger 400 gives 600, never below 0, before
    // stepping from HoldOffMin and clamping.
    int64_t holdOff = r.HoldOff;
    if (s.HFMode == 0)
        holdOff = std::max<int64_t>(static_cast<int64_t>(r.MemorySize) - r.AfterTrigger, 0);
    holdOff = ToMultiple(holdOff, s.HoldOffStep, s.HoldOffMin);
    r.HoldOff = Clamp(holdOff, s.HoldOffMin, s.HoldOffMax);

    for (int32_t &count : r.TriggerCount)
        count = Clamp(count, s.CountMin, s.CountMax);

    // The simple trigger fixes the primary length at two steps, or 0 on equivalent-time rows, the
    // primary count at CountMin, and clears every entry of the second source set; the length is
    // then stepped and clamped with the others.
    if (s.SimpleTrigger) {
        r.TriggerLength[0] =
            IsEquivalentTimeRow(row) ? 0 : Saturate32(2 * static_cast<int64_t>(s.LengthStep));
        r.TriggerCount[0] = s.CountMin;
        std::fill(r.TriggerSourceOn[1].begin(), r.TriggerSourceOn[1].end(), uint8_t(0));
    }
    for (int32_t &length : r.TriggerLength)
        length = LengthWithinLimits(s, length);
}

// A rate that is not positive, NaN included, yields 0 seconds instead of a division by zero or a
// negative time.
double SecondsOfSamples(int64_t samples, double rate) {
    return rate > 0 ? static_cast<double>(samples) / rate : 0;
}

int32_t SamplesOfTime(double rate, double seconds) {
    return RoundSaturated(rate * seconds);
}

// 1000 samples at 25 percent gives 250.
int32_t SamplesOfPercent(int32_t memorySize, int32_t percent) {
    return RoundSaturated(static_cast<double>(memorySize) * percent / 100);
}

void RememberShownTimes(const TSettingsTarn &s, TTriggerTimes &times) {
    const TDeviceSettings &r = s.RequestedSettings();
    const double rate = FirstRate(CurrentTimeBaseRow(s));
    times.AfterTriggerTime = SecondsOfSamples(r.AfterTrigger, rate);
    // Percent of memory, 0 when MemorySize is not positive: AfterTrigger 500 of 2000 gives 25.
    times.AfterTriggerPercent =
        r.MemorySize > 0 ? static_cast<double>(static_cast<int64_t>(r.AfterTrigger) * 100) / r.MemorySize : 0;
    times.HoldOffTime = SecondsOfSamples(r.HoldOff, rate);
}

void RememberLengthTimes(const TSettingsTarn &s, TTriggerTimes &times) {
    const TDeviceSettings &r = s.RequestedSettings();
    const double rate = SecondRate(CurrentTimeBaseRow(s));
    for (size_t k = 0; k < 2; ++k)
        times.LengthTime[k] = SecondsOfSamples(r.TriggerLength[k], rate);
}

// True when each length time, converted back at RealSampleRate and normalized, lands on the same
// length as the stored one normalized; the primary length is left out under the simple trigger.
bool LengthTimesGiveLengths(const TSettingsTarn &s, const TTriggerTimes &times) {
    const TDeviceSettings &r = s.RequestedSettings();
    const double rate = SecondRate(CurrentTimeBaseRow(s));
    for (size_t k = 0; k < 2; ++k) {
        // Simple sets the primary length whatever it was.
        if (k == 0 && s.SimpleTrigger)
            continue;
        if (LengthWithinLimits(s, SamplesOfTime(rate, times.LengthTime[k])) !=
            LengthWithinLimits(s, r.TriggerLength[k]))
            return false;
    }
    return true;
}

// Writes counts back from the times with the rates that produced them; ATValueMode picks seconds
// or percent for AfterTrigger, and any other value leaves it untouched. Results are only rounded
// and saturated, not stepped or clamped to limits.
void CountsFromTimes(TSettingsTarn &s, const TTriggerTimes &times) {
    TDeviceSettings &r = s.RequestedSettings();
    const TTimeBaseRow *row = CurrentTimeBaseRow(s);
    if (s.ATValueMode == 0)
        r.AfterTrigger = SamplesOfTime(FirstRate(row), times.AfterTriggerTime);
    else if (s.ATValueMode == 1)
        r.AfterTrigger = RoundSaturated(static_cast<double>(r.MemorySize) * times.AfterTriggerPercent / 100);
    r.HoldOff = SamplesOfTime(FirstRate(row), times.HoldOffTime);
    for (size_t k = 0; k < 2; ++k)
        r.TriggerLength[k] = SamplesOfTime(SecondRate(row), times.LengthTime[k]);
}

// hold overrides everything with green. State 0 is green only in modes 2 and 3 without a start
// request, otherwise red; state 1 is yellow, 2 green, any other grey.
TColor StatusLampColor(int32_t state, int32_t mode, bool startRequest, bool hold) {
    if (hold)
        return LampGreen;
    switch (state) {
    case 0:
        return (mode == 2 || mode == 3) && !startRequest ? LampGreen : LampRed;
    case 1:
        return LampYellow;
    case 2:
        return LampGreen;
    default:
        return LampGrey;
    }
}

// Midpoint of the lowest and highest samples between First and Last, with the range clipped to the
// data; an empty range, such as First beyond Last, gives no value. Values 10 through 200 give 105,
// the halving truncating.
std::optional<int32_t> MiddleLevel(const TWaveform &w) {
    const int64_t first = std::max<int64_t>(w.First, 0);
    const int64_t last = std::min<int64_t>(w.Last, static_cast<int64_t>(w.Data.size()) - 1);
    int32_t lowest = 255, highest = 0;
    for (int64_t i = first; i <= last; ++i) {
        const int32_t v = w.Data[static_cast<size_t>(i)];
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    if (first > last || highest < lowest)
        return std::nullopt;
    return (highest + lowest) / 2;
}

} // namespace scope
