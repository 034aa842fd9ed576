/*
 * Tests the hot-key detector and keyboard controller together on the settings bus. Key-down and
 * key-up messages go into the detector, which compares the set of held keys with the hot keys
 * registered from the options and reports a change of match to the controller. The controller then
 * broadcasts the matched action with its parameter. Repeating actions start a repeat driven by the
 * master timer. An ended match broadcasts a repeat stop and a release. The recorder keeps only the
 * broadcasts made after each Apply.
 */
#include "controllers/KeyboardControlWrapperTarn.h"

#include "acquisition/MasterTimerTarn.h"
#include "bus/ObjMasterTarn.h"
#include "keyboard/HotkeyDetector.h"
#include "settings/SettingsTarn.h"
#include "testkit/BusRecorder.h"
#include "testkit/TestSettings.h"

#include <gtest/gtest.h>

namespace scope {

namespace {

// Key codes as the detector receives them; RightCtrl is Ctrl plus 256.
constexpr int32_t Ctrl = 29, RightCtrl = 285, Space = 57, PageUp = 329, Right = 333, Shift = 42;

// The keyboard's part of the main form: settings with the default options, the master timer, the detector
// and its controller on one bus, with a recorder of the hot-key messages.
struct TKeyboardFixture : ::testing::Test {
    TSettingsTarn Settings;
    TObjMasterTarn Bus;
    TMasterTimerTarn Timer;
    THotkeyDetector Detector;
    TKeyboardControlWrapperTarn Keyboard;
    TBusRecorder Recorder;
    // Set by the detector when a key message belongs to a hot key; cleared before every Send.
    bool Handled = false;

    void SetUp() override {
        Settings.SetDefaultCapabilities();
        // Settings and the three listeners share one bus, so the controller's broadcasts reach the
        // recorder.
        JoinBus(Bus, Settings, {&Timer, &Keyboard, &Recorder});
        Keyboard.SetDetector(&Detector);
        // Initialize comes before the first Apply, which registers the hot keys from the options.
        Bus.Broadcast(bmInitialize, 0, nullptr);
        Apply();
    }
    // Each option change needs an Apply for the detector to pick it up.
    void Apply() {
        BroadcastSettingsApplied(Bus);
        Recorder.Clear();
    }
    void SetBool(int32_t id, bool value) { SetBoolOption(Settings, id, value); }
    void Down(int32_t code) { Send(TKeyMessage::KeyDown, code); }
    void Up(int32_t code) { Send(TKeyMessage::KeyUp, code); }
    // noVirtualKey marks a key message that carries no usable code.
    void Send(TKeyMessage::TKind kind, int32_t code, bool noVirtualKey = false) {
        Handled = false;
        Detector.ProcessMessage({kind, code, noVirtualKey}, Handled);
    }
    // Only what the keyboard and the timer say; the stages above are gone.
    std::vector<std::pair<int32_t, int32_t>> Said() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto &e : Recorder.Log)
            out.emplace_back(e.Msg, e.Param);
        return out;
    }
    using TSaid = std::vector<std::pair<int32_t, int32_t>>;
};

TEST_F(TKeyboardFixture, HoldKeyBroadcastsOnceAndItsReleaseStopsAndReleases) {
    for (int32_t ctrl : {Ctrl, RightCtrl}) {
        for (bool spaceFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ctrl " << ctrl << " space first " << spaceFirst);
            Down(spaceFirst ? Space : ctrl);
            // Ctrl or Space alone is no hot key, so the press is not handled.
            EXPECT_FALSE(Handled);
            Down(spaceFirst ? ctrl : Space);
            EXPECT_TRUE(Handled);
            // A repeated key-down of a held key changes nothing.
            Down(Space);
            EXPECT_EQ(Said(), (TSaid{{bmHotkeyHold, 0}}));
            Up(Space);
            EXPECT_FALSE(Handled);
            // The hold does not repeat and has no start, yet releasing Space still sends a repeat
            // stop before the release.
            EXPECT_EQ(Said(), (TSaid{{bmHotkeyHold, 0}, {bmRepeatStop, 0}, {bmHotkeyReleased, 0}}));
            Up(ctrl);
            // With Space released nothing matches, so Ctrl's release says nothing more.
            EXPECT_EQ(Said().size(), 3u);
            Recorder.Clear();
        }
    }
}

TEST_F(TKeyboardFixture, ShiftKeyRepeatsAtOnceAfterThreeTicksThenEveryTickUntilReleased) {
    Down(Ctrl);
    Down(PageUp);
    // A repeating hot key starts the repeat and acts once at the press.
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStart, 0}, {bmHotkeyShiftUp, 0}}));
    Recorder.Clear();
    std::vector<size_t> shiftsAfterTick;
    for (int tick = 1; tick <= 5; ++tick) {
        Timer.Tick();
        shiftsAfterTick.push_back(Recorder.Count(bmHotkeyShiftUp));
    }
    // Counts are cumulative: ticks one and two send nothing, tick three the first repeat, then one
    // per tick.
    EXPECT_EQ(shiftsAfterTick, (std::vector<size_t>{0, 0, 1, 2, 3}));
    Recorder.Clear();
    Up(PageUp);
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStop, 0}, {bmHotkeyReleased, 0}}));
    Timer.Tick();
    EXPECT_EQ(Recorder.Count(bmHotkeyShiftUp), 0u);
    // The repeat stop also disables the master timer.
    EXPECT_FALSE(Timer.Enabled());
}

TEST_F(TKeyboardFixture, ActionsOfTheTableWithTheirParams) {
    // Screen moves are given in points: IDs 13 and 14 move 2 divisions, 80 points at 40 per
    // division, and 15 and 16 move 8 divisions, 320 points.
    Settings.PointsPerDiv = 40;
    struct Row {
        int32_t ID, Msg, Param;
        // Repeating actions broadcast bmRepeatStart before their own message.
        bool Repeats;
    } rows[] = {
        {0, bmHotkeyHold, 0, false},          {1, bmHotkeyRangeUp, 0, false},
        {2, bmHotkeyRangeUp, 1, false},       {3, bmHotkeyRangeDown, 0, false},
        {4, bmHotkeyRangeDown, 1, false},     {5, bmHotkeyShiftUp, 0, true},
        {6, bmHotkeyShiftUp, 1, true},        {7, bmHotkeyShiftDown, 0, true},
        {8, bmHotkeyShiftDown, 1, true},      {9, bmHotkeyTimeBase, 1, true},
        {10, bmHotkeyTimeBase, -1, true},     {11, bmHotkeyZoomIn, 0, false},
        {12, bmHotkeyZoomOut, 0, false},      {13, bmHotkeyMoveScreen, 80, true},
        {14, bmHotkeyMoveScreen, -80, true},  {15, bmHotkeyMoveScreen, 320, true},
        {16, bmHotkeyMoveScreen, -320, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ID);
        Recorder.Clear();
        // HotkeyChanged takes the ID directly, without any key messages.
        Keyboard.HotkeyChanged(r.ID);
        TSaid expected;
        if (r.Repeats)
            expected.push_back({bmRepeatStart, 0});
        expected.push_back({r.Msg, r.Param});
        EXPECT_EQ(Said(), expected);
    }
    // The samples per division are read at each dispatch.
    Settings.PointsPerDiv = 50;
    Recorder.Clear();
    Keyboard.DispatchHotkey(15);
    Keyboard.DispatchHotkey(17);
    // IDs 17 and -2 are outside the table and broadcast nothing; ID 15 now moves 8 × 50 = 400
    // points.
    Keyboard.DispatchHotkey(-2);
    EXPECT_EQ(Said(), (TSaid{{bmHotkeyMoveScreen, 400}}));
}

TEST_F(TKeyboardFixture, TimeBaseKeyInEitherOrderAndAnExtraKeyPreventsTheMatch) {
    Down(Right);
    // Right then Ctrl matches just as Ctrl then Right would: the held set is compared, not the
    // order.
    Down(Ctrl);
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStart, 0}, {bmHotkeyTimeBase, 1}}));
    Recorder.Clear();
    Down(Shift); // breaks the match
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStop, 0}, {bmHotkeyReleased, 0}}));
    // A press that breaks a match is not handled.
    EXPECT_FALSE(Handled);
    Recorder.Clear();
    Up(Shift); // restores it
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStart, 0}, {bmHotkeyTimeBase, 1}}));
    Recorder.Clear();
    Up(Right);
    Up(Ctrl);
    Recorder.Clear();
    // Shift first: never the time-base key.
    Down(Shift);
    Down(Ctrl);
    Down(Right);
    // The held set is Shift, Ctrl and Right, one key more than the time-base hot key, so nothing
    // matches.
    EXPECT_EQ(Said(), (TSaid{}));
}

TEST_F(TKeyboardFixture, LeftAndRightControlsToldApartOnlyWhenAsked) {
    // A hot key stored with the right Ctrl.
    static_cast<THotkeyOption *>(Settings.Options->GetOption(opHotkey_Zoom_In))->Keys = {RightCtrl, 78};
    for (bool distinguish : {false, true}) {
        SetBool(opDistinguishLeftRightControls, distinguish);
        Apply();
        SCOPED_TRACE(distinguish);
        Down(Ctrl);
        Down(Space);
        EXPECT_EQ(Recorder.Count(bmHotkeyHold), 1u) << "hold stored with the left Ctrl";
        Up(Space);
        Up(Ctrl);
        Recorder.Clear();
        Down(RightCtrl);
        Down(Space);
        // When the controls are told apart, the right Ctrl does not complete the hold stored with
        // the left one.
        EXPECT_EQ(Recorder.Count(bmHotkeyHold), distinguish ? 0u : 1u);
        Up(Space);
        Down(78);
        // Right Ctrl with 78 is zoom-in exactly as stored, so it matches in both modes.
        EXPECT_EQ(Recorder.Count(bmHotkeyZoomIn), 1u);
        Up(78);
        Up(RightCtrl);
        Recorder.Clear();
        Down(Ctrl);
        Down(78);
        // The left Ctrl stands in for the stored right one only when they are not told apart.
        EXPECT_EQ(Recorder.Count(bmHotkeyZoomIn), distinguish ? 0u : 1u);
        Up(78);
        Up(Ctrl);
        Recorder.Clear();
    }
}

// The window asks before a press reaches the menus' shortcuts whether it would make a hot key; asking
// changes nothing.
TEST_F(TKeyboardFixture, APressIsTheHotKeysWhenItWouldCompleteOrKeepAMatch) {
    const struct {
        const char *Name;
        std::vector<int32_t> Held;
        int32_t Key;
        bool Distinguish, Matches;
    } cases[] = {
        {"nothing held", {}, Space, false, false},
        {"completes the hold", {Ctrl}, Space, false, true},
        {"completes it in the other order", {Space}, Ctrl, false, true},
        {"the right Ctrl for the left", {Space}, RightCtrl, false, true},
        {"the right Ctrl told apart", {Space}, RightCtrl, true, false},
        {"a repeat of a matched key", {Ctrl, Space}, Space, false, true},
        {"a repeat of an unmatched key", {Ctrl}, Ctrl, false, false},
        {"an extra key breaks the match", {Ctrl, Space}, Shift, false, false},
        {"a key of no hot key", {}, 59, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        SetBool(opDistinguishLeftRightControls, c.Distinguish);
        Apply();
        for (int32_t code : c.Held)
            Down(code);
        Recorder.Clear();
        // State is taken before asking, so the test can check that MatchesWith changes neither the
        // held keys nor the match.
        const TKeyList pressed = Detector.PressedKeys();
        const int32_t match = Detector.MatchIndex();
        EXPECT_EQ(Detector.MatchesWith(c.Key), c.Matches);
        EXPECT_EQ(Detector.PressedKeys(), pressed);
        EXPECT_EQ(Detector.MatchIndex(), match);
        EXPECT_EQ(Said(), (TSaid{}));
        // Cleared between cases so the keys held in one case do not carry into the next.
        Detector.ResetPressedKeys();
    }
    // An inactive detector claims nothing.
    SetBool(opKeyboardControl, false);
    Apply();
    Down(Ctrl);
    EXPECT_FALSE(Detector.MatchesWith(Space));
}

TEST_F(TKeyboardFixture, KeyWithoutCodeChangesNothingAndItsReleaseIsHarmless) {
    Down(Ctrl);
    // A key with no code is not added to the held keys.
    Send(TKeyMessage::KeyDown, 0, true);
    EXPECT_EQ(Detector.PressedKeys(), (TKeyList{Ctrl}));
    Send(TKeyMessage::KeyUp, 0, true);
    Down(Space);
    // The hold still matches, so the codeless press and release left the held set as it was.
    EXPECT_EQ(Said(), (TSaid{{bmHotkeyHold, 0}}));
    // Other messages leave the handled flag as it was.
    Handled = true;
    Detector.ProcessMessage({TKeyMessage::Other, Space, false}, Handled);
    EXPECT_TRUE(Handled);
}

TEST_F(TKeyboardFixture, LosingTheFocusEndsARepeatAtOnce) {
    Down(Ctrl);
    Down(PageUp);
    Timer.Tick();
    Recorder.Clear();
    Detector.ResetPressedKeys();
    EXPECT_EQ(Said(), (TSaid{{bmRepeatStop, 0}, {bmHotkeyReleased, 0}}));
    Recorder.Clear();
    // No repeat follows the stop, however many ticks come.
    for (int i = 0; i < 5; ++i)
        Timer.Tick();
    EXPECT_EQ(Said(), (TSaid{}));
    EXPECT_TRUE(Detector.PressedKeys().empty());
    // Without a match it reports nothing.
    Down(Ctrl);
    Detector.ResetPressedKeys();
    EXPECT_EQ(Said(), (TSaid{}));
    // The releases that went elsewhere are harmless when they come.
    Up(PageUp);
    Up(Ctrl);
    EXPECT_EQ(Said(), (TSaid{}));
}

TEST_F(TKeyboardFixture, InactiveDetectorSeesNothing) {
    // An inactive detector neither changes Handled nor records keys.
    SetBool(opKeyboardControl, false);
    Apply();
    Handled = true;
    Detector.ProcessMessage({TKeyMessage::KeyDown, Ctrl, false}, Handled);
    Detector.ProcessMessage({TKeyMessage::KeyDown, Space, false}, Handled);
    EXPECT_TRUE(Handled) << "untouched";
    EXPECT_TRUE(Detector.PressedKeys().empty());
    EXPECT_EQ(Said(), (TSaid{}));
}

// Codes whose sum leaves 32 bits: the stored texts are bad hot keys that keep their defaults, and the
// detector's own sums are wide enough for whatever it is given.
TEST_F(TKeyboardFixture, HotkeyCodesPastTheIntegerRangeNeverOverflowTheSums) {
    TXMLSettings store;
    store.WriteString("/options/Hotkey_Hold", "2147483647;1;");
    store.WriteString("/options/Hotkey_Zoom_In", "-2147483648;-1;");
    // The sum of each stored pair leaves 32 bits, so both texts are refused and the defaults stay.
    Settings.Options->LoadFromXML("/options", store);
    Apply();
    EXPECT_EQ(Detector.HotkeyList()[0].Keys, (TKeyList{Ctrl, Space}));
    // Entry 11 is zoom-in, back at its default of Ctrl and 78.
    EXPECT_EQ(Detector.HotkeyList()[11].Keys, (TKeyList{Ctrl, 78}));

    THotkeyDetector detector;
    detector.AddHotkey({2147483647, 1}, 0);
    // Written as -2147483647 - 1 because 2147483648 is not an int, so negating it would not give
    // an int literal.
    detector.AddHotkey({-2147483647 - 1, -1}, 1);
    // 2147483647 + 1 and -2147483648 - 1 each leave 32 bits; the 64-bit sums hold them exactly.
    EXPECT_EQ(detector.HotkeyList()[0].Sum, 2147483648LL);
    EXPECT_EQ(detector.HotkeyList()[1].Sum, -2147483649LL);
    int32_t reported = -2;
    detector.OnHotkeyChange = [&](int32_t id) { reported = id; };
    detector.SetActive(true);
    bool handled = false;
    detector.ProcessMessage({TKeyMessage::KeyDown, 2147483647, false}, handled);
    detector.ProcessMessage({TKeyMessage::KeyDown, 1, false}, handled);
    // Pressing the two keys of entry 0 reports ID 0, so a wide sum still matches.
    EXPECT_EQ(reported, 0);
}

TEST_F(TKeyboardFixture, HotkeysRegisteredFromTheOptionsInIdOrderAndTheLowerIDWins) {
    // Range B up given the hold's keys.
    static_cast<THotkeyOption *>(Settings.Options->GetOption(opHotkey_RangeB_Up))->Keys = {Ctrl, Space};
    Apply();
    // 17 hot keys with IDs 0 to 16, one for each action of the table.
    ASSERT_EQ(Detector.HotkeyList().size(), 17u);
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(Detector.HotkeyList()[size_t(i)].ID, i);
    EXPECT_EQ(Detector.HotkeyList()[0].Keys, (TKeyList{Ctrl, Space}));
    // A hot key's sum is the sum of its codes, 29 + 57 = 86 for the hold.
    EXPECT_EQ(Detector.HotkeyList()[0].Sum, Ctrl + Space);
    EXPECT_EQ(Detector.HotkeyList()[4].Sum, 0) << "an empty hot key";
    Down(Ctrl);
    Down(Space);
    // Ctrl and Space now fit both ID 0 and ID 2; only the hold, with the lower ID, is broadcast.
    EXPECT_EQ(Said(), (TSaid{{bmHotkeyHold, 0}}));
    Up(Ctrl);
    Up(Space);
    // Applying again does not register twice.
    Apply();
    EXPECT_EQ(Detector.HotkeyList().size(), 17u);
}

} // namespace

} // namespace scope
