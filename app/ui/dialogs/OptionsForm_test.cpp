/*
 * Runs the options dialog without a user, through scripted callbacks. Each test sets what happens
 * while the dialog is shown, inside the hot-key dialog and in the colour picker, then calls
 * Execute on settings filled by DefaultInstrument. EditEverything changes one switch pair, two
 * colours and two hot keys, then closes with OK or Cancel, so two tests can compare stored options
 * with untouched ones. The other tests check that the controls show the options, that a cancelled
 * colour pick keeps a swatch, the sheets' tags and placement, and that every text fits at two type
 * sizes.
 */
#include "dialogs/OptionsForm.h"

#include "controls/ColorShape.h"
#include "controls/HotkeyEdit.h"
#include "controls/OptionCheckBox.h"
#include "controls/PageControl.h"
#include "controls/ShapeArrayTarn.h"
#include "dialogs/HotkeysForm.h"
#include "settings/SettingsTarn.h"
#include "testkit/ui/QtTestKit.h"
#include "testkit/ui/ScriptedColors.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace scope {

namespace {

// The dialog with its modal cycles and the colour dialog scripted.
class TScriptedOptionsForm : public TOptionsForm, public TScriptedColors {
public:
    using TOptionsForm::TOptionsForm;
    // Runs in place of the modal cycle, and its return value becomes Execute's result; every test
    // that calls Execute must set it first, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<int()> WhileShown;
    // Runs where the hot-key dialog would be shown, from Button3Click; only EditEverything sets
    // it.
    std::function<void()> InHotkeysForm;

protected:
    int ShowModal() override { return WhileShown(); }
    void ShowHotkeysForm() override { InHotkeysForm(); }
    // Answers each colour request from TScriptedColors, which records every starting colour
    // offered in Offered; with no Colors scripted, the third test expects the pick to count as
    // cancelled.
    bool PickColor(TColor &color) override { return Pick(color); }
};

// Matches an option number against the numbers TaggedControls pairs with each control. Returns
// null when no control carries that number or the control is not a TOptionCheckBox, so a test that
// dereferences the result crashes instead of failing.
TOptionCheckBox *CheckFor(TOptionsForm &form, int32_t option) {
    for (const auto &[id, control] : form.PageControl1->TaggedControls())
        if (id == option)
            return dynamic_cast<TOptionCheckBox *>(control);
    return nullptr;
}

struct TOptionsFixture : ::testing::Test {
    TSettingsTarn Settings;
    // Widgets need the application object, so it comes before the settings.
    void SetUp() override {
        TestApp();
        // The default instrument's values are what the cancel test expects back: black-and-white
        // printing on, separate hold off, screen colour 0, hold keys 29 and 57.
        DefaultInstrument(Settings);
    }
    TOptions &Options() { return *Settings.Options; }
    const TKeyList &Hold() { return static_cast<THotkeyOption *>(Options().GetOption(opHotkey_Hold))->Keys; }
    // Changes switches, colours and a hot key, then closes with the result given.
    int EditEverything(int result) {
        TScriptedOptionsForm form;
        // Handed out in call order: the first pick, Shape1's screen colour, gets 0x563412, and the
        // second, channel 0, gets 0x0000FF.
        form.Colors = {0x563412, 0x0000FF};
        form.InHotkeysForm = [&] {
            // Edits[0] is the hold key's edit; setting two keys replaces what it held.
            THotkeyEdit *hold = form.Hotkeys()->Edits[0];
            hold->SetKeyCount(2);
            hold->SetKey(0, 42);
            hold->SetKey(1, 63);
            form.Hotkeys()->ClearButtons[11]->click(); // zoom in
        };
        form.WhileShown = [&] {
            CheckFor(form, opPrintBlackWhite)->setChecked(false);
            CheckFor(form, opSeparateHold)->setChecked(true);
            form.Shape1MouseDown(*form.Shape1);
            form.ShapeArrayTarn2ShapeClick(*form.ShapeArrayTarn2, 0);
            // Reaches InHotkeysForm through ShowHotkeysForm, inside the options dialog's cycle, so
            // the hot-key edits wait for OK like everything else.
            form.Button3Click();
            return result;
        };
        return form.Execute(Settings);
    }
};

TEST_F(TOptionsFixture, OkStoresEverythingAtOnce) {
    ASSERT_EQ(EditEverything(QDialog::Accepted), QDialog::Accepted);
    EXPECT_FALSE(Options().GetBoolean(opPrintBlackWhite));
    EXPECT_TRUE(Options().GetBoolean(opSeparateHold));
    EXPECT_EQ(Options().GetColor(opColorScreen), 0x563412u);
    const TColorList channels = Options().GetColorArray(opColorChannels);
    // The entry just past the live channels (physical plus virtual) mirrors channel 0 in a lighter
    // shade. With 4 live channels, for example, entry 4 must equal Lighter(0x0000FF).
    const int32_t live = Settings.PhysicalChannelCount + Settings.VirtualChannelCount;
    ASSERT_GT(int32_t(channels.size()), live);
    EXPECT_EQ(channels[0], 0x0000FFu);
    EXPECT_EQ(channels[size_t(live)], TColorArrayOption::Lighter(0x0000FF)) << "the loaded trace's mirror";
    EXPECT_EQ(Hold(), (TKeyList{42, 63}));
    // The zoom-in keys emptied in the hot-key dialog are stored as an empty list, not dropped.
    EXPECT_TRUE(static_cast<THotkeyOption *>(Options().GetOption(opHotkey_Zoom_In))->Keys.empty());
}

TEST_F(TOptionsFixture, CancelDropsEverythingIncludingTheHotkeys) {
    // Read before the dialog runs, so the whole array, and not only channel 0, can be compared
    // after Cancel.
    const TColorList channels = Options().GetColorArray(opColorChannels);
    ASSERT_EQ(EditEverything(QDialog::Rejected), QDialog::Rejected);
    EXPECT_TRUE(Options().GetBoolean(opPrintBlackWhite));
    EXPECT_FALSE(Options().GetBoolean(opSeparateHold));
    EXPECT_EQ(Options().GetColor(opColorScreen), 0u);
    EXPECT_EQ(Options().GetColorArray(opColorChannels), channels);
    // The keys set to 42 and 63 inside the hot-key dialog never reach the options when the outer
    // dialog is cancelled.
    EXPECT_EQ(Hold(), (TKeyList{29, 57}));
}

TEST_F(TOptionsFixture, ControlsShowTheOptionsAndACancelledColourDialogChangesNothing) {
    TScriptedOptionsForm form;
    form.WhileShown = [&] {
        EXPECT_TRUE(CheckFor(form, opPrintBlackWhite)->isChecked());
        EXPECT_FALSE(CheckFor(form, opSeparateHold)->isChecked());
        EXPECT_EQ(form.Shape2->FillColor(), 0xFFFFFFu);
        EXPECT_EQ(form.ShapeArrayTarn1->ShapeCount(), 2);
        EXPECT_EQ(form.ShapeArrayTarn2->GetColor(0), 65280u);
        EXPECT_EQ(form.Hotkeys()->Edits[0]->text(), "Ctrl + Space");
        // Set directly on the swatch, so the colour dialog must be offered this value rather than
        // the option's, as Offered confirms below.
        form.Shape2->SetFillColor(0x123456);
        form.Shape1MouseDown(*form.Shape2);
        form.ShapeArrayTarn2ShapeClick(*form.ShapeArrayTarn2, 1);
        // No colours are scripted, so both picks are cancelled and neither swatch changes.
        EXPECT_EQ(form.Shape2->FillColor(), 0x123456u);
        EXPECT_EQ(form.ShapeArrayTarn2->GetColor(1), 65535u);
        return int(QDialog::Accepted);
    };
    form.Execute(Settings);
    EXPECT_EQ(form.Offered, (std::vector<TColor>{0x123456, 65535}));
    // OK stores the swatch's fill even though it was set without the colour dialog.
    EXPECT_EQ(Options().GetColor(opColorGrid), 0x123456u);
}

TEST_F(TOptionsFixture, SheetsTagsAndLayout) {
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Options");
    // The design's size at least; larger only where the texts need it.
    EXPECT_GE(form.width(), 322);
    EXPECT_GE(form.height(), 373);
    ASSERT_EQ(form.PageControl1->SheetCount(), 6);
    EXPECT_EQ(form.PageControl1->TabRows(), 2) << "every tab in view within the width";
    for (int i = 0; i < 6; ++i) {
        const QRect tab = form.PageControl1->Tab(i)->geometry();
        EXPECT_LE(tab.right(), form.PageControl1->width());
    }
    EXPECT_TRUE(form.OKButton->isDefault());
    std::vector<int32_t> ids;
    for (const auto &[id, control] : form.PageControl1->TaggedControls())
        ids.push_back(id);
    // Option numbers of the 24 bound controls, in sheet order; adding or moving a bound control
    // changes this list.
    EXPECT_EQ(ids, (std::vector<int32_t>{11, 10, 8, 9,  17, 0,  39, 1, 2,  3,  4,  12,
                                         15, 5,  6, 43, 44, 16, 40, 7, 18, 19, 20, 38}));
    // Swatch labels at 16, rows 24 apart; the swatches' column follows the widest label (SwatchLabels).
    const auto labels = form.PageControl1->Sheet(0)->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels[1]->text(), "Channel colors:");
    EXPECT_EQ(labels[1]->x(), 16);
    // Shape1 sits on the row after ShapeArrayTarn1.
    EXPECT_EQ(form.Shape1->y() - form.ShapeArrayTarn1->y(), 24);
    // A section header's bevel starts 3 points right of its label.
    auto *label = form.PageControl1->Sheet(4)->findChildren<QLabel *>().front();
    const auto bevel = form.PageControl1->Sheet(4)->findChildren<QFrame *>(Qt::FindDirectChildrenOnly);
    QFrame *line = nullptr;
    for (QFrame *f : bevel)
        if (f->frameShape() == QFrame::HLine)
            line = f;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(label->text(), "Printing");
    EXPECT_EQ(line->x(), label->x() + label->width() + 3);

    // Untagged controls, low tags and sheets of another tag are never bound.
    QWidget *extra = form.PageControl1->AddSheet("Extra");
    auto *loose = new TOptionCheckBox("x", extra);
    SetTag(loose, 1012);
    SetTag(extra, 0);
    auto *low = new TOptionCheckBox("y", form.PageControl1->Sheet(4));
    SetTag(low, 999);
    EXPECT_EQ(form.PageControl1->TaggedControls().size(), ids.size());
}

// Every text of every sheet whole: each check box, label and button at least as large as its text needs,
// inside its sheet, clear of the next line, and the tabs, sheets and buttons inside the dialog. At the
// dialog's own type and at one half as large again, to which the dialog lays itself out anew.
TEST_F(TOptionsFixture, EveryTextOfEverySheetIsWholeAtTheDialogsTypeAndHalfAsLargeAgain) {
    // At 1.5 the dialog gets a font change and must lay itself out again. The 1.0 pass keeps the
    // type the dialog set for itself.
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE("type x" + std::to_string(scale));
        TOptionsForm form;
        if (scale != 1.0) {
            QFont larger = form.font();
            larger.setPointSizeF(larger.pointSizeF() * scale);
            form.setFont(larger);
        }
        form.show();
        // Geometry is only final once the dialog is shown; 5000 ms bounds the wait.
        ASSERT_TRUE(ProcessEventsUntil([&] { return form.isVisible(); }, 5000));
        const QRect client = form.rect();
        for (QWidget *w : {static_cast<QWidget *>(form.OKButton), static_cast<QWidget *>(form.CancelButton),
                           static_cast<QWidget *>(form.PageControl1)})
            EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
        for (int i = 0; i < form.PageControl1->SheetCount(); ++i) {
            QToolButton *tab = form.PageControl1->Tab(i);
            SCOPED_TRACE(tab->text().toStdString());
            EXPECT_TRUE(form.PageControl1->rect().contains(tab->geometry()));
            EXPECT_GE(tab->height(), tab->fontMetrics().height());
            EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(tab->text()));
            // Each sheet is made current in turn, so it is visible and has its real size before
            // its controls are measured.
            form.PageControl1->SetCurrentSheet(i);
            QWidget *sheet = form.PageControl1->Sheet(i);
            ASSERT_TRUE(ProcessEventsUntil([&] { return sheet->isVisible(); }, 5000));
            EXPECT_TRUE(form.PageControl1->rect().contains(
                QRect(sheet->mapTo(form.PageControl1, QPoint()), sheet->size())));
            std::vector<QWidget *> texts;
            // Only direct children with text are checked, that is labels and buttons, check boxes
            // included; swatches and bevels are left out.
            for (QWidget *w : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w))
                    texts.push_back(w);
            ASSERT_FALSE(texts.empty());
            for (QWidget *w : texts) {
                const std::string text = qobject_cast<QLabel *>(w)
                                             ? qobject_cast<QLabel *>(w)->text().toStdString()
                                             : qobject_cast<QAbstractButton *>(w)->text().toStdString();
                EXPECT_GE(w->width(), w->sizeHint().width()) << text;
                EXPECT_GE(w->height(), w->sizeHint().height()) << text;
                EXPECT_TRUE(sheet->rect().contains(w->geometry())) << text << " runs past its sheet";
                // Every pair is tested from both sides, so each overlap is reported twice, once
                // under each text.
                for (QWidget *other : texts)
                    if (other != w)
                        EXPECT_FALSE(w->geometry().intersects(other->geometry())) << text << " overlaps";
            }
        }
    }
}

} // namespace

} // namespace scope
