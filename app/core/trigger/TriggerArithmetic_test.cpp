/*
 * Tests the trigger arithmetic on the demonstration instrument's capabilities and default
 * settings. Each test or table case starts from a fresh TDemoSettings, changes the requested
 * settings or the panel modes, and then checks the counts after NormalizeTriggerSettings or one of
 * the conversions. Where times are kept, they are first taken with RememberShownTimes or
 * RememberLengthTimes. The time base or memory size is then changed, and the counts come back
 * through CountsFromTimes. NormalizeTriggerSettings follows wherever clamped counts are checked,
 * because CountsFromTimes leaves its counts unclamped.
 */
#include "trigger/TriggerArithmetic.h"

#include "device/DemoDevice.h"
#include "settings/SettingsTarn.h"
#include "testkit/TestSettings.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <vector>

namespace scope {
namespace {

// These are the extremes of the 32-bit range. They show that stored counts and conversions
// saturate or clamp instead of wrapping.
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();

// The demonstration instrument with its default settings, plus two rows of its own: one with an
// equivalent-time factor of 4 (not flagged) and the demonstration's first equivalent-time row.
struct TDemoSettings {
    TSettingsTarn S;
    int32_t DefaultRow = 0, G4Row = 0, EquivalentRow = 17;

    // Capabilities are read into S before the defaults are loaded. DefaultRow is read only after
    // both, so it holds the default time base.
    TDemoSettings() {
        TDAO_DEMO demo;
        demo.GetCapabilities(S);
        LoadDefaultSettings(S);
        DefaultRow = S.RequestedSettings().TimeBase;
        // G4Row is the size before push_back, so it is the index the added row gets. Its rates of
        // 4e6 over 1e6 are where the factor of 4 comes from.
        G4Row = int32_t(S.TimeBases.size());
        S.TimeBases.push_back(TTimeBaseRow{4e6, 1e6, 0, 0});
    }
    // R() returns a reference into S, so whatever a case writes through it is what
    // NormalizeTriggerSettings reads.
    TDeviceSettings &R() { return S.RequestedSettings(); }
};

// Splits a saved file text at its line breaks so that two saves can be compared line by line.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(TriggerNormalize, FreshDemonstrationSettingsChangeOnlyThePrimaryLength) {
    TDemoSettings d;
    TXMLSettings before, after;
    d.S.SaveToXML(before);
    NormalizeTriggerSettings(d.S);
    d.S.SaveToXML(after);
    const auto a = Lines(before.FileText()), b = Lines(after.FileText());
    // Equal line counts mean no element was added or removed, and they keep b[i] in range in the
    // loop below.
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::pair<std::string, std::string>> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            changed.emplace_back(a[i], b[i]);
    // Exactly one saved line may differ. The streamed pair shows that line before and after if the
    // length check fails.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(d.R().TriggerLength[0], 8) << changed[0].first << " -> " << changed[0].second;
    // The changed line must carry 8 as an element's text, so the new length is in the saved file
    // and not only in R().
    EXPECT_NE(changed[0].second.find(">8<"), std::string::npos) << changed[0].second;
}

TEST(TriggerNormalize, TableOfLimitsModesAndSteps) {
    // Picks which time-base row the loop below sets before each case: the default row, the added
    // factor-4 row, or row EquivalentRow.
    enum { Default, G4, Equivalent };
    struct TCase {
        const char *Name;
        int Row;
        std::function<void(TSettingsTarn &, TDeviceSettings &)> Set;
        std::function<void(const TSettingsTarn &, const TDeviceSettings &)> Expect;
    };
    const TCase cases[] = {
        {"mode -1 wraps to Manual", Default, [](auto &, auto &r) { r.TriggerMode = -1; },
         [](auto &, auto &r) { EXPECT_EQ(r.TriggerMode, 3); }},
        {"mode 4 wraps to Auto", Default, [](auto &, auto &r) { r.TriggerMode = 4; },
         [](auto &, auto &r) { EXPECT_EQ(r.TriggerMode, 0); }},
        {"Min on the default row", Default, [](auto &s, auto &) { s.ATMode = 3; },
         [](auto &s, auto &r) { EXPECT_EQ(r.AfterTrigger, s.AfterTriggerMin); }},
        {"Min with g = 4", G4, [](auto &s, auto &) { s.ATMode = 3; },
         [](auto &s, auto &r) { EXPECT_EQ(r.AfterTrigger, s.AfterTriggerMin * 4); }},
        {"HSC is half the memory", Default, [](auto &s, auto &r) { s.ATMode = 0, r.MemorySize = 16384; },
         [](auto &, auto &r) { EXPECT_EQ(r.AfterTrigger, 8192); }},
        {"FSC above the maximum", Default, [](auto &s, auto &r) { s.ATMode = 1, r.MemorySize = 1 << 21; },
         [](auto &s, auto &r) { EXPECT_EQ(r.AfterTrigger, s.AfterTriggerMax); }},
        {"FSC above a maximum that is no multiple of g", G4,
         [](auto &s, auto &r) { s.ATMode = 1, r.MemorySize = 1 << 21, s.AfterTriggerMax = 1048575; },
         [](auto &, auto &r) { EXPECT_EQ(r.AfterTrigger, 1048572); }},
        {"Set 10 with g = 4", G4, [](auto &s, auto &r) { s.ATMode = 2, r.AfterTrigger = 10; },
         [](auto &, auto &r) { EXPECT_EQ(r.AfterTrigger, 8); }},
        {"Set 3 with g = 4 is below the minimum", G4,
         [](auto &s, auto &r) { s.ATMode = 2, r.AfterTrigger = 3; },
         [](auto &, auto &r) { EXPECT_EQ(r.AfterTrigger, 4); }},
        {"after-trigger mode out of range is HSC", Default, [](auto &s, auto &) { s.ATMode = 7; },
         [](auto &s, auto &r) {
             // An out-of-range after-trigger mode is rewritten to 0 in the settings themselves,
             // and the amount is then derived as half the memory.
             EXPECT_EQ(s.ATMode, 0);
             EXPECT_EQ(r.AfterTrigger, r.MemorySize / 2);
         }},
        {"unit out of range is seconds", Default, [](auto &s, auto &) { s.ATValueMode = 3; },
         [](auto &s, auto &) { EXPECT_EQ(s.ATValueMode, 0); }},
        {"Auto with the whole memory after the trigger", Default,
         [](auto &s, auto &) { s.ATMode = 1, s.HFMode = 0, s.HoldOffMin = 8; },
         [](auto &s, auto &r) {
             // Mode 1 puts the whole memory after the trigger. The Auto hold-off, memory minus
             // after-trigger, is then 0 and is raised to HoldOffMin, here 8.
             EXPECT_EQ(r.AfterTrigger, r.MemorySize);
             EXPECT_EQ(r.HoldOff, s.HoldOffMin);
         }},
        {"Auto is the rest of the memory", Default,
         [](auto &s, auto &r) { s.HFMode = 0, r.AfterTrigger = 500; },
         [](auto &, auto &r) { EXPECT_EQ(r.HoldOff, 8192 - 500); }},
        {"hold-off 6 rounds up to 8", Default, [](auto &, auto &r) { r.HoldOff = 6; },
         [](auto &, auto &r) { EXPECT_EQ(r.HoldOff, 8); }},
        {"hold-off 10 rounds to even, 8", Default, [](auto &, auto &r) { r.HoldOff = 10; },
         [](auto &, auto &r) { EXPECT_EQ(r.HoldOff, 8); }},
        {"hold-off steps counted from its minimum", Default,
         [](auto &s, auto &r) { s.HoldOffMin = 2, r.HoldOff = 7; },
         [](auto &, auto &r) { EXPECT_EQ(r.HoldOff, 6); }},
        {"largest stored hold-off", Default, [](auto &, auto &r) { r.HoldOff = Max32; },
         [](auto &s, auto &r) { EXPECT_EQ(r.HoldOff, s.HoldOffMax); }},
        {"negative hold-off", Default, [](auto &, auto &r) { r.HoldOff = Min32; },
         [](auto &s, auto &r) { EXPECT_EQ(r.HoldOff, s.HoldOffMin); }},
        {"hold-off mode out of range is Auto", Default, [](auto &s, auto &) { s.HFMode = 2; },
         [](auto &s, auto &) { EXPECT_EQ(s.HFMode, 0); }},
        {"equivalent time forces Auto", Equivalent, [](auto &s, auto &) { s.HFMode = 1; },
         [](auto &s, auto &r) {
             // On the equivalent-time row, hold-off mode 1 is replaced by Auto, whose hold-off is
             // the rest of the memory.
             EXPECT_EQ(s.HFMode, 0);
             EXPECT_EQ(r.HoldOff, r.MemorySize - r.AfterTrigger);
         }},
        {"counts below and above", Default,
         [](auto &, auto &r) {
             // 0 lies below CountMin and 40000 above CountMax, so the two counts end at the two
             // limits.
             r.TriggerCount = {0, 40000};
         },
         [](auto &s, auto &r) {
             EXPECT_EQ(r.TriggerCount[0], s.CountMin);
             EXPECT_EQ(r.TriggerCount[1], s.CountMax);
         }},
        {"simple on a real-time row", Default,
         [](auto &s, auto &r) {
             s.SimpleTrigger = true;
             r.TriggerCount = {7, 7};
             r.TriggerLength = {40, 40};
             r.TriggerSourceOn[1] = {1, 1, 1};
         },
         [](auto &s, auto &r) {
             // On a real-time row, SimpleTrigger forces hold-off to Auto, the primary length to
             // two length steps and the primary count to its minimum. It leaves only the first
             // primary source on and no secondary source, while the secondary length and count
             // stay as set.
             EXPECT_EQ(s.HFMode, 0);
             EXPECT_EQ(r.TriggerLength[0], 2 * s.LengthStep);
             EXPECT_EQ(r.TriggerLength[1], 40);
             EXPECT_EQ(r.TriggerCount[0], s.CountMin);
             EXPECT_EQ(r.TriggerCount[1], 7);
             EXPECT_EQ(r.TriggerSourceOn[1], (TBoolArray{0, 0, 0}));
             EXPECT_EQ(r.TriggerSourceOn[0], (TBoolArray{1, 0, 0}));
         }},
        {"simple on an equivalent-time row", Equivalent,
         [](auto &s, auto &r) { s.SimpleTrigger = true, r.TriggerLength[0] = 40; },
         [](auto &, auto &r) { EXPECT_EQ(r.TriggerLength[0], 0); }},
        {"lengths 10 and 5", Default,
         [](auto &, auto &r) {
             r.TriggerLength = {10, 5};
         },
         [](auto &s, auto &r) {
             EXPECT_EQ(r.TriggerLength[0], 8);
             EXPECT_EQ(r.TriggerLength[1], s.LengthMin) << "a one-step length is not kept";
         }},
        {"largest stored length", Default,
         [](auto &, auto &r) {
             r.TriggerLength = {Max32, -5};
         },
         [](auto &s, auto &r) {
             EXPECT_EQ(r.TriggerLength[0], s.LengthMax);
             EXPECT_EQ(r.TriggerLength[1], s.LengthMin);
         }},
        {"steps of 0 do not divide", Default,
         [](auto &s, auto &r) {
             // A step of 0 counts as 1 where it divides, so every whole value is already on a step
             // and 7 and 9 pass unchanged.
             s.HoldOffStep = 0, s.LengthStep = 0, r.HoldOff = 7, r.TriggerLength = {9, 0};
         },
         [](auto &, auto &r) {
             EXPECT_EQ(r.HoldOff, 7);
             EXPECT_EQ(r.TriggerLength[0], 9);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TDemoSettings d;
        // Every case starts from the same baseline (not simple, after-trigger mode 2, hold-off
        // mode 1), which its own setter may override. A fresh TDemoSettings per case keeps one
        // case's changes out of the next.
        d.S.SimpleTrigger = false;
        d.S.ATMode = 2;
        d.S.HFMode = 1;
        d.R().TimeBase = c.Row == Default ? d.DefaultRow : c.Row == G4 ? d.G4Row : d.EquivalentRow;
        c.Set(d.S, d.R());
        NormalizeTriggerSettings(d.S);
        c.Expect(d.S, d.R());
    }
}

TEST(TriggerArithmetic, EquivalentTimeFactorRoundsHalvesToEvenAndIsAtLeastOne) {
    const struct {
        TTimeBaseRow Row;
        int32_t G;
    } rows[] = {
        {{2.5e8, 1e8, 1, 0}, 2},        {{3.5e8, 1e8, 1, 0}, 4}, {{1e6, 1e6, 0, 0}, 1},
        {{1e5, 1e6, 0, 0}, 1},          {{1e6, 0, 0, 0}, 1},     {{1e6, -1, 0, 0}, 1},
        {{1e300, 1e-300, 0, 0}, Max32},
    };
    // The factor is SampleRate over RealSampleRate rounded halves to even, so 2.5 gives 2 and 3.5
    // gives 4. A ratio below 1, a real rate of 0 or less, and a null row all give 1. 1e300 over
    // 1e-300 saturates to Max32.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Row.SampleRate / r.Row.RealSampleRate);
        EXPECT_EQ(EquivalentTimeFactor(&r.Row), r.G);
    }
    EXPECT_EQ(EquivalentTimeFactor(nullptr), 1);
}

TEST(TriggerArithmetic, ConversionsSaturateInsteadOfWrapping) {
    // Halves go to the even neighbour on both sides of zero, so -2.5 gives -2. 2147483647.4 rounds
    // to Max32 itself, while ±1e300 saturate.
    EXPECT_EQ(RoundSaturated(2.5), 2);
    EXPECT_EQ(RoundSaturated(3.5), 4);
    EXPECT_EQ(RoundSaturated(-2.5), -2);
    EXPECT_EQ(RoundSaturated(1e300), Max32);
    EXPECT_EQ(RoundSaturated(-1e300), Min32);
    EXPECT_EQ(RoundSaturated(2147483647.4), Max32);
    EXPECT_EQ(RoundSaturated(std::numeric_limits<double>::quiet_NaN()), 0);
    // 2.5e6 samples per second times 1e-4 s is 250 samples. Times 1000 s it is 2.5e9, beyond
    // Max32, so it saturates.
    EXPECT_EQ(SamplesOfTime(2.5e6, 1e-4), 250);
    EXPECT_EQ(SamplesOfTime(2.5e6, 1000), Max32);
    // 50 percent of 8192 is 4096. 300 percent of Max32 saturates instead of overflowing.
    EXPECT_EQ(SamplesOfPercent(8192, 50), 4096);
    EXPECT_EQ(SamplesOfPercent(Max32, 300), Max32);

    // "1000s" in Set mode ends at the maximum, not at the minimum.
    TDemoSettings d;
    d.S.ATMode = 2;
    d.R().AfterTrigger = SamplesOfTime(FirstRate(CurrentTimeBaseRow(d.S)), 1000);
    NormalizeTriggerSettings(d.S);
    EXPECT_EQ(d.R().AfterTrigger, d.S.AfterTriggerMax);
}

TEST(TriggerArithmetic, TimesKeptFromTheSlowestToTheFastestTimeBaseEndAtTheMaximum) {
    TDemoSettings d;
    d.S.SimpleTrigger = false;
    d.S.ATMode = 2;
    d.S.HFMode = 1;
    // Row 0 is the slowest time base. Every amount starts at its maximum and the secondary length
    // at 400, so the kept times are the largest the panel holds.
    d.R().TimeBase = 0;
    d.R().AfterTrigger = d.S.AfterTriggerMax;
    d.R().HoldOff = d.S.HoldOffMax;
    d.R().TriggerLength = {d.S.LengthMax, 400};
    NormalizeTriggerSettings(d.S);
    TTriggerTimes t;
    RememberShownTimes(d.S, t);
    RememberLengthTimes(d.S, t);
    // Row 0's pulse-length clock gives 500 counts a second, so 400 counts are kept as 0.8 s.
    EXPECT_DOUBLE_EQ(t.LengthTime[1], 400 / 500.0);

    d.R().TimeBase = 22; // g = 100
    CountsFromTimes(d.S, t);
    NormalizeTriggerSettings(d.S);
    // Converted at the faster row, the kept times give more counts than LengthMax, so both lengths
    // end at it.
    EXPECT_EQ(d.R().TriggerLength[0], d.S.LengthMax);
    EXPECT_EQ(d.R().TriggerLength[1], d.S.LengthMax);
    // With a factor of 100 the after-trigger stays a multiple of 100. The most it can reach is
    // AfterTriggerMax rounded down to such a multiple.
    EXPECT_EQ(d.R().AfterTrigger, d.S.AfterTriggerMax / 100 * 100);
    // Hold-off is Auto on an equivalent-time row; the fastest real-time row shows its saturation.
    d.R().TimeBase = 15;
    // Normalizing on row 22 set hold-off to Auto, so mode 1 is restored before the kept hold-off
    // time is converted again.
    d.S.HFMode = 1;
    CountsFromTimes(d.S, t);
    NormalizeTriggerSettings(d.S);
    EXPECT_EQ(d.R().HoldOff, d.S.HoldOffMax);
    EXPECT_EQ(d.R().AfterTrigger, d.S.AfterTriggerMax);
}

TEST(TriggerArithmetic, RememberedTimesAndPercentages) {
    TDemoSettings d;
    d.R().AfterTrigger = 2048;
    d.R().HoldOff = 5000;
    d.R().TriggerLength = {50, 8};
    TTriggerTimes t;
    RememberShownTimes(d.S, t);
    RememberLengthTimes(d.S, t);
    // At the default 2.5e6 rate and 8192-sample memory, 2048 counts are kept as 2048/2.5e6 s and
    // as 25 percent.
    EXPECT_DOUBLE_EQ(t.AfterTriggerTime, 2048 / 2.5e6);
    EXPECT_DOUBLE_EQ(t.AfterTriggerPercent, 25);
    EXPECT_DOUBLE_EQ(t.HoldOffTime, 5000 / 2.5e6);
    EXPECT_DOUBLE_EQ(t.LengthTime[0], 50 / 2.5e6);

    // The product with 100 does not wrap.
    d.R().AfterTrigger = Max32;
    d.R().MemorySize = Max32;
    RememberShownTimes(d.S, t);
    EXPECT_DOUBLE_EQ(t.AfterTriggerPercent, 100);

    // No divisor of 0: rates and memory sizes not above 0 give 0.
    d.R().MemorySize = 0;
    d.S.TimeBases[size_t(d.R().TimeBase)] = TTimeBaseRow{0, -1, 0, 0};
    RememberShownTimes(d.S, t);
    RememberLengthTimes(d.S, t);
    EXPECT_EQ(t.AfterTriggerPercent, 0);
    EXPECT_EQ(t.AfterTriggerTime, 0);
    EXPECT_EQ(t.HoldOffTime, 0);
    EXPECT_EQ(t.LengthTime[0], 0);

    // Without any time base nothing is indexed.
    d.S.TimeBases.clear();
    EXPECT_EQ(CurrentTimeBaseRow(d.S), nullptr);
    // A nonzero kept time with no row to convert it still gives a hold-off of 0.
    t.HoldOffTime = 1;
    CountsFromTimes(d.S, t);
    EXPECT_EQ(d.R().HoldOff, 0);
    NormalizeTriggerSettings(d.S);
    EXPECT_EQ(d.R().AfterTrigger, d.S.AfterTriggerMin) << "half of no memory, raised to the minimum";
}

TEST(TriggerArithmetic, KeptLengthTimesGiveTheLengthsWhenBothClampAlike) {
    const double rate = 2.5e6; // the demonstration's default pulse-length clock
    const struct {
        const char *Name;
        std::array<double, 2> KeptPeriods; // the kept times in periods of the clock
        std::array<int32_t, 2> Lengths;
        bool Simple, Give;
    } cases[] = {
        {"the same counts", {24, 48}, {24, 48}, false, true},
        {"the same step", {24, 48}, {25, 49}, false, true},
        {"one step is none", {4, 0}, {0, 0}, false, true},
        {"both beyond the maximum", {1e9, 0}, {Max32, 0}, false, true},
        {"a primary of its own", {24, 48}, {48, 48}, false, false},
        {"a secondary of its own", {24, 48}, {24, 8}, false, false},
        {"simple sets the primary", {24, 48}, {96, 48}, true, true},
        {"simple keeps the secondary", {24, 48}, {24, 96}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TDemoSettings d;
        // The table's periods assume the default row's pulse-length clock is 2.5e6, so that is
        // checked first.
        ASSERT_EQ(SecondRate(CurrentTimeBaseRow(d.S)), rate);
        d.S.SimpleTrigger = c.Simple;
        d.R().TriggerLength = c.Lengths;
        TTriggerTimes t;
        for (size_t k = 0; k < 2; ++k)
            t.LengthTime[k] = c.KeptPeriods[k] / rate;
        // Kept times are periods divided by the clock rate, so they convert back to those periods.
        // 24 and 48 match 25 and 49 once both are brought within limits. A time beyond the maximum
        // matches Max32, since both clamp to LengthMax. Under SimpleTrigger the primary is forced
        // on both sides, so only the secondary can differ.
        EXPECT_EQ(LengthTimesGiveLengths(d.S, t), c.Give);
    }
}

TEST(TriggerArithmetic, PercentKeepsItsShareOfTheMemoryAndSecondsKeepTheTime) {
    TDemoSettings d;
    d.S.ATMode = 2;
    d.R().AfterTrigger = 2048;
    TTriggerTimes t;
    RememberShownTimes(d.S, t);
    d.R().MemorySize = 32768;
    d.S.ATValueMode = 1;
    // In percent mode the kept 25 percent (2048 of 8192) becomes 8192 counts of the new
    // 32768-sample memory.
    CountsFromTimes(d.S, t);
    EXPECT_EQ(d.R().AfterTrigger, 8192);
    d.S.ATValueMode = 0;
    // In seconds mode the kept 2048/2.5e6 s stays 2048 counts, whatever the memory size.
    CountsFromTimes(d.S, t);
    EXPECT_EQ(d.R().AfterTrigger, 2048);
}

TEST(TriggerArithmetic, StatusLampColours) {
    const struct {
        int32_t State, Mode;
        bool Start, Hold;
        TColor Colour;
    } rows[] = {
        {0, 0, false, false, LampRed},   {0, 1, true, false, LampRed},    {0, 2, false, false, LampGreen},
        {0, 3, false, false, LampGreen}, {0, 2, true, false, LampRed},    {0, 3, true, false, LampRed},
        {1, 2, true, false, LampYellow}, {2, 0, false, false, LampGreen}, {2, 2, true, false, LampGreen},
        {3, 0, false, false, LampGrey},  {-1, 0, false, false, LampGrey}, {1, 0, false, true, LampGreen},
        {0, 0, false, true, LampGreen},  {7, 0, false, true, LampGreen},
    };
    // A hold request shows green in states 0, 1 and 7. States 3 and -1 show grey, and state 2
    // shows green. State 0 shows red in mode 0, and in mode 1 with a start request. In modes 2 and
    // 3 it shows green, turning red on a start request. State 1 in mode 2 with a start request
    // shows yellow.
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.State << " " << r.Mode << " " << r.Start << " " << r.Hold);
        EXPECT_EQ(StatusLampColor(r.State, r.Mode, r.Start, r.Hold), r.Colour);
    }
    EXPECT_EQ(LampGrey, 8421504u);
}

TEST(TriggerArithmetic, MiddleLevelReadsOnlySamplesInsideTheData) {
    const struct {
        std::vector<uint8_t> Data;
        int32_t First, Last;
        std::optional<int32_t> Level;
    } rows[] = {
        {{10, 20, 200, 50}, 0, 3, 105},
        {{10, 20, 200, 50}, 1, 1, 20},
        {{10, 20, 200, 50}, 3, 2, std::nullopt},
        {{255, 255}, 0, 1, 255},
        {{0, 255}, 0, 1, 127},
        {{0, 100, 0}, -5, 1, 50},
        {{40, 60}, 0, 1000, 50},
        {{}, 0, 10, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.First << ".." << r.Last);
        TWaveform w;
        w.Data = r.Data;
        w.First = r.First;
        w.Last = r.Last;
        // First..Last is clipped to the data, and the level is the integer half of lowest plus
        // highest: 10 and 200 give 105, and 0 and 255 give 127. First -5 reads from index 0 and
        // Last 1000 stops at the last sample. First past Last, or empty data, gives none.
        EXPECT_EQ(MiddleLevel(w), r.Level);
    }
}

} // namespace
} // namespace scope
