/*
 * Exercises the main window in Google Test with a Qt application: its menus and group captions,
 * the area layout on resize, closing, the settings save and load dialogs, the wait notice, the
 * options and export-preset dialogs, key routing to the hot-key detector, opening the help and
 * readme, and whether the readout and trigger texts fit at the default size. Each test calls
 * TestApp() and builds a TMainForm over a TScriptedMessages, which hands out scripted answers and
 * logs every message box, so the Log doubles as the record of what the user was asked.
 * TBusRecorder watches the form's ObjMasterTarn bus broadcasts. Subclasses replace the virtual
 * hooks AskSettingsFileName and OpenWithDesktop, and TDialogs replaces the options, print and
 * preset dialogs, so that no real dialog or desktop handler runs unless a test drives one on
 * purpose.
 */
#include "MainForm.h"

#include "acquisition/DataSourceTarn.h"
#include "acquisition/MasterTimerTarn.h"
#include "bus/ComponentsTarn.h"
#include "bus/ObjMasterTarn.h"
#include "controllers/ChannelWrapperTarn.h"
#include "controllers/ExportAsImageWrapperTarn.h"
#include "controllers/ExportWrapperTarn.h"
#include "controllers/KeyboardControlWrapperTarn.h"
#include "controllers/ParamWrapperTarn.h"
#include "controllers/SaveLoadWrapperTarn.h"
#include "controllers/TimeBaseWrapperTarn.h"
#include "controllers/TriggerWrapperTarn.h"
#include "controllers/VerticalWrapperTarn.h"
#include "controls/HLEditTarn.h"
#include "controls/ModulesBoxTarn.h"
#include "controls/OptionCheckBox.h"
#include "controls/PageControl.h"
#include "controls/StatusLampTarn.h"
#include "controls/TextFit.h"
#include "device/DemoDevice.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/WaitScreen.h"
#include "platform/KeyMessageTarget.h"
#include "platform/Platform.h"
#include "screens/QVScreenTarn.h"
#include "screens/ScopeScreenTarn.h"
#include "screens/TriggerPositionScreenTarn.h"
#include "settings/ExportOptionsTarn.h"
#include "settings/SettingsTarn.h"
#include "settings/XMLSettings.h"
#include "testkit/BusRecorder.h"
#include "testkit/ScriptedMessages.h"
#include "testkit/SimulatedPellan.h"
#include "testkit/TestFolder.h"
#include "testkit/TestSettings.h"
#include "testkit/ui/QtTestKit.h"

#include <QAbstractSlider>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <array>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace scope {

namespace {

// Looks through the plain actions first and then the menus, returning a menu's menuAction so that
// a submenu can be checked like any item; if an action and a menu share a name, the action wins,
// and a name found in neither gives nullptr.
QAction *ActionNamed(TMainForm &form, const char *name) {
    for (QAction *a : form.findChildren<QAction *>())
        if (a->objectName() == name)
            return a;
    for (QMenu *m : form.findChildren<QMenu *>())
        if (m->objectName() == name)
            return m->menuAction();
    return nullptr;
}

// Each row gives an object name, the caption it must show and its shortcut text; an empty shortcut
// string means no shortcut, because an empty key sequence prints as "".
TEST(MainForm, MenusCarryTheirCaptionsAndShortcuts) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    const struct {
        const char *name, *caption, *shortcut;
    } items[] = {
        {"Files1", "&File", ""},
        {"Print1", "&Print", "Ctrl+P"},
        {"Exit1", "E&xit", ""},
        {"Edit3", "Edit", ""},
        {"Exporttoclipboard1", "Export as ASCII", ""},
        {"Manageexports1", "Manage exports", ""},
        {"Exportasimage1", "Export as image", ""},
        {"Manageexports2", "Manage exports", ""},
        {"Settings1", "&Settings", ""},
        {"Savesettings1", "Save settings", ""},
        {"Loadsettings1", "Load settings", ""},
        {"Compensationgenerator1", "Compensation generator", ""},
        {"WCDsensitivity1", "WCD Sensitivity", ""},
        {"Options1", "&Options", ""},
        {"Help1", "&Help", ""},
        {"Help2", "&Help", "F1"},
        {"Viewreadme1", "View readme", ""},
        {"About1", "About", ""},
    };
    for (const auto &i : items) {
        QAction *a = ActionNamed(form, i.name);
        // ASSERT rather than EXPECT, so a missing item ends the test before the next two lines
        // dereference a null pointer.
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text().toStdString(), i.caption) << i.name;
        EXPECT_EQ(a->shortcut().toString().toStdString(), i.shortcut) << i.name;
    }
    // Menu bar order and the WCD radio items with their tags.
    QStringList titles;
    // The menu bar's own actions are the top-level menus, listed in the order they appear on the
    // bar.
    for (QAction *a : form.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "Edit", "&Settings", "&Help"}));
    QStringList wcd;
    QList<int> tags;
    // Each sensitivity item carries its tag in data() and must be checkable; together with the
    // exclusive WCDGroup this allows only one sensitivity to be checked at a time.
    for (QAction *a : form.WCDsensitivity1->actions()) {
        wcd << a->text();
        tags << a->data().toInt();
        EXPECT_TRUE(a->isCheckable());
    }
    EXPECT_EQ(wcd, (QStringList{"Very high", "High", "Medium", "Low", "Off"}));
    EXPECT_EQ(tags, (QList<int>{8, 12, 16, 20, 255}));
    EXPECT_TRUE(form.WCDGroup->isExclusive());
    EXPECT_TRUE(form.Compensationgenerator1->isCheckable());
    EXPECT_EQ(form.minimumSize(), QSize(800, 600));
}

TEST(MainForm, AreasCarryTheirCaptions) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    const struct {
        QGroupBox *box;
        const char *caption;
    } areas[] = {
        {form.GroupBox1, "Screen"},    {form.GroupBox2, "Zoom"},      {form.GroupBox3, "Horizontal"},
        {form.GroupBox5, "Vertical"},  {form.GroupBox6, "Trigger"},   {form.GroupBox7, "Trigger mode"},
        {form.GroupBox4, "Position"},  {form.GroupBox8, "Input"},     {form.ModulesBoxTarn1, "Functions"},
        {form.GroupBox11, "Channels"}, {form.GroupBox12, "Save/load"}};
    for (const auto &a : areas)
        EXPECT_EQ(a.box->title().toStdString(), a.caption);
}

// Every display that draws records (both screens, the readouts and the trigger status shape) must
// report FramePacing; the status shape is checked for null first, since it is reached through a
// pointer.
TEST(MainForm, RecordsAreShownOnTheDisplayFrame) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    EXPECT_TRUE(form.ScopeScreenTarn1->FramePacing());
    EXPECT_TRUE(form.QVScreenTarn1->FramePacing());
    EXPECT_TRUE(form.ParamWrapperTarn1().FramePacing());
    ASSERT_NE(form.TriggerWrapperTarn1().TriggerStatusShp, nullptr);
    EXPECT_TRUE(form.TriggerWrapperTarn1().TriggerStatusShp->FramePacing());
}

// Geometry as left, top, width and height relative to the parent, so expectations can be written
// as plain sums.
struct Rect {
    int l, t, w, h;
};
Rect R(const QWidget *w) {
    return {w->x(), w->y(), w->width(), w->height()};
}

// Quick view is switched off through a reference into the settings, so the first layout of each
// size has no quick-view strip, and FormResize is called directly after resizing the client so the
// checks do not wait on a resize event.
TEST(MainForm, ResizeLaysTheAreasOut) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    bool &quickView = form.SettingsTarn1().QuickViewOn;
    quickView = false;
    for (QSize size : {QSize(1001, 733), QSize(800, 575), QSize(1600, 1000)}) {
        form.Client()->resize(size);
        form.FormResize();
        const int W = size.width(), H = size.height();
        SCOPED_TRACE(W);
        // Readout boxes split the width: for W = 1001 the right box starts at 500, the left one is
        // 498 wide, and the right one runs to 1001, so it is 501 wide.
        EXPECT_EQ(R(form.GroupBox10).l, W / 2);
        EXPECT_EQ(R(form.GroupBox9).w, W / 2 - 2);
        EXPECT_EQ(R(form.GroupBox10).l + R(form.GroupBox10).w, W);
        const Rect mod = R(form.ModulesBoxTarn1);
        EXPECT_EQ(mod.t + mod.h, H - 1);
        // The input, position and vertical boxes are right-aligned against the client edge.
        for (QWidget *b : {form.GroupBox8, form.GroupBox4, form.GroupBox5})
            EXPECT_EQ(b->x() + b->width(), W);
        // Bottom row: left to right, 1 pixel apart, bottoms one pixel above the edge, centred right of
        // the modules box.
        QWidget *row[] = {form.GroupBox12, form.GroupBox2, form.GroupBox3, form.GroupBox7, form.GroupBox6};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(row[i]->y() + row[i]->height(), H - 1);
            if (i > 0) {
                EXPECT_EQ(row[i]->x(), row[i - 1]->x() + row[i - 1]->width() + 1);
            }
        }
        // Span of the bottom row from the save/load box's left edge to the trigger box's right
        // edge.
        const int total = row[4]->x() + row[4]->width() - row[0]->x();
        // The row is centred in the space right of the modules box; for example, with W = 1001, a
        // modules width of 201 and a span of 600, the row starts at 400 + 201 - 300 = 301.
        EXPECT_EQ(row[0]->x(), (W - mod.w) / 2 + mod.w - total / 2);
        const Rect bar = R(form.ScrollBar2);
        // The time-base scroll bar runs from one pixel right of the modules box to two pixels left
        // of the vertical box, and ends one pixel above the bottom row.
        EXPECT_EQ(bar.l, mod.w + 1);
        EXPECT_EQ(bar.l + bar.w, form.GroupBox5->x() - 2);
        EXPECT_EQ(bar.t + bar.h, form.GroupBox12->y() - 1);
        // The trigger-position strip sits directly over the scroll bar with the same left edge and
        // width, separated by one pixel.
        const Rect strip = R(form.TriggerPositionScreenTarn1);
        EXPECT_EQ(strip.l, bar.l);
        EXPECT_EQ(strip.w, bar.w);
        EXPECT_EQ(strip.t + strip.h, bar.t - 1);
        const Rect scope = R(form.ScopeScreenTarn1);
        const int readoutBottom = form.GroupBox9->y() + form.GroupBox9->height();
        EXPECT_EQ(scope.l, bar.l);
        EXPECT_EQ(scope.w, bar.w);
        EXPECT_EQ(scope.t, readoutBottom + 1);
        // Without quick view, the scope screen fills everything between the readout boxes and the
        // strip, less a one-pixel gap above and a two-pixel gap below.
        EXPECT_EQ(scope.h, strip.t - readoutBottom - 2);
        EXPECT_TRUE(form.Bevel9->isHidden());
        EXPECT_EQ(form.GroupBox5->y() + form.GroupBox5->height(), bar.t + bar.h + 1);
        EXPECT_EQ(form.GroupBox4->y() + form.GroupBox4->height(), form.GroupBox5->y() - 1);

        // The quick view takes a seventh of the free height from the screen.
        quickView = true;
        form.FormResize();
        const int freeHeight = strip.t - readoutBottom - 2;
        const Rect qv = R(form.QVScreenTarn1);
        // Example: a free height of 350 gives a 50-pixel quick view, and the scope then starts at
        // readoutBottom + 57 and still ends two pixels above the strip.
        EXPECT_EQ(qv.h, freeHeight / 7);
        const Rect scopeQv = R(form.ScopeScreenTarn1);
        EXPECT_EQ(scopeQv.t, readoutBottom + qv.h + 7);
        EXPECT_EQ(scopeQv.t + scopeQv.h, strip.t - 2);
        EXPECT_FALSE(form.Bevel9->isHidden());
        // Bevel9 appears only with quick view, one pixel under the quick view, and is two pixels
        // wider than the scope screen it frames.
        EXPECT_EQ(form.Bevel9->y(), qv.t + qv.h + 1);
        EXPECT_EQ(form.Bevel9->width(), scopeQv.w + 2);
        // Restored so that the next size is first laid out without quick view, as the expectations
        // at the top of the loop assume.
        quickView = false;
    }
}

// Each case gives whether the close-without-question flag is set, the scripted answer, whether the
// window closes and how many questions get logged; with the flag set the answer is never used.
TEST(MainForm, ClosingAsksTheExitQuestionUnlessTheLinkBrokePath) {
    TestApp();
    const struct {
        bool withoutQuestion;
        TMsgButton answer;
        bool closes;
        size_t questions;
    } cases[] = {{false, mbYes, true, 1}, {false, mbNo, false, 1}, {true, mbNo, true, 0}};
    for (const auto &c : cases) {
        TScriptedMessages messages;
        messages.Answers = {c.answer};
        TMainForm form(messages);
        form.show();
        // CloseWithoutQuestion is static, so it is cleared right after the click; otherwise later
        // forms and tests would inherit it.
        TMainForm::CloseWithoutQuestion = c.withoutQuestion;
        form.Exit1Click();
        TMainForm::CloseWithoutQuestion = false;
        EXPECT_EQ(form.isVisible(), !c.closes);
        // ASSERT so that Log[0] is read only when a question was actually logged.
        ASSERT_EQ(messages.Log.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(messages.Log[0].Text, "You are about to exit. Are you sure?");
            EXPECT_EQ(messages.Log[0].Kind, TMsgKind::Warning);
            EXPECT_EQ(messages.Log[0].Buttons, unsigned(mbYes | mbNo));
        }
    }
}

// Runs the real event loop: the close is posted with a zero timer so it runs after exec starts,
// and exec returning 0 shows that closing the main form ended the loop even though another
// top-level window is still shown.
TEST(MainForm, ClosingEndsTheMessageLoopWhileOtherWindowsStayOpen) {
    TestApp();
    TScriptedMessages messages;
    messages.Answers = {mbYes};
    TMainForm form(messages);
    QWidget moduleWindow; // a module's own top-level window
    form.show();
    moduleWindow.show();
    bool ended = false;
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    // Safety net: a loop that does not end by itself is ended here and the test fails.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 from the guard makes ended false, so a hanging loop fails the test after 30
    // seconds instead of blocking.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    ended = QCoreApplication::exec() == 0;
    EXPECT_TRUE(ended);
    EXPECT_TRUE(moduleWindow.isVisible());
}

// Only the last extension of the file name is replaced or added: a dot in a folder name does not
// count, a matching extension stays, and "a.b.c" becomes "a.b.st".
TEST(MainForm, SettingsFileNamesGetTheSettingsExtension) {
    const struct {
        const char *in, *out;
    } cases[] = {{"/home/u/a.txt", "/home/u/a.st"},
                 {"/home/u/a", "/home/u/a.st"},
                 {"/home/u/a.st", "/home/u/a.st"},
                 {"/home/u.d/a", "/home/u.d/a.st"},
                 {"/home/u/a.b.c", "/home/u/a.b.st"}};
    for (const auto &c : cases)
        EXPECT_EQ(ChangeFileExt(c.in, ".st"), c.out) << c.in;
}

// The settings dialogs answered from a script, one name an opening; cancelled once it runs out.
class TFormWithChosenFile : public TMainForm {
public:
    using TMainForm::TMainForm;
    // Names returned by the overridden dialog, one per opening and in order; once the queue is
    // empty, each opening returns an empty string, which the form treats as cancelled.
    std::deque<std::string> Chosen;
    // One entry per opening, true for the save dialog, so tests can count openings and tell the
    // two dialogs apart.
    std::vector<bool> Asked;
    // Whether the settings folder was there at each opening.
    std::vector<bool> FolderThere;

protected:
    // Logs the call and checks for the relative "Settings" folder before consuming a name, so
    // cancelled openings are also recorded with the folder state at that moment.
    std::string AskSettingsFileName(bool forSaving) override {
        Asked.push_back(forSaving);
        FolderThere.push_back(std::filesystem::exists("Settings"));
        if (Chosen.empty())
            return {};
        const std::string name = Chosen.front();
        Chosen.pop_front();
        return name;
    }
};

// Saving writes under the settings extension and broadcasts nothing, while loading restores the
// saved value and runs the ten apply stages plus one ForceSettingsPush; the recorder is attached
// before any click so it sees every broadcast.
TEST(MainForm, SettingsMenuExportsAndImportsUnderTheSettingsExtension) {
    TestApp();
    TScriptedMessages messages;
    TFormWithChosenFile form(messages);
    TBusRecorder recorder;
    recorder.SetObjMaster(&form.ObjMasterTarn1());
    int forced = 0;
    form.ForceSettingsPush = [&forced] { ++forced; };
    const std::string folder = FreshTestFolder().string();

    // 0.25 is saved and then 0.75 is set before loading, so reading 0.25 afterwards proves the
    // file was actually read.
    form.SettingsTarn1().GridIntensity = 0.25;
    form.Chosen = {folder + "/mine.txt"};
    form.Savesettings1Click();
    EXPECT_TRUE(std::filesystem::exists(folder + "/mine.st"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/mine.txt"));
    EXPECT_TRUE(recorder.Pairs().empty());

    form.SettingsTarn1().GridIntensity = 0.75;
    form.Chosen = {folder + "/mine"}; // no extension: the settings extension is added
    form.Loadsettings1Click();
    EXPECT_DOUBLE_EQ(form.SettingsTarn1().GridIntensity, 0.25);
    ASSERT_EQ(recorder.Pairs().size(), 10u);
    // The last of the ten pairs is stage 9 of bmSettingsApplied, matching the stage numbering that
    // the options test checks one by one.
    EXPECT_EQ(recorder.Pairs().back(), std::make_pair(int32_t(bmSettingsApplied), int32_t(9)));
    EXPECT_EQ(forced, 1);

    form.Chosen = {}; // cancelled dialogs do nothing
    form.Savesettings1Click();
    form.Loadsettings1Click();
    EXPECT_EQ(forced, 1);
    // Save, load, save, load: four openings in all, including the two cancelled ones, which leave
    // forced at 1 and log no message.
    EXPECT_EQ(form.Asked, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(messages.Log.empty());
}

// One question, about the file written: the dialog asks nothing, and whatever extension was typed the
// question comes when the settings file exists, with No as its default. No brings the dialog back and
// leaves the file byte for byte; a folder's name is an error naming it, and the dialog comes back.
TEST(MainForm, SettingsExportAsksOnceAboutTheSettingsFileItWrites) {
    TestApp();
    const std::string folder = FreshTestFolder().string();
    const std::string before = "<SETTINGS>the user's own</SETTINGS>\r\n";
    // What lies at the settings-extension name before the save: nothing, an existing file, or a
    // folder.
    enum TThere { Nothing, File, Folder };
    struct TCase {
        std::string Typed;
        TThere There;     // what the settings file's name holds before
        bool TypedExists; // the name typed exists as a file too
        std::deque<TMsgButton> Answers;
        int Questions, Errors; // boxes shown
        bool Replaced;
        size_t Openings; // of the dialog; the last one is cancelled when nothing was written
    };
    // Openings is 2 whenever nothing gets written, because a No or the folder error brings the
    // dialog back and the now empty name queue cancels it; the upper-case ".ST" case is written to
    // the lower-case ".st" name and still asks.
    const std::vector<TCase> cases = {
        {"victim.txt", File, true, {mbNo}, 1, 0, false, 2},
        {"victim.txt", File, false, {mbNo}, 1, 0, false, 2},
        {"victim.txt", File, true, {mbYes}, 1, 0, true, 1},
        {"victim", File, false, {mbNo}, 1, 0, false, 2},
        {"victim", File, false, {mbYes}, 1, 0, true, 1},
        {"victim.st", File, false, {mbNo}, 1, 0, false, 2},
        {"victim.st", File, false, {mbYes}, 1, 0, true, 1},
        {"victim.ST", File, false, {mbNo}, 1, 0, false, 2},
        {"victim.txt", Nothing, true, {}, 0, 0, true, 1}, // only the settings file's name counts
        {"fresh", Nothing, false, {}, 0, 0, true, 1},
        {"fresh.st", Nothing, false, {}, 0, 0, true, 1},
        {"victim.txt", Folder, false, {}, 0, 1, false, 2},
        {"victim", Folder, false, {}, 0, 1, false, 2},
    };
    for (const TCase &c : cases) {
        // The trace names the typed name, the There value, whether the typed file exists and the
        // first answer, so a failure points to its row.
        SCOPED_TRACE(c.Typed + " " + std::to_string(int(c.There)) + (c.TypedExists ? " typed exists" : "") +
                     (c.Answers.empty()            ? ""
                      : c.Answers.front() == mbYes ? " Yes"
                                                   : " No"));
        const std::string written = folder + "/" + ChangeFileExt(c.Typed, ".st");
        const std::string typed = folder + "/" + c.Typed;
        // remove_all on both names, because the previous case may have left a folder or a file at
        // either of them.
        std::filesystem::remove_all(written);
        std::filesystem::remove_all(typed);
        if (c.There == File)
            ASSERT_TRUE(platform::WriteFileAtomically(written, before));
        if (c.There == Folder)
            std::filesystem::create_directory(written);
        // Skipped when the typed name already is the settings name; otherwise "typed" would
        // overwrite the prepared settings content.
        if (c.TypedExists && typed != written)
            ASSERT_TRUE(platform::WriteFileAtomically(typed, "typed"));
        TScriptedMessages messages;
        messages.Answers = c.Answers;
        TFormWithChosenFile form(messages);
        form.SettingsTarn1().GridIntensity = 0.625;
        form.Chosen = {typed};
        form.Savesettings1Click();

        EXPECT_EQ(form.Asked.size(), c.Openings);
        int questions = 0, errors = 0;
        // Sorts the logged boxes into errors and questions; every error must name the written path
        // as a folder, and every other box must be the overwrite warning.
        for (const auto &m : messages.Log) {
            if (m.Kind == TMsgKind::Error) {
                ++errors;
                EXPECT_EQ(m.Text, written + " is a folder. Please choose a file name.");
                continue;
            }
            ++questions;
            EXPECT_EQ(m.Kind, TMsgKind::Warning);
            EXPECT_EQ(m.Caption, "Warning");
            EXPECT_EQ(m.Text, "File already exists. Do you want to overwite?");
            EXPECT_EQ(m.Buttons, unsigned(mbYes | mbNo));
            // No is the default button, so pressing Return on the question keeps the existing
            // file.
            EXPECT_EQ(m.Default, mbNo) << "Return keeps the file";
        }
        EXPECT_EQ(questions, c.Questions);
        EXPECT_EQ(errors, c.Errors);
        // A folder stays a folder; a file that was replaced must parse as XML carrying 0.625 as
        // the grid intensity, and a file that was kept must match its old content byte for byte.
        if (c.There == Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(written));
        } else {
            std::string after;
            ASSERT_TRUE(platform::ReadWholeFile(written, after));
            if (c.Replaced) {
                TXMLSettings saved;
                ASSERT_TRUE(saved.LoadFromFile(written));
                EXPECT_DOUBLE_EQ(saved.ReadFloat("/visual/screen/grid/intensity", 0), 0.625);
            } else {
                EXPECT_EQ(after, before);
            }
        }
        // A typed file under another extension is never created or touched: it holds "typed"
        // exactly when the case prepared it.
        if (typed != written) {
            std::string kept;
            EXPECT_EQ(platform::ReadWholeFile(typed, kept) && kept == "typed", c.TypedExists)
                << "only the settings extension is written";
        }
    }
}

// Opening a settings dialog makes no folder: Load settings never does, and Save settings keeps a
// settings folder only when it saved in it.
TEST(MainForm, SettingsDialogsLeaveNoSettingsFolderUnlessASaveWentIntoIt) {
    // The test folder is held as the working folder for the whole test, so the relative "Settings"
    // name that the override checks refers to the folder inside it.
    TestApp();
    const std::filesystem::path folder = FreshTestFolder();
    const TWorkingFolder inside(folder);
    const std::filesystem::path settings = folder / "Settings";
    struct TCase {
        const char *Name;
        bool Saving;
        std::string Chosen; // relative to the test folder; empty: cancelled
        bool FolderAfter;
    };
    // Cases run in order on the same folder, so the last one finds the Settings folder that the
    // previous save created.
    const TCase cases[] = {
        {"load, cancelled", false, "", false},
        {"load of a file elsewhere", false, "elsewhere.st", false},
        {"save, cancelled", true, "", false},
        {"save elsewhere", true, "elsewhere", false},
        {"save in the settings folder", true, "Settings/mine", true},
        {"save with the settings folder there", true, "Settings/more", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedMessages messages;
        TFormWithChosenFile form(messages);
        if (!c.Chosen.empty())
            form.Chosen = {(folder / c.Chosen).string()};
        // Recorded before the click, because a load dialog is expected to find the settings folder
        // only if it existed already.
        const bool there = std::filesystem::exists(settings);
        if (c.Saving)
            form.Savesettings1Click();
        else
            form.Loadsettings1Click();
        ASSERT_EQ(form.FolderThere.size(), 1u);
        // The save dialog opens in the settings folder; the load dialog finds none to open in.
        EXPECT_EQ(form.FolderThere[0], c.Saving || there);
        EXPECT_EQ(std::filesystem::exists(settings), c.FolderAfter);
        if (c.Saving && !c.Chosen.empty())
            EXPECT_TRUE(std::filesystem::exists(folder / ChangeFileExt(c.Chosen, ".st")));
    }
    // After all the cases, both saves made into the settings folder are still there.
    EXPECT_TRUE(std::filesystem::exists(settings / "mine.st"));
    EXPECT_TRUE(std::filesystem::exists(settings / "more.st"));
}

// The settings menu's real file dialogs, answered as the user would: each opening types the next name and
// accepts, or cancels once the names run out. A question of the dialog's own is counted and answered No.
TEST(MainForm, SettingsFileDialogsAskNothingAndMakeNoFolder) {
    // Drives the real QFileDialog: a 1 ms timer stands in for the user and acts on whatever modal
    // widget is active when it fires.
    TestApp();
    const std::filesystem::path folder = FreshTestFolder();
    const TWorkingFolder inside(folder);
    ASSERT_TRUE(platform::WriteFileAtomically((folder / "victim.txt").string(), "typed"));
    // victim.st already exists, so saving as victim.txt targets an existing settings file and
    // triggers the program's own overwrite question.
    ASSERT_TRUE(platform::WriteFileAtomically((folder / "victim.st").string(), "kept"));
    struct TCase {
        const char *Name;
        bool Saving;
        std::deque<QString> Typed;
        size_t Openings;
    };
    const std::vector<TCase> cases = {
        {"load, cancelled", false, {}, 1},
        {"save, cancelled", true, {}, 1},
        {"save as victim.txt, No", true, {(folder / "victim.txt").c_str()}, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedMessages messages;
        // Answers the program's question with No, so the save dialog comes back once.
        messages.Answers = {mbNo};
        TMainForm form(messages);
        std::deque<QString> typed = c.Typed;
        std::vector<QString> opened;
        int dialogQuestions = 0;
        QTimer user;
        // A message box raised by the file dialog itself is counted and rejected; a visible file
        // dialog records its folder, then either cancels once the names run out or selects the
        // next name and accepts.
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                ++dialogQuestions;
                box->reject();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog->isVisible()) {
                opened.push_back(dialog->directory().absolutePath());
                if (typed.empty()) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(typed.front());
                typed.pop_front();
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        // Started before the click, because the click blocks inside the modal dialog's loop, where
        // the timer keeps firing.
        user.start(1);
        if (c.Saving)
            form.Savesettings1Click();
        else
            form.Loadsettings1Click();
        user.stop();
        // Every opening must start in the Settings folder when saving and in the test folder when
        // loading, yet no Settings folder may exist afterwards.
        EXPECT_EQ(opened.size(), c.Openings);
        EXPECT_EQ(dialogQuestions, 0) << "the file dialog asked";
        for (const QString &at : opened)
            EXPECT_EQ(at.toStdString(), (c.Saving ? folder / "Settings" : folder).string());
        // Exactly one logged box per typed name, namely the program's overwrite question.
        EXPECT_EQ(messages.Log.size(), c.Typed.size()) << "one question of the program's own";
        EXPECT_FALSE(std::filesystem::exists(folder / "Settings"));
    }
    std::string kept;
    // After the No answer, the existing settings file still holds its original content.
    EXPECT_TRUE(platform::ReadWholeFile((folder / "victim.st").string(), kept) && kept == "kept");
}

// Hiding with no notice shown does nothing; a second display replaces the first, and the QPointer
// going null shows the first notice was deleted; hiding then clears the notice.
TEST(MainForm, WaitNoticeIsReplacedAndHidden) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    form.SaveLoadWrapperTarn1WaitHide(); // nothing shown: nothing happens
    EXPECT_EQ(form.WaitForm(), nullptr);
    form.SaveLoadWrapperTarn1WaitDisplay();
    QPointer<TWaitForm> first = form.WaitForm();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Label1->text(), "Please wait ...");
    form.SaveLoadWrapperTarn1WaitDisplay();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(form.WaitForm(), nullptr);
    form.SaveLoadWrapperTarn1WaitHide();
    EXPECT_EQ(form.WaitForm(), nullptr);
}

// Counts the paints of the text of every "Please wait" notice.
class TWaitTextPaints : public QObject {
public:
    // Paints counted since the last reset; the watch wrapper resets it before each display.
    int Count = 0;
    // Counts paint events of any object whose parent is a wait form, such as its label, and
    // returns false so the painting still happens.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && qobject_cast<TWaitForm *>(watched->parent()))
            ++Count;
        return false;
    }
};

// Two channels of 8192 samples give the save, load and export real work to do after their notices
// come up.
TEST(MainForm, EveryWaitNoticeIsDrawnBeforeItsLongWorkBegins) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    form.show();
    RecordInstrument(form.SettingsTarn1());
    BroadcastSettingsApplied(form.ObjMasterTarn1());
    TAcquiredData waves(2);
    for (TWaveform &w : waves) {
        w.Data.assign(8192, 100);
        w.First = 0;
        w.Last = 8191;
    }
    form.DataSourceTarn1().SetAcquiredData(waves);
    form.ExportWrapperTarn1().RebuildMenu();

    TWaitTextPaints paints;
    // Installed on the application so it sees paint events for every object, including notice
    // windows created later.
    qApp->installEventFilter(&paints);
    // The work of a caller begins as soon as its notice has come up: what was painted by then is all the
    // user sees until the work ends.
    std::vector<std::string> paintedAtStart;
    // Wraps a display callback: the init-capture copies the old callback into show before the
    // assignment replaces it, and the caller is recorded only if a paint happened inside that
    // synchronous call.
    const auto watch = [&](std::function<void()> &display, const char *caller) {
        display = [&paints, &paintedAtStart, caller, show = display] {
            paints.Count = 0;
            show();
            if (paints.Count > 0)
                paintedAtStart.push_back(caller);
        };
    };
    TSaveLoadWrapperTarn &files = form.SaveLoadWrapperTarn1();
    // The save and the load share one OnWaitDisplay, so both record "text record".
    watch(files.OnWaitDisplay, "text record");
    watch(form.ExportWrapperTarn1().OnWaitDisplay, "text export");
    const std::string record = (FreshTestFolder() / "record.rsa").string();
    files.SaveEdit->setText(QString::fromStdString(record));
    files.SaveClick();
    files.LoadEdit->setText(QString::fromStdString(record));
    files.LoadClick();
    // The first item of the ASCII export menu starts the text export.
    form.Exporttoclipboard1->actions().front()->trigger();
    qApp->removeEventFilter(&paints);
    // Any message box counts as a failure and reports its text.
    for (const auto &m : messages.Log)
        ADD_FAILURE() << m.Text;
    EXPECT_EQ(paintedAtStart, (std::vector<std::string>{"text record", "text record", "text export"}))
        << "a save, a load and an export, each drawn before its work";
    EXPECT_EQ(form.WaitForm(), nullptr);
}

// The options dialog is replaced with a function returning accept; a declined dialog broadcasts
// nothing, and an accepted one sends bmSettingsApplied ten times with stage arguments 0 to 9 in
// order.
TEST(MainForm, AcceptedOptionsApplyTheSettingsInTenStages) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    TBusRecorder recorder;
    recorder.SetObjMaster(&form.ObjMasterTarn1());
    bool accept = false;
    TMainForm::TDialogs dialogs;
    dialogs.Options = [&accept] { return accept; };
    form.SetDialogs(dialogs);
    EXPECT_TRUE(form.Options1->isEnabled());
    form.Options1Click();
    EXPECT_TRUE(recorder.Pairs().empty());
    accept = true;
    form.Options1Click();
    ASSERT_EQ(recorder.Pairs().size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(recorder.Pairs()[i], std::make_pair(int32_t(bmSettingsApplied), int32_t(i)));
}

TEST(MainForm, TextExportItemPutsTheRecordOnTheClipboardWithTheWaitNotice) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    TSettingsTarn &s = form.SettingsTarn1();
    s.SetDefaultCapabilities();
    // A single range and a single time base keep the export's scaling fixed.
    s.Ranges = {{1.0, 0}};
    s.TimeBases = {{1e6, 1e6, 0, 0}};
    s.Options = std::make_unique<TOptions>(&s);
    TDeviceSettings &shown = s.ShownSettings();
    // A three-point memory with the ground at level 128 on both channels.
    shown.MemorySize = 3;
    shown.AfterTrigger = 3;
    shown.Range = {0, 0};
    shown.GroundPosition = {128, 128};
    TAcquiredData &waves = form.DataSourceTarn1().Waveforms();
    waves.assign(size_t(s.ChannelCount), TWaveform{});
    // Samples 0 to 2 of each channel, given as data, first and last.
    waves[0] = {{128, 160, 96}, 0, 2};
    waves[1] = {{1, 2, 3}, 0, 2};
    form.ExportWrapperTarn1().RebuildMenu();
    // The default preset: whole memory of A and B in mV, to the clipboard.
    QAction *item = form.Exporttoclipboard1->actions().front();
    ASSERT_EQ(item->text(), "Whole memory in mV");
    // Cleared first, so the text compared afterwards can only come from this trigger.
    QGuiApplication::clipboard()->clear();
    item->trigger();
    // Three CRLF-terminated lines of tab-separated values, one line per memory point.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0\t-3968.75\r\n1000\t-3937.5\r\n-1000\t-3906.25\r\n");
    EXPECT_EQ(form.WaitForm(), nullptr);
    // The export's wait notice is the form's.
    form.ExportWrapperTarn1().OnWaitDisplay();
    EXPECT_NE(form.WaitForm(), nullptr);
    form.ExportWrapperTarn1().OnWaitHide();
    EXPECT_EQ(form.WaitForm(), nullptr);
}

TEST(MainForm, PresetDialogsGetTheirOptionsAndOkRebuildsTheMenu) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    TOptions &options = *form.SettingsTarn1().Options;
    // MenuCaptions lists a menu's items, and the "|" entries stand where the separator before
    // "Manage exports" lies.
    auto captions = [](QMenu *menu) { return MenuCaptions(*menu); };
    BroadcastSettingsApplied(form.ObjMasterTarn1());
    EXPECT_EQ(captions(form.Exporttoclipboard1),
              (std::vector<std::string>{"Whole memory in mV", "|", "Manage exports"}));
    EXPECT_EQ(captions(form.Exportasimage1),
              (std::vector<std::string>{"Current screen (PNG)", "Black/white (PNG)", "|", "Manage exports"}));

    bool answer = false;
    std::vector<const void *> passed;
    TMainForm::TDialogs dialogs;
    // The fake list dialog adds an "Added" preset on every call, whatever it answers, and records
    // which option objects it was given.
    dialogs.ManageExports = [&](TExportArrayOption &list, TExportOption &buffer) {
        passed = {&list, &buffer};
        auto added = std::make_unique<TExportOption>();
        added->PresetName = "Added";
        list.Add(std::move(added));
        return answer;
    };
    // The fake image dialog deletes the first preset on every call.
    dialogs.ManageImageExports = [&](TExportAsImageArrayOption &list, TExportAsImageOption &buffer) {
        passed = {&list, &buffer};
        list.Delete(0);
        return answer;
    };
    form.SetDialogs(dialogs);
    // A false answer leaves the menu as it was.
    form.Manageexports1Click();
    // The text export dialog gets the defined-export list and the default-export buffer from the
    // settings' options.
    EXPECT_EQ(passed, (std::vector<const void *>{options.GetOption(opDefinedExport),
                                                 options.GetOption(opDefaultExport)}));
    EXPECT_EQ(captions(form.Exporttoclipboard1).size(), 3u);
    answer = true;
    form.Manageexports1Click();
    // Two "Added" entries: the declined call added one that was not shown, and the accepted call
    // added the second and rebuilt the menu.
    EXPECT_EQ(captions(form.Exporttoclipboard1),
              (std::vector<std::string>{"Whole memory in mV", "Added", "Added", "|", "Manage exports"}));
    form.Manageexports2Click();
    EXPECT_EQ(passed, (std::vector<const void *>{options.GetOption(opDefinedExportAsImage),
                                                 options.GetOption(opDefaultExportAsImage)}));
    EXPECT_EQ(captions(form.Exportasimage1),
              (std::vector<std::string>{"Black/white (PNG)", "|", "Manage exports"}));
    // After "Current screen" was deleted, the remaining item's data is 0, so data follows the
    // preset's index in the list rather than any earlier position.
    EXPECT_EQ(form.Exportasimage1->actions()[0]->data().toInt(), 0);

    // Bus places: text export after the channels, then the keyboard, then the image export, then the screens.
    auto place = [&](const TBusMember &m) { return BusPlace(form.ObjMasterTarn1(), m); };
    // Bus places set the order in which members receive broadcasts, so the exports, keyboard and
    // scope screen are checked to be adjacent in that order.
    EXPECT_LT(place(form.ChannelWrapperTarn1()), place(form.ExportWrapperTarn1()));
    EXPECT_EQ(place(form.KeyboardControlWrapperTarn1()), place(form.ExportWrapperTarn1()) + 1);
    EXPECT_EQ(place(form.ExportAsImageWrapperTarn1()), place(form.KeyboardControlWrapperTarn1()) + 1);
    EXPECT_EQ(place(*form.ScopeScreenTarn1), place(form.ExportAsImageWrapperTarn1()) + 1);
}

} // namespace

namespace {

// Logs each key as "down N" or "up N" and each reset; Handle decides both the handled flag and
// BelongsToHotkey, so one switch makes it claim or ignore keys.
struct TKeyLog : IKeyMessageTarget {
    std::vector<std::string> Seen;
    bool Handle = false;
    void ProcessMessage(QKeyEvent &message, bool &handled) override {
        Seen.push_back((message.type() == QEvent::KeyPress ? "down " : "up ") +
                       std::to_string(message.key()));
        handled = Handle;
    }
    void ResetPressedKeys() override { Seen.push_back("reset"); }
    bool BelongsToHotkey(const QKeyEvent &) const override { return Handle; }
};

TEST(MainForm, KeyMessagesReachTheHotkeyDetectorOnlyWhileTheFormIsActive) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    TKeyLog keys;
    form.SetKeyMessageTarget(&keys);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
    // Keys arrive at the window and go on to the focused control (one that does not take them, so that
    // they travel up through its parents): the detector sees each once.
    form.ScopeScreenTarn1->setFocusPolicy(Qt::StrongFocus);
    form.ScopeScreenTarn1->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier);
    // Sending to the QWindow, not the widget, delivers the key the way the window system does; 32
    // in the log is the value of Qt::Key_Space.
    QApplication::sendEvent(form.windowHandle(), &press);
    QApplication::sendEvent(form.windowHandle(), &release);
    EXPECT_EQ(keys.Seen, (std::vector<std::string>{"down 32", "up 32"}));
    keys.Seen.clear();
    // A handled key does not reach the controls.
    struct TKeySpy : QObject {
        int Keys = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            Keys += e->type() == QEvent::KeyPress;
            return false;
        }
    } spy;
    form.ScopeScreenTarn1->installEventFilter(&spy);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QApplication::sendEvent(form.windowHandle(), &again);
    // With the detector not handling the key, the focused control sees the press.
    EXPECT_EQ(spy.Keys, 1);
    keys.Handle = true;
    QKeyEvent handled(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QApplication::sendEvent(form.windowHandle(), &handled);
    // Once the detector handles the key, the count stays at 1, so the control never received it.
    EXPECT_EQ(spy.Keys, 1);
    keys.Handle = false;

    // Another window active: its keys are not the detector's business; losing the focus releases all.
    keys.Seen.clear();
    QWidget other;
    other.show();
    // Activating another window makes the form inactive: the target gets only a reset, and neither
    // the other window's key nor a key sent to the inactive form is logged.
    QApplication::setActiveWindow(&other);
    QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QApplication::sendEvent(other.windowHandle(), &elsewhere);
    QKeyEvent stray(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    QApplication::sendEvent(form.windowHandle(), &stray);
    EXPECT_EQ(keys.Seen, std::vector<std::string>{"reset"});
    // Detached before keys, declared after the form and so destroyed first, goes out of scope.
    form.SetKeyMessageTarget(nullptr);
}

// Replaces opening with the desktop handler: it records each absolute path and returns
// HandlerOpens, so tests can make the opening succeed or fail without a desktop.
class TFormOpening : public TMainForm {
public:
    using TMainForm::TMainForm;
    std::vector<std::string> Opened;
    bool HandlerOpens = true;

protected:
    bool OpenWithDesktop(const std::string &absolutePath) override {
        Opened.push_back(absolutePath);
        return HandlerOpens;
    }
};

// Help and readme paths are built from the current working folder; separately, both files must
// exist in PROGRAM_FOLDER and be larger than 1000 bytes.
TEST(MainForm, HelpAndReadmeOpenTheShippedFiles) {
    TestApp();
    TScriptedMessages messages;
    TFormOpening form(messages);
    form.Help2->trigger();
    form.Viewreadme1->trigger();
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(form.Opened,
              (std::vector<std::string>{(here / "help/help.htm").string(), (here / "readme.txt").string()}));
    EXPECT_TRUE(messages.Log.empty());
    // Both ship in the program folder with content of their own.
    for (const char *name : {"help/help.htm", "readme.txt"}) {
        const auto path = std::filesystem::path(PROGRAM_FOLDER) / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
    }
}

// The help names the WCD sensitivities as the menu shows them.
TEST(MainForm, TheHelpNamesTheWcdSensitivitiesAsTheMenuDoes) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    QStringList items;
    for (QAction *a : form.WCDsensitivity1->actions())
        items << a->text();
    ASSERT_GE(items.size(), 2);
    // Builds the list the help page must contain, with commas and a final "or"; with five items it
    // reads "Very high, High, Medium, Low or Off.".
    const QString listed = items.mid(0, items.size() - 1).join(", ") + " or " + items.back() + ".";
    std::string help;
    ASSERT_TRUE(
        platform::ReadWholeFile((std::filesystem::path(PROGRAM_FOLDER) / "help/help.htm").string(), help));
    const QString page = QString::fromStdString(help);
    const qsizetype row = page.indexOf("<td>WCD Sensitivity</td>");
    ASSERT_GE(row, 0);
    // Limits the search to the table row that starts with the WCD Sensitivity cell, up to its
    // closing </tr>.
    const QString line = page.mid(row, page.indexOf("</tr>", row) - row);
    EXPECT_TRUE(line.contains(listed)) << line.toStdString() << " does not list " << listed.toStdString();
}

// When the handler fails, each file gives one error, and the error text contains the full path
// that was attempted.
TEST(MainForm, AFileTheDesktopCannotOpenIsReportedWithItsPath) {
    TestApp();
    TScriptedMessages messages;
    TFormOpening form(messages);
    form.HandlerOpens = false;
    form.Help2->trigger();
    form.Viewreadme1->trigger();
    ASSERT_EQ(messages.Log.size(), 2u);
    EXPECT_EQ(messages.Log[0].Kind, TMsgKind::Error);
    EXPECT_NE(messages.Log[0].Text.find(form.Opened[0]), std::string::npos) << messages.Log[0].Text;
    EXPECT_NE(messages.Log[0].Text.find("help/help.htm"), std::string::npos);
    EXPECT_NE(messages.Log[1].Text.find("readme.txt"), std::string::npos) << messages.Log[1].Text;
}

} // namespace

} // namespace scope

namespace scope {

namespace {

TEST(MainForm, HotkeyOfTheWindowReachesTheBusThroughTheKeyboardController) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    // Uses the form's own hot-key detector as the key target, so keys reach the bus through the
    // keyboard controller.
    form.SetKeyMessageTarget(&form.HotkeyKeyEvents());
    form.SettingsTarn1().SetDefaultCapabilities();
    form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
    BroadcastSettingsApplied(form.ObjMasterTarn1());
    // Attached after initialization and the apply stages, so only the key-driven messages are
    // recorded.
    TBusRecorder recorder(form.ObjMasterTarn1());
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(form.windowHandle(), &e);
    };
    // Ctrl is pressed on its own first, as a real keyboard delivers it, before Space arrives with
    // the modifier.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(recorder.Messages(), (std::vector<int32_t>{bmHotkeyHold, bmRepeatStop, bmHotkeyReleased}));
    // A repeat in progress ends when the window loses the focus.
    recorder.Clear();
    // Ctrl+PageUp begins a repeat with a shift-up step; deactivating the window must stop it and
    // release the hot key.
    send(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(recorder.Messages(),
              (std::vector<int32_t>{bmRepeatStart, bmHotkeyShiftUp, bmRepeatStop, bmHotkeyReleased}));
    // The repeat countdown on the master timer is also cleared, so no further repeat steps follow.
    EXPECT_EQ(form.MasterTimerTarn1().Countdown(TMasterTimerTarn::cdRepeat), 0);
}

// Keys as the window system delivers them, offered to the menus' shortcuts first: a combination that makes
// a hot key acts as the hot key and triggers no menu item, also while it stays down and repeats; one that
// makes none keeps its shortcut.
TEST(MainForm, AHotKeyComesBeforeTheMenuShortcutOfTheSameKeys) {
    // Key codes as the hot-key option stores them, named by key.
    constexpr int32_t Ctrl = 29, Space = 57, F1 = 59, P = 25;
    const struct {
        const char *Name;
        TKeyList Hold;
        int Key;
        Qt::KeyboardModifiers Mods;
        // Holds: the combination toggles the trigger hold; Helps and Prints: the F1 or Ctrl+P
        // shortcut acts on both the press and its repeat.
        bool Holds, Helps, Prints;
    } cases[] = {
        {"F1 the hold key", {F1}, Qt::Key_F1, {}, true, false, false},
        {"Ctrl+P the hold key", {Ctrl, P}, Qt::Key_P, Qt::ControlModifier, true, false, false},
        {"P+Ctrl the hold key", {P, Ctrl}, Qt::Key_P, Qt::ControlModifier, true, false, false},
        {"F1 with the default hold key", {Ctrl, Space}, Qt::Key_F1, {}, false, true, false},
        {"Ctrl+P with the default hold key",
         {Ctrl, Space},
         Qt::Key_P,
         Qt::ControlModifier,
         false,
         false,
         true},
        {"F1 with the hold key Ctrl+F1", {Ctrl, F1}, Qt::Key_F1, {}, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh application state for every case, since each case builds its own form and key
        // setup.
        TestApp();
        TScriptedMessages messages;
        TFormOpening form(messages);
        int prints = 0;
        TMainForm::TDialogs dialogs;
        dialogs.Print = [&] { ++prints; };
        form.SetDialogs(dialogs);
        form.SetKeyMessageTarget(&form.HotkeyKeyEvents());
        TSettingsTarn &s = form.SettingsTarn1();
        s.SetDefaultCapabilities();
        form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
        // The hold keys are set before the apply stages, so the keyboard controller picks up this
        // case's combination.
        static_cast<THotkeyOption *>(s.Options->GetOption(opHotkey_Hold))->Keys = c.Hold;
        BroadcastSettingsApplied(form.ObjMasterTarn1());
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(form.isActiveWindow());
        form.ScopeScreenTarn1->setFocusPolicy(Qt::StrongFocus);
        form.ScopeScreenTarn1->setFocus();
        struct TKeySpy : QObject {
            int Key = 0, Presses = 0;
            bool eventFilter(QObject *, QEvent *e) override {
                Presses += e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Key;
                return false;
            }
        } spy;
        spy.Key = c.Key;
        form.ScopeScreenTarn1->installEventFilter(&spy);
        // The starting hold state is recorded, so a toggle is detected whichever way it goes.
        const bool held = s.TriggerHold;

        QWindow *window = form.windowHandle();
        const bool withCtrl = c.Mods.testFlag(Qt::ControlModifier);
        if (withCtrl)
            WindowSystemKey(window, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        WindowSystemKey(window, QEvent::KeyPress, c.Key, c.Mods);
        EXPECT_EQ(bool(s.TriggerHold), c.Holds ? !held : held);
        // Held down, the key repeats: the hot key keeps it, the shortcut takes each repeat.
        WindowSystemKey(window, QEvent::KeyPress, c.Key, c.Mods, true);
        WindowSystemKey(window, QEvent::KeyRelease, c.Key, c.Mods);
        if (withCtrl)
            WindowSystemKey(window, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        EXPECT_EQ(bool(s.TriggerHold), c.Holds ? !held : held) << "toggled once";
        // Help opens twice and print runs twice when the shortcut keeps the key, once for the
        // press and once for the repeat.
        EXPECT_EQ(form.Opened.size(), c.Helps ? 2u : 0u);
        EXPECT_EQ(prints, c.Prints ? 2 : 0);
        // In no case does the focused control see the key.
        EXPECT_EQ(spy.Presses, 0) << "the focused control got the key";
        EXPECT_TRUE(messages.Log.empty());
        form.SetKeyMessageTarget(nullptr);
    }
}

// The window system asks for the focused control's context menu on the Menu key before it delivers the
// key. As the hold key it opens no menu, which would take the key, and holds; otherwise the menu opens.
TEST(MainForm, TheMenuKeyAsAHotKeyOpensNoContextMenu) {
    constexpr int32_t Ctrl = 29, Space = 57, MenuKey = 256 + 93;
    for (bool hotkey : {true, false}) {
        SCOPED_TRACE(hotkey);
        TestApp();
        TScriptedMessages messages;
        TMainForm form(messages);
        form.SetKeyMessageTarget(&form.HotkeyKeyEvents());
        TSettingsTarn &s = form.SettingsTarn1();
        s.SetDefaultCapabilities();
        form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
        static_cast<THotkeyOption *>(s.Options->GetOption(opHotkey_Hold))->Keys =
            hotkey ? TKeyList{MenuKey} : TKeyList{Ctrl, Space};
        BroadcastSettingsApplied(form.ObjMasterTarn1());
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(form.isActiveWindow());
        // The first line edit in the save/load box gets focus; it is a control with a context menu
        // of its own.
        auto *edit = form.GroupBox12->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        const bool held = s.TriggerHold;

        QWindow *window = form.windowHandle();
        const QPoint at = edit->rect().center();
        // The keyboard context-menu request is sent to the window before the key itself, in the
        // order the window system uses.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, edit->mapToGlobal(at));
        QApplication::sendEvent(window, &menu);
        QWidget *popup = QApplication::activePopupWidget();
        // A popup opens only when the Menu key is not the hold key.
        EXPECT_EQ(popup != nullptr, !hotkey);
        WindowSystemKey(window, QEvent::KeyPress, Qt::Key_Menu);
        WindowSystemKey(window, QEvent::KeyRelease, Qt::Key_Menu);
        // Closed so the popup does not stay open into the next case.
        if (popup)
            popup->close();
        EXPECT_EQ(bool(s.TriggerHold), hotkey ? !held : held);
        form.SetKeyMessageTarget(nullptr);
    }
}

} // namespace

} // namespace scope

namespace scope {

namespace {

// The vertical and time-base controls in their boxes, the controllers subscribed fifth and sixth, and the
// time-base and shift hot keys of the window acting on them.
TEST(MainForm, InputAndTimeBaseControlsFillTheirBoxesAndFollowTheHotKeys) {
    TestApp();
    TScriptedMessages messages;
    TMainForm form(messages);
    form.SetKeyMessageTarget(&form.HotkeyKeyEvents());
    TSettingsTarn &s = form.SettingsTarn1();
    s.SetDefaultCapabilities();
    // The demonstration instrument's capabilities, then loading from empty XML, give the default
    // settings for that instrument.
    TDAO_DEMO().GetCapabilities(s);
    form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
    TXMLSettings empty;
    s.LoadFromXML(empty);
    BroadcastSettingsApplied(form.ObjMasterTarn1());

    const auto &handlers = form.ObjMasterTarn1().Handlers();
    ASSERT_GT(handlers.size(), 5u);
    // Handlers are listed in subscription order, so indices 4 and 5 are the fifth and sixth
    // subscribers.
    EXPECT_EQ(handlers[4].Object, static_cast<TBusMember *>(&form.VerticalWrapperTarn1()));
    EXPECT_EQ(handlers[5].Object, static_cast<TBusMember *>(&form.TimeBaseWrapperTarn1()));

    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
    const struct {
        QGroupBox *Box;
        std::vector<const char *> Names;
    } boxes[] = {
        {form.GroupBox5,
         {"ChannelButtonTarn1", "ChannelButtonTarn2", "ChannelButtonTarn3", "ChannelButtonTarn4",
          "GlyphRotateBtnTarn7", "GlyphRotateBtnTarn8", "UpDownSpeedButton9", "UpDownSpeedButton10",
          "UpDownSpeedButton11", "UpDownSpeedButton12"}},
        {form.GroupBox8,
         {"ChannelButtonTarn5", "ChannelButtonTarn6", "ChannelButtonTarn7", "ChannelButtonTarn8",
          "GlyphRotateBtnTarn9", "GlyphRotateBtnTarn10"}},
        {form.GroupBox4, {"RangeBarTarn1", "RangeBarTarn2"}},
        {form.GroupBox3, {"ScrollBar4"}},
    };
    for (const auto &b : boxes)
        for (const char *name : b.Names) {
            SCOPED_TRACE(name);
            // Only direct children of each box are accepted, and each must already carry a tooltip
            // and lie wholly inside its box.
            QWidget *w = b.Box->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(w->toolTip().isEmpty()) << "made before the hints were given";
            EXPECT_TRUE(QRect(QPoint(0, 0), b.Box->size()).contains(w->geometry()))
                << w->geometry().x() << "," << w->geometry().y();
        }
    // The second range bar fills the position box's height except for 24 pixels.
    EXPECT_EQ(form.GroupBox4->findChild<QWidget *>("RangeBarTarn2")->height(), form.GroupBox4->height() - 24);

    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(form.windowHandle(), &e);
    };
    TDeviceSettings &r = s.RequestedSettings();
    const int32_t timeBase = r.TimeBase, shift = r.Shift[0];
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Right, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_PageUp, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    // Ctrl+Right moves the requested time base up by one step, Ctrl+PageUp shifts channel A by
    // 128, and the time-base scroll bar follows the new value.
    EXPECT_EQ(r.TimeBase, timeBase + 1);
    EXPECT_EQ(r.Shift[0], shift + 128);
    EXPECT_EQ(form.GroupBox3->findChild<QScrollBar *>("ScrollBar4")->value(), timeBase + 1);

    // The WCD items the form made are the controller's.
    ActionNamed(form, "High1")->trigger();
    // Triggering "High" sets WCD to 12, the tag the menu test lists for it, and checks that item.
    EXPECT_EQ(r.WCD, 12);
    EXPECT_TRUE(ActionNamed(form, "High1")->isChecked());
}

} // namespace

} // namespace scope

namespace scope {

namespace {

// The instruments whose limits the texts come from: the demonstration instrument and each model of the
// simulated Pellan instrument, through the program's own driver.
struct TInstrument {
    std::string Name;
    TCapabilities Caps;
};
// The demonstration instrument first, then simulated models 0 to 5, seven in all; problems use
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<TInstrument> Instruments() {
    std::vector<TInstrument> all(1);
    all[0].Name = "demonstration";
    all[0].Caps.SetDefaultCapabilities();
    TDAO_DEMO().GetCapabilities(all[0].Caps);
    TSimulatedPellan sim(PROGRAM_FOLDER);
    EXPECT_EQ(sim.Error(), "");
    for (int32_t model = 0; model <= 5; ++model) {
        TInstrument i{"simulated model " + std::to_string(model), {}};
        EXPECT_TRUE(sim.Capabilities(model, i.Caps)) << i.Name;
        all.push_back(std::move(i));
    }
    return all;
}

// The main form at its default size with an instrument's capabilities, its settings applied and shown.
struct TFormAtDefaultSize {
    // Declared before Form, which is constructed with it; members initialize in declaration order.
    TScriptedMessages Messages;
    TMainForm Form{Messages};
    TSettingsTarn &S = Form.SettingsTarn1();

    // Defaults first, then only the capabilities part of the settings is overwritten, so that
    // loading empty XML afterwards yields that instrument's defaults; processEvents lets the shown
    // form lay itself out.
    explicit TFormAtDefaultSize(const TCapabilities &caps) {
        S.SetDefaultCapabilities();
        static_cast<TCapabilities &>(S) = caps;
        Form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
        TXMLSettings empty;
        S.LoadFromXML(empty);
        BroadcastSettingsApplied(Form.ObjMasterTarn1());
        Form.show();
        QApplication::processEvents();
    }
};

// Widgets of a box that overlap one another, by name.
std::vector<std::string> Overlaps(const QWidget &box) {
    std::vector<std::string> found;
    const QList<QWidget *> children = box.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < children.size(); ++i)
        for (qsizetype j = i + 1; j < children.size(); ++j)
            if (!children[i]->isHidden() && !children[j]->isHidden() &&
                children[i]->geometry().intersects(children[j]->geometry()))
                found.push_back(children[i]->objectName().toStdString() + " over " +
                                children[j]->objectName().toStdString());
    return found;
}

// The texts a control was given that it could not show whole, with the first of each control.
struct TMisfits {
    // The first text of each control that did not fit, with its pixel width and the room
    // available; emplace keeps the first one.
    std::map<std::string, std::string> First;
    // The longest text length seen per control, so a test can prove its sweep reached the wide
    // texts.
    std::map<std::string, size_t> Longest;
    void Check(const QWidget &control, const QString &text) {
        const std::string name = control.objectName().toStdString();
        // operator[] starts a new control at 0 before the maximum is taken.
        Longest[name] = std::max(Longest[name], size_t(text.size()));
        if (!ShowsWhole(control, text))
            First.emplace(name, text.toStdString() + " (" + std::to_string(TextWidth(control, text)) +
                                    " px in " + std::to_string(TextRoom(control)) + ")");
    }
    std::string Report() const {
        std::string r;
        for (const auto &[name, text] : First)
            r += name + ": " + text + "\n";
        return r;
    }
};

} // namespace

// What the readout controller writes across every range, probe, coupling, ground position, cursor span
// and both signs, in display mode 3 (both envelope values at the cursor), fits its label at the default
// window size; the labels lie inside their boxes and clear of one another.
TEST(MainFormTexts, EveryReadoutShowsWhateverItWritesAtTheDefaultSize) {
    TestApp();
    for (const TInstrument &instrument : Instruments()) {
        SCOPED_TRACE(instrument.Name);
        TFormAtDefaultSize f(instrument.Caps);
        ASSERT_EQ(f.Form.size(), QSize(800, 600));
        TSettingsTarn &s = f.S;
        TParamWrapperTarn &readouts = f.Form.ParamWrapperTarn1();
        const int32_t levels = s.LevelCount;
        // Every channel on, both cursor pairs on and display mode 3, so every readout label has
        // text to show.
        s.ChannelsOn.assign(size_t(s.ChannelCount), 1);
        s.VerCursorsOn = s.HorCursorsOn = true;
        s.DisplayMode = 3;
        s.SetVerCursorPos(0, 0);
        TDeviceSettings &shown = s.ShownSettings(), &requested = s.RequestedSettings();
        for (TDeviceSettings *d : {&shown, &requested})
            for (auto &sources : d->TriggerSourceOn)
                std::fill(sources.begin(), sources.end(), uint8_t(1));
        // Both channels get at least one valid screen column, one point per sample, so the
        // readouts have values to measure.
        for (int32_t c = 0; c < 2; ++c) {
            TChannelWave &w = f.Form.DataSourceTarn1().ScreenColumns(c);
            w.Columns.resize(size_t(std::max(s.PointsOnScreen, 1)));
            w.FirstColumn = 0;
            w.LastColumn = int32_t(w.Columns.size()) - 1;
            w.Valid = true;
            w.PointsPerSample = 1;
        }
        TMisfits misfits;
        auto checkAll = [&] {
            readouts.UpdateReadouts();
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t kind = 0; kind < TParamWrapperTarn::LabelKinds; ++kind)
                    misfits.Check(*readouts.Label(kind, c), readouts.Label(kind, c)->text());
        };
        // Fractional grounds give every place of the voltages; they lie up to half a screen off it.
        const double grounds[] = {-levels / 2 + 0.1234567, 0.1234567, levels / 2 + 0.6543219,
                                  1.5 * levels - 0.0123457};
        const int32_t bytes[] = {0, 1, 17, 100, levels / 2 - 1, levels / 2, 200, levels - 1};
        for (int32_t range = 0; range < int32_t(s.Ranges.size()); ++range)
            for (int32_t probe = 0; probe < 4; ++probe)
                for (double ground : grounds)
                    for (int32_t b : bytes) {
                        // Shown and requested settings get the same values, so whichever one a
                        // readout reads, the case is the same.
                        for (TDeviceSettings *d : {&shown, &requested}) {
                            d->Range.assign(2, range);
                            d->ProbeMode.assign(2, probe);
                            d->DCCoupling.assign(2, uint8_t(probe % 2));
                            d->GroundPosition.assign(2, ground);
                            d->TriggerLevel.assign(3, b);
                        }
                        for (int32_t c = 0; c < 2; ++c)
                            for (TColumn &col : f.Form.DataSourceTarn1().ScreenColumns(c).Columns)
                                col = {uint8_t(levels - 1 - b), uint8_t(b), uint8_t(b), 1};
                        // The whole height over the cursor span and back: the dB readout's two ends.
                        for (const auto &[h0, h1] : {std::pair{0, levels - 1}, std::pair{b, b + 1}}) {
                            s.SetHorCursorPos(0, h0);
                            s.SetHorCursorPos(1, h1);
                            checkAll();
                        }
                    }
        // A last pass with the cursors off also checks the texts shown without them.
        s.VerCursorsOn = s.HorCursorsOn = false;
        checkAll();
        EXPECT_TRUE(misfits.First.empty()) << misfits.Report();
        // Guards the sweep itself: at least one cursor readout text was as long as two negative
        // millivolt values.
        EXPECT_GE(misfits.Longest["Label27"], std::string("-798.932mV -798.932mV").size())
            << "the sweep gave the cursor readout two negative millivolt values";
        EXPECT_GE(misfits.Longest["Label28"], std::string("-48.1 dB").size());
        // Both readout boxes must lie inside the client area, with their labels inside them and
        // clear of one another.
        for (QGroupBox *box : {f.Form.GroupBox9, f.Form.GroupBox10}) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_TRUE(f.Form.Client()->rect().contains(box->geometry()));
            for (QWidget *w : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(QRect(QPoint(0, 0), box->size()).contains(w->geometry()))
                    << w->objectName().toStdString();
            EXPECT_EQ(Overlaps(*box), std::vector<std::string>{});
        }
    }
}

// What the trigger controller writes into its time and count boxes at the limits of every time base and
// memory size (the largest counts, counts with many places, a typed "1000s", hold-off Auto, the
// after-trigger box in both units) fits the box at the default window size; the boxes and the bars and
// buttons beside them lie inside the group and clear of one another.
TEST(MainFormTexts, EveryTriggerTimeAndCountBoxShowsWhateverItWritesAtTheDefaultSize) {
    TestApp();
    for (const TInstrument &instrument : Instruments()) {
        SCOPED_TRACE(instrument.Name);
        TFormAtDefaultSize f(instrument.Caps);
        TSettingsTarn &s = f.S;
        TTriggerWrapperTarn &t = f.Form.TriggerWrapperTarn1();
        TDeviceSettings &r = s.RequestedSettings();
        TMisfits misfits;
        auto checkAll = [&] {
            for (THLEditTarn *box : {t.AfterTriggerBox, t.HoldOffBox, t.PrimaryLengthBox,
                                     t.SecondaryLengthBox, t.PrimaryAmountBox, t.SecondaryAmountBox})
                misfits.Check(*box, box->text());
        };
        // Values with many digits just under a limit; for a limit of 32767 they are 32767, 32766,
        // 21845 and 4684.
        auto manyPlaces = [](int32_t most) {
            return std::vector<int32_t>{most, most - 1, most / 3 * 2 + 1, most / 7 + 3};
        };
        for (int32_t tb = 0; tb < int32_t(s.TimeBases.size()); ++tb)
            for (int32_t size : s.MemorySizes) {
                r.TimeBase = tb;
                r.MemorySize = size;
                // After-trigger mode, HF mode and the unit of the after-trigger box, in three
                // combinations that cover both units.
                for (const auto &[at, hf, unit] :
                     {std::tuple{2, 1, 0}, std::tuple{2, 1, 1}, std::tuple{1, 0, 0}})
                    for (size_t k = 0; k < 4; ++k) {
                        s.ATMode = at;
                        s.HFMode = hf;
                        s.ATValueMode = unit;
                        r.AfterTrigger = manyPlaces(s.AfterTriggerMax)[k];
                        r.HoldOff = manyPlaces(s.HoldOffMax)[k];
                        // The two lengths take the four values in opposite order, so the primary
                        // and secondary boxes never show the same value.
                        r.TriggerLength = {manyPlaces(s.LengthMax)[k], manyPlaces(s.LengthMax)[3 - k]};
                        r.TriggerCount = {manyPlaces(s.CountMax)[k], s.CountMin};
                        // Normalized before the controls are refreshed, so the boxes show the
                        // values the controller keeps, not raw ones.
                        t.NormalizeTriggerSettings();
                        t.UpdateTriggerControls();
                        checkAll();
                    }
                s.ATMode = 2;
                s.HFMode = 1;
                s.ATValueMode = 0;
                // A typed "1000s" is fed to each time box as the user would enter it, and the
                // resulting text must fit as well.
                t.AfterTriggerBoxEnter("1000s");
                t.HoldOffBoxEnter("1000s");
                t.LengthBoxEnter(0, "1000s");
                checkAll();
            }
        EXPECT_TRUE(misfits.First.empty()) << misfits.Report();
        // Guards the sweep: the after-trigger box received a text at least as long as "419.43ms".
        EXPECT_GE(misfits.Longest["AfterTriggerBox"], std::string("419.43ms").size());
        EXPECT_TRUE(f.Form.Client()->rect().contains(f.Form.GroupBox6->geometry()));
        for (QWidget *w : f.Form.GroupBox6->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(QRect(QPoint(0, 0), f.Form.GroupBox6->size()).contains(w->geometry()))
                << w->objectName().toStdString();
        EXPECT_EQ(Overlaps(*f.Form.GroupBox6), std::vector<std::string>{});
    }
}

// The texts the labels and boxes are sized by hold the widest ones users met: both values of the cursor
// readout, the largest range at the largest probe, the after-trigger and hold-off maximums.
TEST(MainFormTexts, TheSizingTextsHoldTheWidestOnesUsersMet) {
    const std::vector<TInstrument> instruments = Instruments();
    auto has = [](const std::vector<std::string> &texts, const char *text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const TCapabilities &demo = instruments[0].Caps;
    // Sizing texts of the demonstration instrument for the voltage, range, input and attenuation
    // readouts.
    EXPECT_TRUE(has(ReadoutTexts(demo, TParamWrapperTarn::rkVoltage), "-999.999mV -999.999mV"));
    EXPECT_TRUE(has(ReadoutTexts(demo, TParamWrapperTarn::rkVoltage), "N/A"));
    EXPECT_TRUE(has(ReadoutTexts(demo, TParamWrapperTarn::rkRange), "5kV/d"));
    EXPECT_TRUE(has(ReadoutTexts(demo, TParamWrapperTarn::rkInput), "AC 1:1000"));
    EXPECT_TRUE(has(ReadoutTexts(demo, TParamWrapperTarn::rkAttenuation), "-48.2 dB"));
    TSettingsTarn s;
    static_cast<TCapabilities &>(s) = demo;
    EXPECT_TRUE(has(TriggerBoxTexts(s, TTriggerBox::AfterTrigger), "419.43ms"));
    EXPECT_TRUE(has(TriggerBoxTexts(s, TTriggerBox::Count), "32767"));
    // Checked before index 3 is used; index 3 is model 2, because the demonstration instrument
    // comes first.
    ASSERT_EQ(instruments.size(), 7u);
    static_cast<TCapabilities &>(s) = instruments[3].Caps; // model 2
    EXPECT_TRUE(has(TriggerBoxTexts(s, TTriggerBox::HoldOff), "52.427ms"));
}

namespace {

// The main form as the program starts it on an instrument: its capabilities, message 1, the settings file,
// the ten stages.
struct TFormStartedWith {
    TScriptedMessages Messages;
    TMainForm Form{Messages};
    TSettingsTarn &S = Form.SettingsTarn1();

    // The start-up order: capabilities, bmInitialize, the settings file, then the ten apply
    // stages.
    TFormStartedWith(const TCapabilities &caps, const std::string &settingsFile) {
        S.SetDefaultCapabilities();
        static_cast<TCapabilities &>(S) = caps;
        Form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
        S.SettingsFileName = settingsFile;
        S.LoadSettingsFile();
        BroadcastSettingsApplied(Form.ObjMasterTarn1());
    }

    // What the cursor readouts show: the time labels and channel A's level labels.
    std::vector<std::string> CursorReadouts() {
        // Refreshes both controllers before reading, so the labels show the current positions; a
        // missing label reads "no label", so the lists can still be compared.
        TTimeBaseWrapperTarn &t = Form.TimeBaseWrapperTarn1();
        TParamWrapperTarn &p = Form.ParamWrapperTarn1();
        t.UpdateTimeBaseLabels();
        p.UpdateReadouts();
        std::vector<std::string> texts;
        for (QLabel *l :
             {t.CursorsTimeLabel, t.CursorsFreqLabel, t.RedCursorLabel,
              p.Label(TParamWrapperTarn::rkRedCursor, 0), p.Label(TParamWrapperTarn::rkCursors, 0)})
            texts.push_back(l ? l->text().toStdString() : "no label");
        return texts;
    }
};

// Cursors stored on the 500-point screen of simulated model 0, loaded for model 4 and its 400 points, at
// start-up and through the settings menu: those off the screen come onto it as the drag rules keep them, the
// others stay, and the readouts measure where the cursors now stand.
TEST(MainForm, CursorsStoredOnALargerScreenAreBroughtOntoTheInstrumentsScreen) {
    TestApp();
    TSimulatedPellan sim(PROGRAM_FOLDER);
    ASSERT_EQ(sim.Error(), "");
    TCapabilities wide, narrow;
    ASSERT_TRUE(sim.Capabilities(0, wide));
    ASSERT_TRUE(sim.Capabilities(4, narrow));
    ASSERT_EQ(wide.PointsOnScreen, 500);
    ASSERT_EQ(narrow.PointsOnScreen, 400);
    // The narrow model's top level, which must be above 30 so the stored cursor at 30 stays on
    // screen.
    const int32_t top = narrow.LevelCount - 1;
    ASSERT_GT(top, 30);
    const std::string folder = FreshTestFolder().string();
    // Saves the cursors with a bare settings object that has the wide model's capabilities.
    auto saveOnTheWideScreen = [&](const std::string &name, const std::array<int32_t, 4> &positions) {
        TSettingsTarn s;
        static_cast<TCapabilities &>(s) = wide;
        s.VerCursorsOn = s.HorCursorsOn = true;
        s.CursorPositions = positions;
        s.SettingsFileName = folder + "/" + name;
        EXPECT_TRUE(s.SaveSettingsFile());
        return s.SettingsFileName;
    };
    // Vertical cursor 1 beyond model 4's last point, horizontal cursor 0 above the top level (a hand-edited
    // file); the other two lie on both screens.
    const std::string offScreen = saveOnTheWideScreen("off.xml", {120, 450, top + 45, 30});
    // The expected positions: 450 is moved to 399, the last of 400 points, and top + 45 to top;
    // 120 and 30 stay as stored.
    const std::array<int32_t, 4> onScreen{120, 399, top, 30};
    const std::string reference = saveOnTheWideScreen("on.xml", onScreen);

    // One form starts from the off-screen file and one from the reference file, and both must end
    // up with the same positions and readouts.
    TFormStartedWith started(narrow, offScreen), expected(narrow, reference);
    EXPECT_EQ(started.S.CursorPositions, onScreen);
    EXPECT_EQ(expected.S.CursorPositions, onScreen) << "positions on the screen stay as stored";
    const std::vector<std::string> readouts = expected.CursorReadouts();
    EXPECT_EQ(started.CursorReadouts(), readouts);

    // The readouts do depend on the positions: at the stored ones they would read otherwise.
    TFormStartedWith unclamped(narrow, reference);
    // Positions set directly skip the bringing onto the screen, so different readouts show that
    // the readouts depend on the positions.
    unclamped.S.CursorPositions = {120, 450, top + 45, 30};
    EXPECT_NE(unclamped.CursorReadouts(), readouts);

    // A settings file loaded through the menu on a form already running on the instrument.
    TFormStartedWith running(narrow, reference);
    // Positions that differ from the file, so the import must visibly replace them.
    running.S.CursorPositions = {1, 2, 3, 4};
    EXPECT_TRUE(running.S.ImportSettings(offScreen));
    EXPECT_EQ(running.S.CursorPositions, onScreen);
    EXPECT_EQ(running.CursorReadouts(), readouts);
    EXPECT_TRUE(running.Messages.Log.empty());
}

// Simple off, lengths of 10us and 20us at 20us/d, six steps of the time-base bar's left arrow (both lengths
// clamped to none), the settings in use applied again, six steps back, all before the time base settles:
// whatever applies the settings, the lengths follow the times they had before the stepping, as without it.
TEST(MainForm, ApplyingTheSettingsInUseWhileSteppingTimeBasesKeepsThePulseLengthTimes) {
    TestApp();
    using TApply = std::function<void(TMainForm &)>;
    // The options dialog as the program makes it, closed with OK once shown, after the change given.
    const auto options = [](const std::function<void(TOptionsForm &)> &change) {
        return [change](TMainForm &form) {
            TMainForm::TDialogs dialogs;
            dialogs.Options = [&form, change] {
                TOptionsForm dialog(&form);
                QTimer::singleShot(0, &dialog, [&dialog, change] {
                    change(dialog);
                    dialog.OKButton->click();
                });
                return dialog.Execute(form.SettingsTarn1()) == QDialog::Accepted;
            };
            form.SetDialogs(dialogs);
            form.Options1->trigger();
        };
    };
    // Finds the checkbox tagged opSeparateHold among the page control's tagged controls and clicks
    // it.
    const auto toggleSeparateHold = [](TOptionsForm &dialog) {
        for (const auto &[id, control] : dialog.PageControl1->TaggedControls())
            if (id == opSeparateHold)
                dynamic_cast<TOptionCheckBox &>(*control).click();
    };
    const struct {
        const char *Name;
        TApply Between;
        bool SeparateHold; // what the options hold afterwards
    } cases[] = {
        {"nothing", [](TMainForm &) {}, false},
        {"options OK", options([](TOptionsForm &) {}), false},
        {"options OK with a change", options(toggleSeparateHold), true},
        {"the stages alone", [](TMainForm &form) { BroadcastSettingsApplied(form.ObjMasterTarn1()); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedMessages messages;
        TMainForm form(messages);
        TSettingsTarn &s = form.SettingsTarn1();
        TDAO_DEMO().GetCapabilities(s);
        LoadDefaultSettings(s);
        form.ObjMasterTarn1().Broadcast(bmInitialize, 0, nullptr);
        BroadcastSettingsApplied(form.ObjMasterTarn1());
        TTriggerWrapperTarn &t = form.TriggerWrapperTarn1();
        QScrollBar &bar = *form.TimeBaseWrapperTarn1().TimeBaseBar;
        QLabel &timeBase = *form.TimeBaseWrapperTarn1().TimeBaseNowLabel;
        const auto lengths = [&t] {
            return std::make_pair(t.PrimaryLengthBox->text().toStdString(),
                                  t.SecondaryLengthBox->text().toStdString());
        };

        // Turns Simple off so that both pulse length boxes take part.
        t.SimpleBtn->click();
        ASSERT_FALSE(s.SimpleTrigger);
        ASSERT_EQ(timeBase.text(), "20us/d");
        TypeAndEnter(t.PrimaryLengthBox, "10us");
        TypeAndEnter(t.SecondaryLengthBox, "20us");
        // 10us and 20us typed at 20us/d show as 9.6us and 19.2us, the values the controller keeps.
        ASSERT_EQ(lengths(), std::make_pair(std::string("9.6us"), std::string("19.2us")));
        // Six single steps down the time-base bar reach 2ms/d, where both lengths are clamped to
        // 0s.
        for (int k = 0; k < 6; ++k)
            bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
        ASSERT_EQ(timeBase.text(), "2ms/d");
        ASSERT_EQ(lengths(), std::make_pair(std::string("0s"), std::string("0s")));

        // Whatever applies the settings here must leave the lengths at 0s while the slow time base
        // is in use.
        c.Between(form);
        EXPECT_EQ(s.Options->GetBoolean(opSeparateHold), c.SeparateHold);
        EXPECT_EQ(lengths(), std::make_pair(std::string("0s"), std::string("0s")));
        for (int k = 0; k < 6; ++k)
            bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        ASSERT_EQ(timeBase.text(), "20us/d");
        // Six steps back restore 20us/d and the lengths return to their earlier times, as in the
        // case where nothing was applied.
        EXPECT_EQ(lengths(), std::make_pair(std::string("9.6us"), std::string("19.2us")));
        EXPECT_TRUE(messages.Log.empty());
    }
}

} // namespace

} // namespace scope
