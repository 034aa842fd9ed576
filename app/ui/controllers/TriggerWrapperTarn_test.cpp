/*
 * Exercises the trigger controller through its widgets and the message bus. Each fixture test
 * loads the demonstration instrument's settings and fills the controls with a full
 * settings-applied broadcast. It then clicks, types or broadcasts, and checks the requested
 * settings, the captions, the lamp colour and the messages a recorder caught. The controller edits
 * both the requested device settings and the panel-level fields of the settings object, answers
 * time-base, memory-size, acquisition-state, drag and hot-key messages, and sends messages of its
 * own. Tests rely on an order: controls made, settings and bus attached, then Apply or ApplyFree
 * before any interaction, so that only the test's own messages are recorded. The last test checks
 * the same wiring on the main form.
 */
#include "controllers/TriggerWrapperTarn.h"

#include "MainForm.h"
#include "acquisition/MasterTimerTarn.h"
#include "controllers/ParamWrapperTarn.h"

#include "acquisition/DataSourceTarn.h"
#include "bus/ObjMasterTarn.h"
#include "controls/GlyphRotateBtnTarn.h"
#include "controls/HLEditTarn.h"
#include "controls/LogScrollBarTarn.h"
#include "controls/StatusLampTarn.h"
#include "controls/UpDownSpeedButton.h"
#include "device/DemoDevice.h"
#include "settings/SettingsTarn.h"
#include "testkit/BusRecorder.h"
#include "testkit/TestSettings.h"
#include "testkit/ui/QtTestKit.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <gtest/gtest.h>

namespace scope {
namespace {

// The demonstration instrument's limits and default settings, the two group boxes made as on the main
// form, the controller and a recorder on one bus.
struct TTriggerFixture : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the application object
    // comes first and the controller is built after the two boxes and the action it is handed.
    TTestAppFirst App;
    TObjMasterTarn Bus;
    TSettingsTarn S;
    TDataSourceTarn Source;
    QGroupBox ModeBox, Box;
    QAction Compensation{"Compensation generator", nullptr};
    TTriggerWrapperTarn T;
    // Holds every bus message; tests read it through Messages, Count, Log or an OnMessage
    // callback.
    TBusRecorder Rec;

    TTriggerFixture() {
        TDAO_DEMO demo;
        // Capabilities are loaded before the defaults, and the controls are made inside the two
        // boxes before the controller gets its settings and bus.
        demo.GetCapabilities(S);
        LoadDefaultSettings(S);
        MakeTriggerControls(&ModeBox, &Box, T);
        Compensation.setCheckable(true);
        T.SetCompensationGeneratorOnOff(&Compensation);
        // The level button reads its waveforms from this source.
        T.DataSource = &Source;
        T.SetSettings(&S);
        T.SetObjMaster(&Bus);
        Source.SetSettings(&S);
        // The recorder joins the bus after the controller has been attached.
        Rec.SetObjMaster(&Bus);
    }
    // Shorthand for the requested device settings, the values the controller edits and the tests
    // check.
    TDeviceSettings &R() { return S.RequestedSettings(); }
    void Apply() {
        // Broadcasts every settings-applied stage, then clears the recorder so a test sees only
        // what its own actions send.
        BroadcastSettingsApplied(Bus);
        Rec.Clear();
    }
    // Simple off and the after-trigger and hold-off modes on Set.
    void ApplyFree() {
        S.SimpleTrigger = false;
        // ATMode 2 is the mode shown as Set, which enables the after-trigger bar; HFMode 1 is Set
        // for the hold-off, which enables its bar.
        S.ATMode = 2;
        S.HFMode = 1;
        Apply();
    }
    QString Caption(QAbstractButton *b) { return b->text(); }
};

TEST_F(TTriggerFixture, StageFiveNormalisesAndShowsTheDefaults) {
    // With simple trigger on by default, applying sets the primary length to 8, forces the
    // hold-off to Auto and disables the secondary sources, the counts and the length steppers.
    Apply();
    EXPECT_EQ(R().TriggerLength[0], 8) << "simple is on by default";
    EXPECT_EQ(T.TriggerModeBtn->text(), "Auto");
    EXPECT_EQ(T.AfterTriggerBtn->text(), "HSC");
    EXPECT_EQ(T.AfterTriggerValueBtn->text(), "s");
    EXPECT_EQ(T.HoldOffBtn->text(), "Auto");
    EXPECT_FALSE(T.HoldOffBtn->isEnabled()) << "simple forces Auto";
    EXPECT_FALSE(T.FlagBtn->isEnabled());
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGreen);
    EXPECT_EQ(T.LampState(), 2);
    EXPECT_TRUE(T.PrimarySrcABtn->isChecked());
    EXPECT_FALSE(T.PrimarySrcBBtn->isChecked());
    EXPECT_TRUE(T.PrimaryEdgeABtn->isEnabled());
    EXPECT_FALSE(T.PrimaryEdgeBBtn->isEnabled());
    EXPECT_EQ(T.PrimaryEdgeABtn->SelectedItem(), 0) << "leading edge";
    EXPECT_EQ(T.SecondaryEdgeABtn->SelectedItem(), 1);
    // 3.2us is the length 8 at 2.5 MS/s: 8 / 2.5e6 s.
    EXPECT_EQ(T.PrimaryLengthBox->Text(), "3.2us");
    EXPECT_EQ(T.PrimaryAmountBox->Text(), "1");
    // 1.638ms is 4096 samples at 2.5 MS/s, the after-trigger that HSC gives.
    EXPECT_EQ(T.AfterTriggerBox->Text(), "1.638ms");
    EXPECT_FALSE(T.AfterTriggerBox->isEnabled());
    EXPECT_TRUE(T.SimpleBtn->isChecked());
    for (QWidget *w :
         std::initializer_list<QWidget *>{T.SecondarySrcABtn, T.SecondarySrcEBtn, T.PrimaryAmountBox,
                                          T.SecondaryLengthBox, T.PrimaryLengthUp, T.SecondaryAmountDown})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Without the separate-hold option only the common Hold button shows.
    EXPECT_FALSE(T.HoldBtn->isHidden());
    EXPECT_TRUE(T.HoldCommonBtn->isHidden());
    EXPECT_TRUE(T.HoldABtn->isHidden());
    // Edge buttons carry the channel index of their column; the external column has -1.
    EXPECT_EQ(T.PrimaryEdgeABtn->ChannelID(), 0);
    EXPECT_EQ(T.PrimaryEdgeBBtn->ChannelID(), 1);
    EXPECT_EQ(T.SecondaryEdgeEBtn->ChannelID(), -1);
    EXPECT_EQ(T.SecondaryEdgeEBtn->ChannelColor(), 0xFF0000u);
    // These object names are the ones the main-form test looks up.
    EXPECT_EQ(T.SecondaryEdgeEBtn->objectName(), "GlyphRotateBtnTarn4");
    EXPECT_EQ(T.AfterTriggerBar->objectName(), "LogScrollBarTarn1");
    // Applying the settings again sends nothing of its own.
    BroadcastSettingsApplied(Bus);
    // Only the SettingsStageCount settings-applied messages of the broadcast itself are recorded.
    EXPECT_EQ(Rec.Messages(), std::vector<int32_t>(SettingsStageCount, bmSettingsApplied));
}

TEST_F(TTriggerFixture, ModeButtonStepsAndTheStartButtonOnlyServesSingleAndManual) {
    // -1 lies outside the four modes: it is shown as Manual and enables the start button, and the
    // next click goes to 0, as a click from 3 would.
    R().TriggerMode = -1;
    Apply();
    EXPECT_EQ(T.TriggerModeBtn->text(), "Manual");
    EXPECT_TRUE(T.FlagBtn->isEnabled());
    const char *const names[] = {"Auto", "Normal", "Single", "Manual", "Auto"};
    // Five clicks run through the cycle once and wrap; the start button is enabled only for Single
    // (2) and Manual (3).
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        T.TriggerModeBtn->click();
        EXPECT_EQ(R().TriggerMode, k % 4);
        EXPECT_EQ(T.TriggerModeBtn->text(), names[k]);
        EXPECT_EQ(T.FlagBtn->isEnabled(), R().TriggerMode >= 2);
    }
}

TEST_F(TTriggerFixture, AfterASecondStageFiveOneClickIsOneStep) {
    // Stage five is broadcast three times in all; if each pass added another connection, a click
    // would act more than once, so every action here is checked for one step or one message.
    ApplyFree();
    BroadcastSettingsApplied(Bus);
    BroadcastSettingsApplied(Bus);
    Rec.Clear();
    T.TriggerModeBtn->click();
    EXPECT_EQ(R().TriggerMode, 1);
    LeftClick(T.PrimaryLengthUp, QPointF(3, 3));
    EXPECT_EQ(R().TriggerLength[0], 8);
    T.SecondarySrcBBtn->click();
    EXPECT_EQ(Rec.Count(bmTriggerSourceToggled), 1u);
    EXPECT_EQ(R().TriggerSourceOn[1][1], 1);
    T.AfterTriggerBtn->click();
    // From Set (2) one click goes to Min (3).
    EXPECT_EQ(S.ATMode, 3);
    EXPECT_EQ(Rec.Count(bmPostTriggerChanged), 1u);
}

TEST_F(TTriggerFixture, LengthStepsSkipTheOneStepLengthAndAreRemembered) {
    ApplyFree();
    // Lengths step by 4, but the count 4 is never used: from 0 the up step lands on 8, and from 8
    // the down step lands on the minimum, which is 0.
    R().TriggerLength = {0, 0};
    T.UpdateTriggerControls();
    LeftClick(T.PrimaryLengthUp, QPointF(3, 3));
    EXPECT_EQ(R().TriggerLength[0], 8) << "0 + 4 is one step, skipped";
    EXPECT_EQ(T.PrimaryLengthBox->Text(), "3.2us");
    // The remembered time follows each step: 8 periods at 2.5 MS/s.
    EXPECT_DOUBLE_EQ(T.Times().LengthTime[0], 8 / 2.5e6);
    LeftClick(T.PrimaryLengthUp, QPointF(3, 3));
    EXPECT_EQ(R().TriggerLength[0], 12);
    LeftClick(T.PrimaryLengthDown, QPointF(3, 3));
    LeftClick(T.PrimaryLengthDown, QPointF(3, 3));
    EXPECT_EQ(R().TriggerLength[0], S.LengthMin) << "8 - 4 is one step, the minimum";
    EXPECT_DOUBLE_EQ(T.Times().LengthTime[0], 0);
    // The secondary length steps on its own, leaving the primary at the minimum.
    LeftClick(T.SecondaryLengthUp, QPointF(3, 3));
    EXPECT_EQ(R().TriggerLength[1], 8);
    EXPECT_EQ(R().TriggerLength[0], 0);
}

TEST_F(TTriggerFixture, TypedValuesBecomeCountsAndTheCountEnterForcesBothBoxes) {
    ApplyFree();
    // setText leaves the box marked as edited but not confirmed.
    T.SecondaryAmountBox->setText("77x"); // typed, no Enter
    ASSERT_TRUE(T.SecondaryAmountBox->Edited());
    // Enter in one count box rewrites both boxes from the settings, so the other box's unconfirmed
    // text is discarded.
    TypeAndEnter(T.PrimaryAmountBox, "5");
    EXPECT_EQ(R().TriggerCount[0], 5);
    EXPECT_EQ(T.PrimaryAmountBox->text(), "5");
    EXPECT_EQ(T.SecondaryAmountBox->text(), "1") << "the other box is rewritten too";
    EXPECT_FALSE(T.SecondaryAmountBox->Edited());
    // Too large a count saturates at CountMax and is shown as that number.
    TypeAndEnter(T.SecondaryAmountBox, "99999");
    EXPECT_EQ(R().TriggerCount[1], S.CountMax);
    EXPECT_EQ(T.SecondaryAmountBox->text(), "32767");
    // Up at the maximum stays there; Down from 5 gives 4.
    LeftClick(T.SecondaryAmountUp, QPointF(3, 3));
    EXPECT_EQ(R().TriggerCount[1], S.CountMax);
    LeftClick(T.PrimaryAmountDown, QPointF(3, 3));
    EXPECT_EQ(R().TriggerCount[0], 4);

    // 10 us at 2.5 MS/s: 25 periods, a multiple of 4: 24.
    T.SecondaryLengthBox->setText("1s");
    // As with the counts, Enter in one length box also rewrites the other, so its unconfirmed 1s
    // becomes the secondary length 0, shown as 0s.
    TypeAndEnter(T.PrimaryLengthBox, "10us");
    EXPECT_EQ(R().TriggerLength[0], 24);
    // 9.6us is 24 / 2.5e6 s, shown in place of the typed 10us.
    EXPECT_EQ(T.PrimaryLengthBox->text(), "9.6us");
    EXPECT_EQ(T.SecondaryLengthBox->text(), "0s");
    EXPECT_DOUBLE_EQ(T.Times().LengthTime[0], 24 / 2.5e6);

    Rec.Clear();
    // 100us at 2.5 MS/s is 250 samples, and exactly one post-trigger message is sent.
    TypeAndEnter(T.AfterTriggerBox, "100us");
    EXPECT_EQ(R().AfterTrigger, 250);
    EXPECT_EQ(T.AfterTriggerBox->text(), "100us");
    EXPECT_EQ(Rec.Messages(), std::vector<int32_t>{bmPostTriggerChanged});
    TypeAndEnter(T.AfterTriggerBox, "1000s");
    EXPECT_EQ(R().AfterTrigger, S.AfterTriggerMax) << "saturated before the clamps";

    // The unit button switches the after-trigger box to percent and refills it, so the saturated
    // value reads 12800%.
    T.AfterTriggerValueBtn->click();
    EXPECT_EQ(T.AfterTriggerValueBtn->text(), "%");
    EXPECT_EQ(T.AfterTriggerBox->text(), "12800%");
    // 25% gives 2048, a quarter of the 8192 that FSC sets in the modes test.
    TypeAndEnter(T.AfterTriggerBox, "25%");
    EXPECT_EQ(R().AfterTrigger, 2048);
    EXPECT_EQ(T.AfterTriggerBox->text(), "25%");

    // 1ms at 2.5 MS/s is 2500 samples.
    TypeAndEnter(T.HoldOffBox, "1ms");
    EXPECT_EQ(R().HoldOff, 2500);
    EXPECT_EQ(T.HoldOffBox->text(), "1ms");
}

TEST_F(TTriggerFixture, TextsThatDoNotParseChangeNothingAndStayRed) {
    ApplyFree();
    // Each case names a box by member pointer, a text that must not parse, and the after-trigger
    // unit in force, 0 for seconds and 1 for percent.
    const struct {
        THLEditTarn *TTriggerWrapperTarn::*Box;
        const char *Text;
        int32_t Unit;
    } cases[] = {
        {&TTriggerWrapperTarn::PrimaryAmountBox, "abc", 0},
        {&TTriggerWrapperTarn::SecondaryAmountBox, "", 0},
        {&TTriggerWrapperTarn::SecondaryAmountBox, "1.5", 0},
        {&TTriggerWrapperTarn::PrimaryLengthBox, "", 0},
        {&TTriggerWrapperTarn::PrimaryLengthBox, "s", 0},
        {&TTriggerWrapperTarn::SecondaryLengthBox, "10xs", 0},
        {&TTriggerWrapperTarn::AfterTriggerBox, "abc", 0},
        {&TTriggerWrapperTarn::AfterTriggerBox, "1.5%", 1},
        {&TTriggerWrapperTarn::HoldOffBox, "fast", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // The unit is set before the fill, so the box reads its text in that unit.
        S.ATValueMode = c.Unit;
        T.UpdateTriggerControls();
        // The whole settings object is saved to XML before and after, so any change at all shows
        // as a difference in the text.
        TXMLSettings before, after;
        S.SaveToXML(before);
        Rec.Clear();
        THLEditTarn *box = T.*c.Box;
        TypeAndEnter(box, c.Text);
        S.SaveToXML(after);
        EXPECT_EQ(before.FileText(), after.FileText());
        EXPECT_TRUE(Rec.Log.empty());
        EXPECT_EQ(box->text(), c.Text);
        EXPECT_TRUE(box->Edited());
        // The box keeps the typed text and the edited colour, which shows the user the value was
        // not taken.
        EXPECT_EQ(box->palette().color(QPalette::Base), THLEditTarn::EditedColor());
        // The next fill leaves the typed text alone.
        T.UpdateTriggerControls();
        EXPECT_EQ(box->text(), c.Text);
        // ForceNextText lets the following fill overwrite the box, so each case starts from the
        // settings' own text.
        box->ForceNextText();
        T.UpdateTriggerControls();
    }
}

TEST_F(TTriggerFixture, PercentKeepsItsShareOverAMemoryChangeAndSecondsKeepTheTimeOverATimeBaseChange) {
    ApplyFree();
    // Percent first: 25% of the memory.
    S.ATValueMode = 1;
    T.UpdateTriggerControls();
    TypeAndEnter(T.AfterTriggerBox, "25%");
    ASSERT_EQ(R().AfterTrigger, 2048);
    // Quadrupling the memory to 32768 keeps the 25% share, so 2048 becomes 8192.
    R().MemorySize = 32768;
    Bus.Broadcast(bmMemorySizeChanged, 0, nullptr);
    EXPECT_EQ(R().AfterTrigger, 8192);
    EXPECT_EQ(T.AfterTriggerBox->text(), "25%");

    // Back to seconds; 100us and 1ms give 250 and 2500 samples at 2.5 MS/s.
    T.AfterTriggerValueBtn->click();
    TypeAndEnter(T.AfterTriggerBox, "100us");
    ASSERT_EQ(R().AfterTrigger, 250);
    TypeAndEnter(T.HoldOffBox, "1ms");
    ASSERT_EQ(R().HoldOff, 2500);
    // As the time-base controller announces one step right: 5 MS/s.
    R().TimeBase = 12;
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    // Doubling the rate doubles both counts, so the times stay at 100us and 1ms.
    EXPECT_EQ(R().AfterTrigger, 500);
    EXPECT_EQ(R().HoldOff, 5000);
    EXPECT_EQ(T.AfterTriggerBox->text(), "100us");
    // In seconds the count does not follow the memory size.
    R().MemorySize = 8192;
    Bus.Broadcast(bmMemorySizeChanged, 0, nullptr);
    EXPECT_EQ(R().AfterTrigger, 500) << "seconds keep the time over a memory change";
}

TEST_F(TTriggerFixture, PulseLengthsFollowTheirTimesUntilTheTimeBaseSettles) {
    ApplyFree();
    TypeAndEnter(T.PrimaryLengthBox, "10us"); // 24 at 2.5 MS/s
    R().TriggerLength[1] = S.LengthMax;
    // The secondary length was set directly, so its time is remembered by hand before the rate
    // changes.
    T.RememberLengthTimes();
    R().TimeBase = 13; // 10 MS/s: 100 and 524272, clamped
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    // 96 is 24 scaled by the rate ratio 10 / 2.5.
    EXPECT_EQ(R().TriggerLength[0], 96);
    EXPECT_EQ(R().TriggerLength[1], S.LengthMax);
    // Back at 2.5 MS/s the counts are computed again from the remembered times, not from the
    // clamped counts, so the primary returns to 24 and the secondary to LengthMax.
    R().TimeBase = 11;
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    EXPECT_EQ(R().TriggerLength[0], 24);
    EXPECT_EQ(R().TriggerLength[1], S.LengthMax) << "back within 20 s: the clamped length returns";

    R().TimeBase = 13;
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    // After a settle message the current counts, including the clamped LengthMax, become the new
    // reference times.
    Bus.Broadcast(bmTimeBaseSettled, 0, nullptr);
    R().TimeBase = 11;
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    // Scaled back from the clamped count at 10 MS/s, the secondary becomes 32768 rather than
    // LengthMax.
    EXPECT_EQ(R().TriggerLength[1], 32768) << "once settled, the clamped count is the reference";
    EXPECT_EQ(R().TriggerLength[0], 24);
}

TEST_F(TTriggerFixture, TheFirstTimeBaseChangeKeepsTheLoadedLengthsAndLongTimesSaturate) {
    // The settings are loaded by hand, with lengths 48 and 400 at time base 0 and the hold-off at
    // its maximum.
    S.SimpleTrigger = false;
    S.HFMode = 1;
    R().TriggerLength = {48, 400};
    R().TimeBase = 0;
    R().HoldOff = S.HoldOffMax;
    Apply();
    // The first time-base message after loading keeps the loaded counts unchanged.
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    EXPECT_EQ(R().TriggerLength[0], 48);
    EXPECT_EQ(R().TriggerLength[1], 400);
    R().TimeBase = 15; // the fastest row in real time
    Bus.Broadcast(bmTimeBaseChanged, 0, nullptr);
    // At the fastest rate the primary length saturates at LengthMax and the hold-off stays at
    // HoldOffMax.
    EXPECT_EQ(R().TriggerLength[0], S.LengthMax);
    EXPECT_EQ(R().HoldOff, S.HoldOffMax);
}

TEST_F(TTriggerFixture, SingleModeStartRequestAndTheLamp) {
    ApplyFree();
    // Single (2) enables the start button.
    R().TriggerMode = 2;
    T.UpdateTriggerControls();
    ASSERT_TRUE(T.FlagBtn->isEnabled());
    // State 0 with no start request shows green.
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGreen) << "nothing requested";
    Rec.Clear();
    // Pressing start sets the request and, with the clear option on by default, sends only a
    // clear-screen message; the lamp turns red.
    T.FlagBtn->click();
    EXPECT_TRUE(R().StartRequest);
    EXPECT_EQ(Rec.Messages(), std::vector<int32_t>{bmClearScreen});
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampRed);
    // State 1 shows yellow; state 2 ends the request, releases the button and shows green.
    Bus.Broadcast(bmAcquisitionState, 1, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampYellow);
    Bus.Broadcast(bmAcquisitionState, 2, nullptr);
    EXPECT_FALSE(R().StartRequest);
    EXPECT_FALSE(T.FlagBtn->isChecked());
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGreen);
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGreen);
    // State 5 shows grey.
    Bus.Broadcast(bmAcquisitionState, 5, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGrey);

    // Without the option no clear; releasing the button sends 60 as well.
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    T.FlagBtn->click();
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampRed);
    Rec.Clear();
    // Releasing the button drops the request and also sends a clear-screen message.
    T.FlagBtn->click();
    EXPECT_FALSE(R().StartRequest);
    EXPECT_EQ(Rec.Count(bmClearScreen), 1u);
    // With the option off, a press sends nothing.
    SetBoolOption(S, opClearScreenOnFlag, false);
    Rec.Clear();
    T.FlagBtn->click();
    EXPECT_TRUE(R().StartRequest);
    EXPECT_TRUE(Rec.Log.empty());

    // Outside Single and Manual the button is disabled and keeps its state.
    T.TriggerModeBtn->click();
    T.TriggerModeBtn->click();
    T.TriggerModeBtn->click();
    EXPECT_FALSE(T.FlagBtn->isEnabled());
    EXPECT_TRUE(T.FlagBtn->isChecked());
    // With the trace held, state 0 shows green although a start request is pending.
    S.TriggerHold = true;
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampGreen) << "a held trace shows green";
}

// A state message comes three times a record: it refills the controls only when something they show was
// changed since the last fill, by whoever; otherwise only the lamp follows.
TEST_F(TTriggerFixture, StateMessagesRefillTheControlsOnlyWhenTheirInputsChanged) {
    ApplyFree();
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    // A stale box text shows whether a message refilled the controls.
    auto stale = [&] { T.PrimaryAmountBox->SetText("stale"); };
    // A refill writes the primary count back into the box.
    auto refilled = [&] { return T.PrimaryAmountBox->text() == QString::number(R().TriggerCount[0]); };

    stale();
    Bus.Broadcast(bmAcquisitionState, 1, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampYellow) << "the lamp follows every message";
    EXPECT_EQ(T.PrimaryAmountBox->text(), "stale") << "unchanged inputs: no refill";
    Bus.Broadcast(bmAcquisitionState, 0, nullptr);
    EXPECT_EQ(T.TriggerStatusShp->BrushColor(), LampRed);
    EXPECT_EQ(T.PrimaryAmountBox->text(), "stale");

    QString lengthBefore;
    const struct {
        const char *What;
        std::function<void()> Change;
        std::function<bool()> Shown;
    } changes[] = {
        {"count", [&] { R().TriggerCount[0] = 5; }, [&] { return T.PrimaryAmountBox->text() == "5"; }},
        {"slope", [&] { R().TriggerLeading[0][0] = !R().TriggerLeading[0][0]; },
         [&] { return T.PrimaryEdgeABtn->SelectedItem() == (R().TriggerLeading[0][0] ? 0 : 1); }},
        {"source", [&] { R().TriggerSourceOn[0][1] = !R().TriggerSourceOn[0][1]; },
         [&] { return T.PrimarySrcBBtn->isChecked() == (R().TriggerSourceOn[0][1] != 0); }},
        {"time base",
         [&] {
             lengthBefore = T.PrimaryLengthBox->text() + T.HoldOffBox->text();
             // Switches to the first time-base row, or to the last one when already on the first,
             // so the row always changes.
             R().TimeBase = R().TimeBase == 0 ? int32_t(S.TimeBases.size()) - 1 : 0;
         },
         [&] { return T.PrimaryLengthBox->text() + T.HoldOffBox->text() != lengthBefore; }},
        {"after-trigger mode", [&] { S.ATMode = 1; }, [&] { return T.AfterTriggerBtn->text() == "FSC"; }},
        {"simple trigger", [&] { S.SimpleTrigger = true; }, [&] { return !T.PrimaryAmountUp->isEnabled(); }},
        {"hold", [&] { S.TriggerHold = true; }, [&] { return T.HoldBtn->isChecked(); }},
        {"separate hold option", [&] { SetBoolOption(S, opSeparateHold, true); },
         [&] { return !T.HoldCommonBtn->isHidden() && T.HoldBtn->isHidden(); }},
        {"compensation generator", [&] { R().CompensationGenerator = !R().CompensationGenerator; },
         [&] { return Compensation.isChecked() == R().CompensationGenerator; }},
    };
    // Each change is followed by one state message that must refill the controls and show the
    // change, then by a second one that must not refill them.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.What);
        stale();
        c.Change();
        Bus.Broadcast(bmAcquisitionState, 1, nullptr);
        EXPECT_TRUE(refilled());
        EXPECT_TRUE(c.Shown());
        // While the trace is held the lamp stays green.
        EXPECT_EQ(T.TriggerStatusShp->BrushColor(), S.TriggerHold ? LampGreen : LampYellow);
        stale();
        Bus.Broadcast(bmAcquisitionState, 0, nullptr);
        EXPECT_EQ(T.PrimaryAmountBox->text(), "stale") << "the change was shown once";
    }
}

TEST_F(TTriggerFixture, SourcesSendTheirSetAndSourceAndEdgesFollowTheFrame) {
    ApplyFree();
    QAbstractButton *const buttons[2][3] = {{T.PrimarySrcABtn, T.PrimarySrcBBtn, T.PrimarySrcEBtn},
                                            {T.SecondarySrcABtn, T.SecondarySrcBBtn, T.SecondarySrcEBtn}};
    TGlyphRotateBtnTarn *const edges[2][3] = {
        {T.PrimaryEdgeABtn, T.PrimaryEdgeBBtn, T.PrimaryEdgeEBtn},
        {T.SecondaryEdgeABtn, T.SecondaryEdgeBBtn, T.SecondaryEdgeEBtn}};
    // Each source button flips its source and sends one toggle message. The message has the set in
    // the high byte and the source in the low byte, so the secondary external source sends 0x102.
    // The edge button is enabled only while its source is on.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << i << " " << j);
            const bool was = R().TriggerSourceOn[size_t(i)][size_t(j)] != 0;
            Rec.Clear();
            buttons[i][j]->click();
            ASSERT_EQ(Rec.Log.size(), 1u);
            EXPECT_EQ(Rec.Log[0].Msg, bmTriggerSourceToggled);
            EXPECT_EQ(Rec.Log[0].Param, j | (i << 8));
            EXPECT_EQ(R().TriggerSourceOn[size_t(i)][size_t(j)] != 0, !was);
            EXPECT_EQ(buttons[i][j]->isChecked(), !was);
            EXPECT_EQ(edges[i][j]->isEnabled(), !was);
            // An enabled edge button flips the slope on a left click; item 0 shows leading and
            // item 1 trailing.
            if (!was) {
                const bool leading = R().TriggerLeading[size_t(i)][size_t(j)] != 0;
                LeftClick(edges[i][j], QPointF(3, 3));
                EXPECT_EQ(R().TriggerLeading[size_t(i)][size_t(j)] != 0, !leading);
                EXPECT_EQ(edges[i][j]->SelectedItem(), leading ? 1 : 0);
            }
        }
    // Simple turns the secondary sources off and disables them.
    T.SimpleBtn->click();
    EXPECT_TRUE(S.SimpleTrigger);
    EXPECT_EQ(R().TriggerSourceOn[1], (TBoolArray{0, 0, 0}));
    EXPECT_FALSE(T.SecondarySrcABtn->isEnabled());
    EXPECT_FALSE(T.SecondaryEdgeABtn->isEnabled());
    EXPECT_FALSE(T.PrimaryLengthBox->isEnabled());
    // Simple also resets the primary length to 8 and the hold-off mode to Auto (0).
    EXPECT_EQ(R().TriggerLength[0], 8);
    EXPECT_EQ(S.HFMode, 0);
}

TEST_F(TTriggerFixture, ModesOfAfterTriggerAndHoldOffAndTheirBars) {
    S.SimpleTrigger = false;
    // Without ApplyFree the after-trigger mode is HSC, so its bar is disabled.
    Apply();
    EXPECT_FALSE(T.AfterTriggerBar->isEnabled());
    // Clicks cycle through HSC, FSC, Set and Min and back to HSC; FSC gives 8192 samples and, with
    // the hold-off on Auto, the minimum hold-off.
    T.AfterTriggerBtn->click(); // FSC
    EXPECT_EQ(R().AfterTrigger, 8192);
    EXPECT_EQ(T.AfterTriggerBtn->text(), "FSC") << "shown through its own 23";
    EXPECT_EQ(R().HoldOff, S.HoldOffMin);
    T.AfterTriggerBtn->click(); // Set
    EXPECT_TRUE(T.AfterTriggerBar->isEnabled());
    Rec.Clear();
    // Moving the bar 30 steps down sets the after-trigger to its rounded logarithmic value and
    // sends one post-trigger message.
    T.AfterTriggerBar->setValue(T.AfterTriggerBar->value() - 30);
    EXPECT_EQ(R().AfterTrigger, RoundSaturated(T.AfterTriggerBar->LogValue));
    EXPECT_LT(R().AfterTrigger, 8192);
    EXPECT_EQ(Rec.Messages(), std::vector<int32_t>{bmPostTriggerChanged});
    T.AfterTriggerBtn->click(); // Min
    EXPECT_EQ(R().AfterTrigger, S.AfterTriggerMin);
    T.AfterTriggerBtn->click(); // HSC
    EXPECT_EQ(R().AfterTrigger, 4096);

    EXPECT_TRUE(T.HoldOffBtn->isEnabled());
    // The hold-off button toggles between Auto (0) and Set (1), and only Set enables its bar.
    T.HoldOffBtn->click();
    EXPECT_EQ(S.HFMode, 1);
    EXPECT_EQ(T.HoldOffBtn->text(), "Set");
    EXPECT_TRUE(T.HoldOffBar->isEnabled());
    T.HoldOffBar->setValue(100);
    // The hold-off comes to about four times the bar's logarithmic value and is kept a multiple of
    // 4.
    EXPECT_NEAR(R().HoldOff, 4 * T.HoldOffBar->LogValue, 2.0);
    EXPECT_EQ(R().HoldOff % 4, 0);
    EXPECT_LT(R().HoldOff, 4096);
    // Back on Auto with HSC, the hold-off returns to 4096.
    T.HoldOffBtn->click();
    EXPECT_EQ(S.HFMode, 0);
    EXPECT_EQ(R().HoldOff, 4096);

    // Handlers of the bars idle while the controls are filled.
    T.Fill([&] {
        T.AfterTriggerBarChange();
        T.HoldOffBarChange();
        T.NextTriggerMode();
        T.FlagClick();
    });
    EXPECT_EQ(R().TriggerMode, 0);
    EXPECT_EQ(R().HoldOff, 4096);
}

TEST_F(TTriggerFixture, DraggedAfterTriggerMarkSetsTheModeOnlyWithTheOption) {
    S.SimpleTrigger = false;
    Apply();
    // With the autoset option on by default, a dragged mark puts the mode on Set and takes the
    // dragged 1000 samples.
    Bus.Broadcast(bmPostTriggerDragged, 1000, nullptr);
    EXPECT_EQ(S.ATMode, 2);
    EXPECT_EQ(R().AfterTrigger, 1000);
    EXPECT_EQ(Rec.Count(bmPostTriggerChanged), 1u);
    EXPECT_TRUE(T.AfterTriggerBar->isEnabled());

    SetBoolOption(S, opAutosetATMode, false);
    S.ATMode = 0;
    Bus.Broadcast(bmPostTriggerDragged, 1000, nullptr);
    EXPECT_EQ(S.ATMode, 0);
    EXPECT_EQ(R().AfterTrigger, 4096) << "outside Set the mode decides";
}

TEST_F(TTriggerFixture, HoldButtonsCommonAndSeparate) {
    Apply();
    // Without the separate option, the Hold button toggles the common hold.
    T.HoldBtn->click();
    EXPECT_TRUE(S.TriggerHold);
    T.HoldBtn->click();
    EXPECT_FALSE(S.TriggerHold);

    // With the option on and the settings applied again, Hold hides and the common and per-channel
    // buttons show.
    SetBoolOption(S, opSeparateHold, true);
    BroadcastSettingsApplied(Bus);
    EXPECT_TRUE(T.HoldBtn->isHidden());
    EXPECT_FALSE(T.HoldCommonBtn->isHidden());
    // A single held channel is kept per channel, and the common button is disabled.
    T.HoldABtn->click();
    EXPECT_EQ(R().HoldChannel, (TBoolArray{1, 0}));
    EXPECT_FALSE(S.TriggerHold);
    EXPECT_FALSE(T.HoldCommonBtn->isEnabled());
    EXPECT_TRUE(T.HoldABtn->isChecked());
    EXPECT_FALSE(T.HoldBBtn->isChecked());
    // Holding the second channel too becomes the common hold: the channels are cleared, the common
    // hold is on, and its button is enabled and pressed.
    T.HoldBBtn->click();
    EXPECT_TRUE(S.TriggerHold);
    EXPECT_EQ(R().HoldChannel, (TBoolArray{0, 0}));
    EXPECT_TRUE(T.HoldCommonBtn->isEnabled());
    EXPECT_TRUE(T.HoldCommonBtn->isChecked());
    // Releasing the common hold leaves channel A unpressed.
    T.HoldCommonBtn->click();
    EXPECT_FALSE(S.TriggerHold);
    EXPECT_FALSE(T.HoldABtn->isChecked());

    // Option off again: the channel holds are cleared.
    R().HoldChannel = {1, 0};
    SetBoolOption(S, opSeparateHold, false);
    BroadcastSettingsApplied(Bus);
    EXPECT_EQ(R().HoldChannel, (TBoolArray{0, 0}));
}

TEST_F(TTriggerFixture, HoldHotKeyTogglesTheHoldWhateverTheButtonsShow) {
    // Each case gives the option, an action taken before the hot key, and the hold state the hot
    // key must produce.
    const struct {
        const char *Name;
        bool Separate;
        std::function<void(TTriggerFixture &)> Before;
        bool Hold;
    } cases[] = {
        {"after a click on Hold", false, [](TTriggerFixture &f) { f.T.HoldBtn->click(); }, false},
        {"hold loaded from settings", false, [](TTriggerFixture &f) { f.S.TriggerHold = true; }, false},
        {"nothing held", false, [](TTriggerFixture &) {}, true},
        {"channel A held alone", true, [](TTriggerFixture &f) { f.T.HoldABtn->click(); }, true},
        {"both held", true, [](TTriggerFixture &f) { f.T.HoldCommonBtn->click(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts unheld, with no channel held.
        S.TriggerHold = false;
        R().HoldChannel = {0, 0};
        SetBoolOption(S, opSeparateHold, c.Separate);
        BroadcastSettingsApplied(Bus);
        c.Before(*this);
        // The hot key inverts the common hold, counting a single held channel as not held, and in
        // every case clears the channel holds.
        Bus.Broadcast(bmHotkeyHold, 0, nullptr);
        EXPECT_EQ(S.TriggerHold, c.Hold);
        EXPECT_EQ(R().HoldChannel, (TBoolArray{0, 0}));
        // The visible button shows the new state: the common button with the option, Hold without
        // it.
        EXPECT_EQ((c.Separate ? T.HoldCommonBtn : T.HoldBtn)->isChecked(), c.Hold);
        Bus.Broadcast(bmHotkeyHold, 0, nullptr);
        EXPECT_EQ(S.TriggerHold, !c.Hold) << "the next press undoes it";
    }
}

TEST_F(TTriggerFixture, LevelToTheMiddleOfEachSourceChannel) {
    Apply();
    TAcquiredData &waves = Source.Waveforms();
    waves.resize(2);
    // Channel 0 spans 10 to 200, so its middle is 105; channel 1 spans 0 to 255, which gives 127
    // with the half dropped.
    waves[0].Data = {10, 200, 50, 90};
    waves[0].First = 0;
    waves[0].Last = 3;
    waves[1].Data = {0, 255};
    waves[1].First = 0;
    waves[1].Last = 1;
    std::vector<std::pair<int32_t, int32_t>> levels;
    // Only level messages are collected, as the channel index and the level the data pointer
    // refers to.
    Rec.OnMessage = [&](int32_t msg, int32_t param, void *data) {
        if (msg == bmSetTriggerLevel)
            levels.emplace_back(param, *static_cast<int32_t *>(data));
    };
    const struct {
        const char *Name;
        TBoolArray Primary, Secondary;
        std::vector<std::pair<int32_t, int32_t>> Sent;
    } cases[] = {
        {"A primary, B neither", {1, 0, 1}, {0, 0, 0}, {{0, 105}}},
        {"A secondary only", {0, 0, 1}, {1, 0, 0}, {{0, 105}}},
        {"both", {1, 1, 0}, {0, 0, 0}, {{0, 105}, {1, 127}}},
        {"external only", {0, 0, 1}, {0, 0, 1}, {}},
    };
    // A channel is sent once if it is a source in either set; the external column alone sends
    // nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        R().TriggerSourceOn = {c.Primary, c.Secondary};
        levels.clear();
        Rec.Clear();
        T.TriggerHalfBtn->click();
        EXPECT_EQ(levels, c.Sent);
        EXPECT_EQ(Rec.Log.size(), c.Sent.size());
    }
    // An empty channel is skipped, and a Last index past the data still gives the middle of the
    // two samples there.
    R().TriggerSourceOn = {TBoolArray{1, 1, 0}, TBoolArray{0, 0, 0}};
    waves[0].MakeEmpty();
    waves[1].Last = 7; // beyond its data
    levels.clear();
    T.TriggerHalfBtn->click();
    EXPECT_EQ(levels, (std::vector<std::pair<int32_t, int32_t>>{{1, 127}}));
}

TEST_F(TTriggerFixture, CompensationGeneratorMarksTheExternalCaptions) {
    Apply();
    EXPECT_FALSE(T.PrimarySrcEBtn->font().bold());
    // Triggering the action toggles the requested generator and checks the action; both external
    // source captions turn bold and red, while the others stay plain.
    Compensation.trigger();
    EXPECT_TRUE(R().CompensationGenerator);
    EXPECT_TRUE(Compensation.isChecked());
    for (QAbstractButton *b : {T.PrimarySrcEBtn, T.SecondarySrcEBtn}) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
    }
    EXPECT_FALSE(T.PrimarySrcABtn->font().bold());
    // Turning it off again restores the normal weight and black text.
    Compensation.trigger();
    EXPECT_FALSE(R().CompensationGenerator);
    EXPECT_FALSE(T.SecondarySrcEBtn->font().bold());
    EXPECT_EQ(T.SecondarySrcEBtn->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 0));
    // Disabled by simple, the caption keeps the style's disabled look.
    EXPECT_FALSE(T.SecondarySrcEBtn->isEnabled());
    EXPECT_EQ(T.SecondarySrcEBtn->palette().color(QPalette::Disabled, QPalette::ButtonText),
              T.SecondarySrcABtn->palette().color(QPalette::Disabled, QPalette::ButtonText));
}

TEST(TriggerPanelOnTheMainForm, ControlsSitInTheirBoxesAndTheMenuItemDrivesTheGenerator) {
    // The main form builds its own bus, settings and controller; bmInitialize and a full apply
    // bring them up as they are at start.
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    TSettingsTarn &s = form.SettingsTarn1();
    TDAO_DEMO demo;
    demo.GetCapabilities(s);
    LoadDefaultSettings(s);
    TObjMasterTarn &bus = form.ObjMasterTarn1();
    bus.Broadcast(bmInitialize, 0, nullptr);
    BroadcastSettingsApplied(bus);

    // Every control must exist by name in its box, carry a tool tip and lie inside the box.
    const struct {
        QGroupBox *Box;
        std::vector<const char *> Names;
    } boxes[] = {
        {form.GroupBox7,
         {"SpeedButton28", "SpeedButton29", "SpeedButton17", "SpeedButton16", "SpeedButton15"}},
        {form.GroupBox6,
         {"SpeedButton12",       "SpeedButton13",       "SpeedButton14",       "SpeedButton19",
          "SpeedButton20",       "SpeedButton21",       "GlyphRotateBtnTarn1", "GlyphRotateBtnTarn2",
          "GlyphRotateBtnTarn3", "GlyphRotateBtnTarn4", "GlyphRotateBtnTarn5", "GlyphRotateBtnTarn6",
          "HLEditTarn3",         "HLEditTarn4",         "HLEditTarn5",         "HLEditTarn6",
          "UpDownSpeedButton1",  "UpDownSpeedButton2",  "UpDownSpeedButton3",  "UpDownSpeedButton4",
          "UpDownSpeedButton5",  "UpDownSpeedButton6",  "UpDownSpeedButton7",  "UpDownSpeedButton8",
          "SpeedButton26",       "SpeedButton27",       "LogScrollBarTarn1",   "LogScrollBarTarn2"}},
    };
    for (const auto &b : boxes)
        for (const char *name : b.Names) {
            SCOPED_TRACE(name);
            QWidget *w = b.Box->findChild<QWidget *>(name);
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(w->toolTip().isEmpty()) << "hint of the table";
            EXPECT_TRUE(b.Box->rect().contains(w->geometry())) << "inside its box";
        }

    // Subscribed after the master timer and before the readouts.
    const int trigger = BusPlace(bus, form.TriggerWrapperTarn1());
    EXPECT_GT(trigger, BusPlace(bus, form.MasterTimerTarn1()));
    EXPECT_LT(trigger, BusPlace(bus, form.ParamWrapperTarn1()));

    // The menu item toggles the generator and bolds SpeedButton14, one of the external source
    // captions.
    form.Compensationgenerator1->trigger();
    EXPECT_TRUE(s.RequestedSettings().CompensationGenerator);
    EXPECT_TRUE(form.GroupBox6->findChild<QAbstractButton *>("SpeedButton14")->font().bold());
    // After another apply, one trigger still toggles just once, back to off.
    BroadcastSettingsApplied(bus);
    form.Compensationgenerator1->trigger();
    EXPECT_FALSE(s.RequestedSettings().CompensationGenerator) << "one toggle per click after a second apply";
    // SpeedButton28 steps the mode from Auto (0) to Normal (1).
    form.GroupBox7->findChild<QAbstractButton *>("SpeedButton28")->click();
    EXPECT_EQ(s.RequestedSettings().TriggerMode, 1);
}

} // namespace
} // namespace scope
