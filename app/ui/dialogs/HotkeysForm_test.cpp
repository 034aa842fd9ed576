/*
 * Tests the hotkey dialog with GoogleTest, driving Qt widgets through synthetic key and
 * context-menu events. Key builds each key event with a native scan code from X11 and sends it
 * straight to a widget or the window. The edit therefore sees the same press, autorepeat and
 * release sequence a keyboard would give. The tests check the layout of the seventeen
 * option-tagged rows over four sheets, and what an edit captures, shows and stores through
 * THotkeyOption. They also check which keys it leaves uncaptured. Each test calls TestApp and then
 * builds its own form.
 */
#include "dialogs/HotkeysForm.h"

#include "controls/HotkeyEdit.h"
#include "controls/PageControl.h"
#include "settings/OptionsTarn.h"
#include "testkit/ui/QtTestKit.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace scope {

namespace {

// X11 gives the Linux input code + 8.
constexpr quint32 X11(quint32 input) {
    // For example, X11(57) gives 65, the native code sent with Space below.
    return input + 8;
}

// Sends the event synchronously, so its effect can be checked on the next line. Native modifiers
// and native virtual key are 0 and the text is empty, so the edit has only the Qt key, the
// modifiers and the native scan code to work from.
void Key(QObject *to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = {}, quint32 native = 0,
         bool repeat = false) {
    QKeyEvent e(type, key, mods, native, 0, 0, QString(), repeat);
    QApplication::sendEvent(to, &e);
}

// The 17 tags run consecutively from opHotkey_Hold in the order TaggedControls returns them, so
// row i of Labels, Edits and ClearButtons belongs to option opHotkey_Hold + i.
TEST(HotkeysForm, SeventeenRowsOnFourSheetsTaggedByOption) {
    TestApp();
    THotkeysForm form;
    EXPECT_EQ(form.windowTitle(), "Configure hotkeys");
    ASSERT_EQ(form.PageControl1->SheetCount(), 4);
    const auto tagged = form.PageControl1->TaggedControls();
    ASSERT_EQ(tagged.size(), 17u);
    for (size_t i = 0; i < tagged.size(); ++i)
        EXPECT_EQ(tagged[i].first, opHotkey_Hold + int32_t(i));
    EXPECT_EQ(form.Labels[0]->text(), "Hold");
    EXPECT_EQ(form.Labels[16]->text(), "Move screen left (8 divs):");
    // Rows 21 apart on each sheet; the edit between the label and the 21 x 21 clear button.
    EXPECT_EQ(form.Edits[2]->y() - form.Edits[1]->y(), 21);
    // Edit 9 sharing edit 0's y means index 9 starts a new sheet.
    EXPECT_EQ(form.Edits[9]->y(), form.Edits[0]->y()) << "first row of its sheet";
    for (size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(form.ClearButtons[i]->size(), QSize(21, 21));
        // The edit starts 3 px right of its label's right edge and ends 2 px left of its clear
        // button.
        EXPECT_EQ(form.Edits[i]->x(), form.Labels[i]->x() + form.Labels[i]->width() + 3);
        EXPECT_EQ(form.Edits[i]->x() + form.Edits[i]->width(), form.ClearButtons[i]->x() - 2);
        EXPECT_TRUE(form.Edits[i]->isReadOnly());
    }
}

// Each sheet shows every one of its rows whole: label, edit and clear button inside the sheet, and
// the sheet itself inside the page control's frame and the dialog.
TEST(HotkeysForm, EveryRowOfEverySheetShowsWhole) {
    TestApp();
    THotkeysForm form;
    form.show();
    for (int sheetIndex = 0; sheetIndex < form.PageControl1->SheetCount(); ++sheetIndex) {
        SCOPED_TRACE(sheetIndex);
        form.PageControl1->SetCurrentSheet(sheetIndex);
        QWidget *sheet = form.PageControl1->Sheet(sheetIndex);
        const auto *frame = qobject_cast<const QFrame *>(sheet->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->contentsRect().contains(sheet->geometry())) << "the sheet inside the frame";
        // visibleRegion only reflects clipping once the form is shown. A region equal to the whole
        // rect means no parent or sibling cuts the sheet off.
        EXPECT_EQ(sheet->visibleRegion(), QRegion(sheet->rect())) << "the sheet not clipped";
        int rows = 0;
        for (size_t i = 0; i < form.Edits.size(); ++i) {
            if (form.Edits[i]->parentWidget() != sheet)
                continue;
            ++rows;
            for (QWidget *w :
                 std::initializer_list<QWidget *>{form.Labels[i], form.Edits[i], form.ClearButtons[i]}) {
                SCOPED_TRACE(form.Labels[i]->text().toStdString());
                EXPECT_TRUE(sheet->rect().contains(w->geometry())) << w->metaObject()->className();
                EXPECT_EQ(w->visibleRegion(), QRegion(w->rect())) << w->metaObject()->className();
            }
        }
        // Every sheet must hold at least one row, so an empty sheet fails here.
        EXPECT_GT(rows, 0);
    }
    EXPECT_TRUE(form.rect().contains(form.OKButton->geometry()));
    // The OK button sits wholly below the page control, not over its sheets.
    EXPECT_GE(form.OKButton->y(), form.PageControl1->y() + form.PageControl1->height());
}

TEST(HotkeysForm, EditCapturesKeysAndTheClearButtonEmptiesIt) {
    TestApp();
    THotkeysForm form;
    form.show();
    THotkeyEdit *edit = form.Edits[0];
    edit->setFocus();
    // Control goes down first, then Space. The autorepeated press and release in between must add
    // no key, which is why exactly two keys are expected.
    Key(edit, QEvent::KeyPress, Qt::Key_Control, {}, X11(97));
    Key(edit, QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, X11(57));
    Key(edit, QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, X11(57), true);
    Key(edit, QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier, X11(57), true);
    Key(edit, QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier, X11(57));
    Key(edit, QEvent::KeyRelease, Qt::Key_Control, {}, X11(97));
    EXPECT_EQ(edit->text(), "Right Ctrl + Space");
    ASSERT_EQ(edit->KeyCount(), 2);
    EXPECT_EQ(edit->Key(0), 285);
    // Alt combinations are never captured.
    Key(edit, QEvent::KeyPress, Qt::Key_Alt, {}, X11(56));
    Key(edit, QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, X11(45));
    // The Alt press leaves the earlier capture untouched.
    EXPECT_EQ(edit->text(), "Right Ctrl + Space");
    Key(edit, QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier, X11(45));
    Key(edit, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, X11(56));
    form.ClearButtons[0]->click();
    EXPECT_EQ(edit->KeyCount(), 0);
    EXPECT_EQ(edit->text(), "");
    THotkeyOption option;
    option.FromControl(*edit);
    // An edit with no keys still stores a lone separator.
    EXPECT_EQ(option.Text(), ";");
    // Num Lock and Pause share a scan code; each is captured, named and stored as itself.
    const struct {
        int Key;
        quint32 Input;
        const char *Text, *Stored;
    } keys[] = {{Qt::Key_NumLock, 69, "Num Lock", "325;"}, {Qt::Key_Pause, 119, "Pause", "69;"}};
    for (const auto &k : keys) {
        Key(edit, QEvent::KeyPress, k.Key, {}, X11(k.Input));
        Key(edit, QEvent::KeyRelease, k.Key, {}, X11(k.Input));
        EXPECT_EQ(edit->text().toStdString(), k.Text);
        option.FromControl(*edit);
        EXPECT_EQ(option.Text(), k.Stored);
        form.ClearButtons[0]->click();
    }
}

// The Menu key is captured as any other key. The window system asks for the focused control's context
// menu on that key before it delivers the key itself; a menu opened then would take the key.
TEST(HotkeysForm, TheMenuKeyIsCapturedAndOpensNoContextMenu) {
    TestApp();
    THotkeysForm form;
    form.show();
    // hasFocus is only true in the active window, so the focus assertion below needs this.
    QApplication::setActiveWindow(&form);
    THotkeyEdit *edit = form.Edits[0];
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QWindow *window = form.windowHandle();
    const QPoint at = edit->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, edit->mapToGlobal(at));
    // The keyboard context-menu request goes to the window handle, as the window system would send
    // it, before the key itself.
    QApplication::sendEvent(window, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Key(window, QEvent::KeyPress, Qt::Key_Menu, {}, X11(127));
    Key(window, QEvent::KeyRelease, Qt::Key_Menu, {}, X11(127));
    // A popup is closed if one opened, so it cannot take the following events or outlive the test.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_EQ(edit->KeyCount(), 1);
    EXPECT_EQ(edit->Key(0), 349);
    EXPECT_EQ(edit->text(), "Application");
    THotkeyOption option;
    option.FromControl(*edit);
    EXPECT_EQ(option.Text(), "349;");
    // The mouse's right button keeps the edit's menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    // A mouse request goes straight to the edit. Unlike the keyboard request, it must open a popup
    // and must leave the captured key as it was.
    QApplication::sendEvent(edit, &click);
    QWidget *popup = QApplication::activePopupWidget();
    EXPECT_NE(popup, nullptr);
    if (popup)
        popup->close();
    EXPECT_EQ(edit->Key(0), 349);
}

TEST(HotkeysForm, TabMovesTheFocusUncaptured) {
    TestApp();
    THotkeysForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Sheet 1 is made current first, which suggests edit 1 sits on it and must be visible before
    // it can take focus.
    form.PageControl1->SetCurrentSheet(1);
    THotkeyEdit *edit = form.Edits[1];
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    Key(edit, QEvent::KeyPress, Qt::Key_Tab, {}, X11(15));
    Key(edit, QEvent::KeyRelease, Qt::Key_Tab, {}, X11(15));
    // Tab moves focus away and leaves the edit with no keys and no text.
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->KeyCount(), 0);
}

TEST(HotkeysForm, EscapeClosesTheFormUncaptured) {
    TestApp();
    THotkeysForm form;
    THotkeyEdit *edit = form.Edits[0];
    // One key is preset before the form opens, so the final text shows that Escape left the
    // capture unchanged.
    edit->SetKeyCount(1);
    edit->SetKey(0, 57);
    // A zero-delay timer fires only once exec has started its event loop, so Escape reaches the
    // edit while the form is modal.
    QTimer::singleShot(0, &form, [&] {
        edit->setFocus();
        Key(edit, QEvent::KeyPress, Qt::Key_Escape, {}, X11(1));
    });
    QTimer::singleShot(30000, &form, [&] { form.done(42); }); // a safety net: fails below
    const int result = form.exec();
    // 42 comes only from the safety timer, so any other result means Escape ended the dialog.
    EXPECT_NE(result, 42);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(edit->text(), "Space");
}

} // namespace

} // namespace scope
