#include "platform/KeyEventAdapter.h"

#include "platform/KeyCodes.h"

#include <QKeyEvent>

namespace scope {

void TKeyEventAdapter::ProcessMessage(QKeyEvent &message, bool &handled) {
    // The detector ignores the repeats of a held key, yet those of a matched hot key's keys stay with it
    // as their first press did.
    if (message.type() == QEvent::KeyPress && message.isAutoRepeat()) {
        if (BelongsToHotkey(message))
            handled = true;
        return;
    }
    Detector.ProcessMessage(KeyMessageOf(message), handled);
}

bool TKeyEventAdapter::BelongsToHotkey(const QKeyEvent &press) const {
    if (IsSystemKey(press))
        return false;
    const int32_t code = KeyCodeOf(press);
    return code != 0 && Detector.MatchesWith(code);
}

} // namespace scope
