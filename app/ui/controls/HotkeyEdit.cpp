/*
 * Links a read-only line edit to a THotkeyCapture. The key setters and the key events all feed
 * Capture, and Refresh copies Capture's text into the field after each change. Escape and system
 * keys are ignored so that they pass on to the parent. Auto-repeats are accepted but dropped, and
 * focus loss is reported to Capture after the base class has handled it.
 */
#include "controls/HotkeyEdit.h"

#include "platform/KeyCodes.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace scope {

THotkeyEdit::THotkeyEdit(QWidget *parent) : QLineEdit(parent) {
    setReadOnly(true);
}

void THotkeyEdit::SetKeyCount(int32_t count) {
    Capture.SetKeyCount(count);
    Refresh();
}

void THotkeyEdit::SetKey(int32_t index, int32_t code) {
    Capture.SetKey(index, code);
    Refresh();
}

void THotkeyEdit::SetKeys(const TKeyList &keys) {
    // The count is set before the keys so every index written is within it, and the text is
    // refreshed once for the whole list.
    Capture.SetKeyCount(static_cast<int32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        Capture.SetKey(static_cast<int32_t>(i), keys[i]);
    Refresh();
}

void THotkeyEdit::ClearKeys() {
    Capture.ClearKeys();
    Refresh();
}

void THotkeyEdit::SetClearKeyListButton(QAbstractButton *button) {
    // The previous button's link is dropped first, so only the latest button clears the field;
    // ClearButton is a QPointer and reads null once its button is destroyed.
    QObject::disconnect(ClearConnection);
    ClearButton = button;
    if (button)
        ClearConnection = connect(button, &QAbstractButton::clicked, this, [this] { ClearKeys(); });
}

void THotkeyEdit::Refresh() {
    setText(QString::fromStdString(Capture.Text()));
}

void THotkeyEdit::keyPressEvent(QKeyEvent *event) {
    // Escape closes the dialog; system keys (Alt, F10) belong to the window system.
    if (event->key() == Qt::Key_Escape || IsSystemKey(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Accepted before this check, so a held key's repeats neither reach the parent nor are
    // recorded again.
    if (event->isAutoRepeat())
        return;
    const int32_t code = KeyCodeOf(*event);
    Capture.KeyDown(code, code == 0);
    Refresh();
}

void THotkeyEdit::keyReleaseEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || IsSystemKey(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    const int32_t code = KeyCodeOf(*event);
    // A release does not refresh the field; its text changes only on the next press or setter
    // call.
    Capture.KeyUp(code, code == 0);
}

void THotkeyEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    Capture.FocusLost();
}

void THotkeyEdit::contextMenuEvent(QContextMenuEvent *event) {
    // From the keyboard it is the Menu key, to be captured as its key press; a menu open would take it.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

} // namespace scope
