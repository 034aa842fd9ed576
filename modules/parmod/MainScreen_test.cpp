/*
 * Drives the module window through its menu actions, configuration dialogs and a test host, with
 * no user and no real acquisition. Each test gets a fresh window attached to a host whose channel
 * A holds a square wave. ExecDialog is replaced so dialogs answer at once, and Acquire repeats the
 * host's show, compute, show order. The tests check the copied table, the rule that the last
 * visible row, channel or statistic stays, and that user changes reach the host's settings at once
 * while non-changes write nothing. They also cover stay-on-top around dialogs, per-channel range
 * resets and computation on a second thread.
 */
#include "ConfigureColumnsScreen.h"
#include "ConfigureRowsScreen.h"
#include "MainScreen.h"
#include "QtTestApp.h"
#include "TestHost.h"
#include "Waveforms.h"

#include <QClipboard>
#include <QListWidget>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

namespace parmod {

namespace {

// Members are destroyed in reverse order, so Form goes before Link and Host; the form keeps a
// reference to Link, which must outlive it.
class Window : public ::testing::Test {
protected:
    Window() {
        // The application object has to exist before the first widget is built.
        TestApp();
        // Attached before the form is built, so the form's first host calls already reach the test
        // host.
        Link.Attach(0, TTestHost::Callback);
        Form = std::make_unique<TMainForm>(Link);
        // Fixes the separator so expected cells such as "4.688 V" do not depend on the locale.
        Form->Params().DecimalSeparator = '.';
        // Only channel A gets samples; B stays empty, which is why its cells read N/A in the copy
        // test.
        Host.SetChannel(0, waveforms::Square(100, 50, 50, 200, 10000));
        Host.Ground = {128, 128};
        Host.SampleRate = 10;
    }

    // One acquisition as the host drives it: show (data flags), compute, show.
    void Acquire() {
        // The first show gives the computation the data flags it needs. Without it the computation
        // finds no channel with data, as the module-entry tests show for a compute before any
        // show.
        Form->UpdateChannelInfo();
        Form->CalculateParams();
        Form->UpdateChannelInfo();
    }

    // Splits text that must end in CR LF, e.g. "a\r\nb\r\n" gives {"a","b"} with start ending at
    // 6, the text's size. For "a\r\nb" start stops at 3, not 4, and the expectation fails.
    std::vector<std::string> Lines(const std::string &text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
        return lines;
    }

    TTestHost Host;
    THostLink Link;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

// The header plus every row goes to the clipboard, and only the visible statistics and channels
// become columns.
TEST_F(Window, CopyHoldsEveryRowWithItsVisibleCells) {
    Acquire();
    Form->ToggleRow(prRPM); // hidden rows are copied too
    // Max starts hidden, so toggling it adds a third column per channel after now and avg.
    Form->ToggleStat(psMax);
    Form->Copy();
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(text, Form->TableText());
    const auto lines = Lines(text);
    // One header line plus all 19 rows, including the hidden RPM row.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "\tnow (A)\tavg (A)\tmax (A)\tnow (B)\tavg (B)\tmax (B)");
    EXPECT_EQ(lines[1], "Peak-peak\t4.688 V\t4.688 V\t4.688 V\tN/A\tN/A\tN/A");
    EXPECT_EQ(lines[4], "Frequency\t100 Hz\t100 Hz\t100 Hz\tN/A\tN/A\tN/A");
    // The RPM cell has an empty unit, so only a trailing space follows the number.
    EXPECT_EQ(lines[5], "RPM\t6000 \t6000 \t6000 \tN/A\tN/A\tN/A");
    EXPECT_EQ(lines[18], "Rise time\tN/A\tN/A\tN/A\tN/A\tN/A\tN/A");
}

// A refused hide must also leave the menu item checked, both through the direct method and through
// triggering the action.
TEST_F(Window, TheLastVisibleRowChannelOrStatisticStays) {
    Form->ShowOnlyRow(prVrms);
    EXPECT_EQ(Form->Params().VisibleCount(), 1);
    // Hiding the one remaining visible row is refused.
    Form->ToggleRow(prVrms);
    EXPECT_TRUE(Form->Params().Param(prVrms).Visible);
    EXPECT_TRUE(Form->RowShowAction(prVrms)->isChecked());
    Form->RowShowAction(prVrms)->trigger(); // through the menu item itself
    EXPECT_TRUE(Form->Params().Param(prVrms).Visible);
    EXPECT_TRUE(Form->RowShowAction(prVrms)->isChecked());
    Form->ShowAllRows();
    EXPECT_EQ(Form->Params().VisibleCount(), ParamRowCount);

    // B hidden leaves A as the only visible channel, so A's menu item cannot hide it.
    Form->ToggleChannel(1);
    Form->ChannelAction(0)->trigger();
    EXPECT_TRUE(Form->Stats().ChannelVisible(0));
    EXPECT_TRUE(Form->ChannelAction(0)->isChecked());
    EXPECT_EQ(Form->Stats().VisibleChannelCount(), 1);

    Form->ShowOnlyStat(psDev);
    Form->StatAction(psDev)->trigger();
    EXPECT_TRUE(Form->Stats().StatVisible(psDev));
    EXPECT_TRUE(Form->StatAction(psDev)->isChecked());
    // Showing every statistic must not touch the channel choice made above.
    Form->ShowAllStats();
    EXPECT_EQ(Form->Stats().VisibleStatCount(), ParamStatCount);
    EXPECT_EQ(Form->Stats().VisibleChannelCount(), 1); // channels unchanged
}

// A dialog whose checks are all cleared keeps the last one; OK writes the checks, Cancel nothing.
TEST_F(Window, ConfigurationDialogs) {
    // Clears every row check and accepts; the result keeps only the last row, which the dialog
    // holds back.
    Form->ExecDialog = [](QDialog &d) {
        auto &rows = dynamic_cast<TConfigureRowsForm &>(d);
        QListWidget *list = rows.RowList();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        return int(QDialog::Accepted);
    };
    Form->ConfigureRows();
    EXPECT_EQ(Form->Params().VisibleCount(), 1);
    EXPECT_TRUE(Form->Params().Param(ParamRowCount - 1).Visible);

    // Checks only item 2 of both lists but rejects, so channels stay at the two defaults with A
    // visible.
    Form->ExecDialog = [](QDialog &d) {
        auto &columns = dynamic_cast<TConfigureColumnsForm &>(d);
        for (QListWidget *list : {columns.ChannelList(), columns.StatList()})
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(i == 2 ? Qt::Checked : Qt::Unchecked);
        return int(QDialog::Rejected);
    };
    Form->ConfigureColumns();
    EXPECT_EQ(Form->Stats().VisibleChannelCount(), 2);
    EXPECT_TRUE(Form->Stats().ChannelVisible(0));

    // Going backwards sets item 2 before items 1 and 0 are cleared, so the dialog never reaches a
    // state where its last check is held back, and only item 2 stays on.
    Form->ExecDialog = [](QDialog &d) {
        auto &columns = dynamic_cast<TConfigureColumnsForm &>(d);
        for (QListWidget *list : {columns.ChannelList(), columns.StatList()})
            for (int i = list->count() - 1; i >= 0; --i)
                list->item(i)->setCheckState(i == 2 ? Qt::Checked : Qt::Unchecked);
        return int(QDialog::Accepted);
    };
    Form->ConfigureColumns();
    EXPECT_EQ(Form->Stats().VisibleChannelCount(), 1);
    EXPECT_TRUE(Form->Stats().ChannelVisible(2));
    EXPECT_TRUE(Form->ChannelAction(2)->isChecked());
    EXPECT_FALSE(Form->ChannelAction(0)->isChecked());
    EXPECT_EQ(Form->Stats().VisibleStatCount(), 1);
    // Item 2 of the statistics list is psMin.
    EXPECT_TRUE(Form->Stats().StatVisible(psMin));
}

// Every change of the user reaches the host's settings at once, not only when the module ends: an end of
// the program that runs no module code still finds it.
TEST_F(Window, EveryChangeIsWrittenAtOnce) {
    // Prepare puts the window in a state where Key differs from Value, and Change is the single
    // user action that must write Value.
    struct Case {
        const char *What;
        std::function<void(TMainForm &)> Prepare, Change;
        const char *Key, *Value;
    };
    auto none = [](TMainForm &) {};
    // A mouse press sent straight to the table, without an event loop, on the first data row hides
    // that row.
    auto crossOfFirstRow = [](TMainForm &f) {
        TWaveParamsTablePellx &table = *f.Table();
        const QPointF at(5, table.LineHeight() + 3 + 4); // below the header line
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&table, &press);
    };
    auto rowsDialog = [](TMainForm &f) {
        f.ExecDialog = [](QDialog &d) {
            // Unchecking the fall-time row writes param_18.
            dynamic_cast<TConfigureRowsForm &>(d).RowList()->item(prFallTime)->setCheckState(Qt::Unchecked);
            return int(QDialog::Accepted);
        };
        f.ConfigureRows();
    };
    auto columnsDialog = [](TMainForm &f) {
        f.ExecDialog = [](QDialog &d) {
            dynamic_cast<TConfigureColumnsForm &>(d).ChannelList()->item(3)->setCheckState(Qt::Checked);
            return int(QDialog::Accepted);
        };
        f.ConfigureColumns();
    };
    const Case cases[] = {
        {"Row/Show item", none, [](TMainForm &f) { f.RowShowAction(prRPM)->trigger(); }, "param_4", "false"},
        {"Row/Show only", none, [](TMainForm &f) { f.ShowOnlyRow(prVrms); }, "param_0", "false"},
        {"Row/Show all", [](TMainForm &f) { f.ShowOnlyRow(prVrms); }, [](TMainForm &f) { f.ShowAllRows(); },
         "param_0", "true"},
        {"cross in the table", none, crossOfFirstRow, "param_0", "false"},
        {"rows dialog, OK", none, rowsDialog, "param_18", "false"},
        {"Column/Channel", none, [](TMainForm &f) { f.ChannelAction(2)->trigger(); }, "channel_2", "true"},
        {"Column/Show", none, [](TMainForm &f) { f.StatAction(psMax)->trigger(); }, "stat_3", "true"},
        {"Column/Show only", none, [](TMainForm &f) { f.ShowOnlyStat(psDev); }, "stat_0", "false"},
        {"Column/Show all", none, [](TMainForm &f) { f.ShowAllStats(); }, "stat_4", "true"},
        {"columns dialog, OK", none, columnsDialog, "channel_3", "true"},
        {"range source of C", none, [](TMainForm &f) { f.RangeAction(2, 1)->trigger(); }, "RangeC", "1"},
        {"range source of D", none, [](TMainForm &f) { f.RangeAction(3, 0)->trigger(); }, "RangeD", "0"},
        {"Stay on top", none, [](TMainForm &f) { f.StayOnTopAction()->trigger(); }, "stayontop", "true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Each case uses a new window. Host.Settings carries over from the previous case, so
        // SaveSettings first writes this window's own state.
        Form = std::make_unique<TMainForm>(Link);
        c.Prepare(*Form);
        Form->SaveSettings();
        // Proves the change is real; otherwise the expectation after Change would pass with
        // nothing written.
        ASSERT_NE(Host.Settings.at(c.Key), c.Value);
        c.Change(*Form);
        // Read without a further SaveSettings, so only the write caused by Change itself can make
        // this pass.
        EXPECT_EQ(Host.Settings.at(c.Key), c.Value);
        // The host holds the window's whole configuration, as the module's end would write it.
        TModuleSettings stored;
        // Loads every key back from the host and compares with the window, so all keys are
        // checked, not only the changed one.
        stored.Load(Link);
        EXPECT_TRUE(stored == Form->CurrentSettings());
    }
}

// What changes no setting writes nothing: cancelled dialogs, refused or repeated choices, the statistics,
// the clipboard and the acquisitions.
TEST_F(Window, NothingIsWrittenWithoutAChange) {
    // A alone makes the later ToggleChannel(0) a refused choice.
    Form->ToggleChannel(1); // channel A alone
    Form->SaveSettings();
    const auto stored = Host.Settings;
    // From here on only the calls caused by the steps below are counted.
    Host.Calls.clear();
    // Both dialogs change a check and then reject.
    Form->ExecDialog = [](QDialog &d) {
        if (auto *rows = dynamic_cast<TConfigureRowsForm *>(&d))
            rows->RowList()->item(0)->setCheckState(Qt::Unchecked);
        if (auto *columns = dynamic_cast<TConfigureColumnsForm *>(&d))
            columns->StatList()->item(psDev)->setCheckState(Qt::Checked);
        return int(QDialog::Rejected);
    };
    Form->ConfigureRows();
    Form->ConfigureColumns();
    Form->ToggleChannel(0);
    // C's range source is already 0, so this repeats the current choice.
    Form->RangeAction(2, 0)->trigger();
    Form->ResetParams();
    Form->Copy();
    Acquire();
    Acquire();
    Form->show();
    Form->hide();
    // No boolean or integer write may reach the host.
    EXPECT_EQ(std::count(Host.Calls.begin(), Host.Calls.end(), hcWriteBool), 0);
    EXPECT_EQ(std::count(Host.Calls.begin(), Host.Calls.end(), hcWriteInt), 0);
    EXPECT_EQ(Host.Settings, stored);
}

TEST_F(Window, StayOnTopReturnsAfterEitherDialogButton) {
    Form->show();
    Form->StayOnTopAction()->trigger();
    EXPECT_TRUE(Form->StayOnTop());
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Outlives the loop: the last dialog hook is still called after it.
    bool normalWhileOpen = false;
    for (int answer : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        normalWhileOpen = false;
        // Records whether the window had dropped its stay-on-top style while the dialog runs.
        Form->ExecDialog = [this, answer, &normalWhileOpen](QDialog &) {
            normalWhileOpen = !Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            return answer;
        };
        Form->ConfigureRows();
        EXPECT_TRUE(normalWhileOpen);
        // The style returns whether the dialog was accepted or rejected.
        EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << answer;
        // Changing window flags in Qt hides a window, so the window must be shown again after the
        // style is restored.
        EXPECT_TRUE(Form->isVisible());
        Form->ConfigureColumns();
        EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << answer;
    }
    // With stay-on-top off, a dialog must not switch the style on.
    Form->StayOnTopAction()->trigger();
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Form->ConfigureRows();
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Window, RangeSourceChangeResetsOnlyThatChannel) {
    // B, C and D copy A's samples and C and D report data, so all four channels give valid values.
    Host.Data[1] = Host.Data[2] = Host.Data[3] = Host.Data[0];
    Host.HasDataC = Host.HasDataD = true;
    for (int32_t i = 0; i < 4; ++i)
        Form->Stats().SetChannelVisible(i, true);
    Acquire();
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(Form->Params().Param(prVrms).Channel(i).Valid) << i;
    Form->RangeAction(2, 1)->trigger();
    EXPECT_EQ(Form->Computation().RangeSource(2), 1);
    EXPECT_TRUE(Form->RangeAction(2, 1)->isChecked());
    EXPECT_FALSE(Form->RangeAction(2, 0)->isChecked());
    // Every row of channel C is invalidated by the change of its range source.
    for (int32_t row = 0; row < ParamRowCount; ++row)
        EXPECT_FALSE(Form->Params().Param(row).Channel(2).Valid) << row;
    for (int32_t i : {0, 1, 3})
        EXPECT_TRUE(Form->Params().Param(prVrms).Channel(i).Valid) << i;
    // A full reset invalidates every channel.
    Form->ResetParams();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(Form->Params().Param(prVrms).Channel(i).Valid) << i;
}

// The computation in its own thread against the window's GUI-thread work: no deadlock, and every copied
// table stays whole.
TEST_F(Window, ComputationRunsBesideTheGuiThread) {
    Host.Data[1] = Host.Data[0];
    // Data flags are fetched once in the GUI thread, before the acquisition thread starts
    // computing.
    Form->UpdateChannelInfo();
    std::atomic<bool> stop{false};
    std::atomic<int> computed{0};
    // This thread only computes, as the host's acquisition thread does.
    std::thread acquisition([&] {
        while (!stop) {
            Form->CalculateParams();
            ++computed;
        }
    });
    // At least 40 GUI rounds and at least three computations, so the two threads overlap.
    for (int i = 0; i < 40 || computed < 3; ++i) {
        Form->Table()->Refresh();
        // A copied table taken during computation must still have its header and all 19 rows.
        EXPECT_EQ(Lines(Form->TableText()).size(), 20u);
        Form->SetRangeSource(2, i % 2);
        Form->ToggleStat(psMax);
        Form->ResetParams();
        // Runs any queued GUI events the steps above posted.
        QApplication::processEvents();
    }
    // The thread is stopped and joined before the fixture destroys the window it uses.
    stop = true;
    acquisition.join();
    EXPECT_GE(computed, 3);
}

} // namespace parmod
