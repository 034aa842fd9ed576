/*
 * Tracks which keys are held, folding right Shift and right Ctrl into the left ones unless
 * DistinguishLeftRight is set. After every accepted key down or key up, and after every reset, it
 * looks for a registered hot key whose keys are exactly the held set. A change of match is
 * reported through OnHotkeyChange with the hot key's ID. Each hot key keeps the sum of its
 * normalized codes, and the held set keeps a running sum, so most hot keys are rejected by one
 * comparison before the key-by-key check.
 */
#include "keyboard/HotkeyDetector.h"

#include <algorithm>

namespace scope {

namespace {
constexpr int32_t LeftShift = 42, RightShift = 54, LeftCtrl = 29, RightCtrl = 256 + 29;
}

// Hot keys are normalized in AddHotkey with the flag as it stood then, so they keep that form if
// the flag changes later.
int32_t THotkeyDetector::NormalizeKey(int32_t code) const {
    if (DistinguishLeftRight)
        return code;
    if (code == RightShift)
        return LeftShift;
    if (code == RightCtrl)
        return LeftCtrl;
    return code;
}

void THotkeyDetector::ProcessMessage(const TKeyMessage &message, bool &handled) {
    if (!IsActive)
        return;
    switch (message.Kind) {
    case TKeyMessage::KeyDown:
        if (message.NoVirtualKey)
            return;
        PressKey(NormalizeKey(message.Code));
        break;
    case TKeyMessage::KeyUp:
        ReleaseKey(NormalizeKey(message.Code));
        break;
    default:
        return;
    }
    // handled is written only for key down and key up messages that get this far. It is true while
    // a match stands after this message.
    CheckHotkeyChange();
    handled = Match != -1;
}

void THotkeyDetector::PressKey(int32_t code) {
    // A repeated key down for a key already held changes nothing, so Pressed never holds
    // duplicates and PressedSum counts each key once.
    if (std::find(Pressed.begin(), Pressed.end(), code) != Pressed.end())
        return;
    Pressed.push_back(code);
    PressedSum += code;
}

void THotkeyDetector::ReleaseKey(int32_t code) {
    const auto it = std::find(Pressed.begin(), Pressed.end(), code);
    // A key that is not held, for example one pressed before activation, is ignored on release.
    if (it == Pressed.end())
        return;
    PressedSum -= code;
    Pressed.erase(it);
}

void THotkeyDetector::ResetPressedKeys() {
    Pressed.clear();
    PressedSum = 0;
    CheckHotkeyChange();
}

bool THotkeyDetector::KeysMatch(const THotkey &hotkey, const TKeyList &pressed) {
    if (hotkey.Keys.size() != pressed.size())
        return false;
    for (int32_t code : pressed)
        if (std::find(hotkey.Keys.begin(), hotkey.Keys.end(), code) == hotkey.Keys.end())
            return false;
    return true;
}

int32_t THotkeyDetector::FindMatch(const TKeyList &pressed, int64_t pressedSum) const {
    // An empty held set never matches, not even a hot key with no keys.
    if (pressedSum == 0)
        return -1;
    // Example: LeftCtrl plus LeftShift sums to 71, so only hot keys summing to 71 are compared key
    // by key. Equal sizes plus membership prove the sets equal because Pressed has no duplicates.
    for (size_t i = 0; i < Hotkeys.size(); ++i)
        if (Hotkeys[i].Sum == pressedSum && KeysMatch(Hotkeys[i], pressed))
            return static_cast<int32_t>(i);
    return -1;
}

bool THotkeyDetector::MatchesWith(int32_t code) const {
    if (!IsActive)
        return false;
    // A key that is already held adds nothing, so the answer is just whether the current set
    // matches.
    const int32_t key = NormalizeKey(code);
    if (std::find(Pressed.begin(), Pressed.end(), key) != Pressed.end())
        return FindMatch() != -1;
    TKeyList pressed = Pressed;
    pressed.push_back(key);
    return FindMatch(pressed, PressedSum + key) != -1;
}

bool THotkeyDetector::UpdateMatch() {
    const int32_t found = FindMatch();
    const bool changed = found != Match;
    Match = found;
    return changed;
}

void THotkeyDetector::CheckHotkeyChange() {
    // Only a change of match is reported, and as the hot key's ID rather than its index.
    if (UpdateMatch() && OnHotkeyChange)
        OnHotkeyChange(Match == -1 ? -1 : Hotkeys[static_cast<size_t>(Match)].ID);
}

void THotkeyDetector::AddHotkey(const TKeyList &keys, int32_t ID) {
    THotkey hotkey;
    hotkey.ID = ID;
    for (int32_t code : keys) {
        hotkey.Keys.push_back(NormalizeKey(code));
        hotkey.Sum += hotkey.Keys.back();
    }
    Hotkeys.push_back(std::move(hotkey));
}

void THotkeyDetector::SetActive(bool value) {
    IsActive = value;
    // Both activation and deactivation clear the held keys, so a standing match ends and is
    // reported as -1.
    ResetPressedKeys();
}

} // namespace scope
