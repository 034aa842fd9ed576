/*
 * Tests the key code of a Qt key event. The native scan code, less 8, decides whenever the input
 * table knows it. Otherwise the event's Qt key and keypad flag decide, and both routes must give
 * the same codes. One table of every known input code, with its key code and the name KeyName
 * shows, drives three checks: each code has a name, no two inputs share a code, and an unknown
 * input yields 0 and falls back to the key. Auto-repeats, Alt chords and F10 produce no key
 * message.
 */
#include "platform/KeyCodes.h"

#include "keyboard/KeyNames.h"
#include "testkit/ui/QtTestKit.h"

#include <QKeyEvent>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace scope {

namespace {

// X11 and Wayland give the Linux input code + 8.
constexpr quint32 X11(quint32 input) {
    // X11(97) gives 105; KeyCodeOf takes 8 off again and finds 97, right Ctrl.
    return input + 8;
}

// Builds a press with no native virtual key or modifiers; KeyCodeOf reads only the scan code, the
// key and the modifiers.
int32_t CodeOf(int key, Qt::KeyboardModifiers mods, quint32 native) {
    QKeyEvent e(QEvent::KeyPress, key, mods, native, 0, 0);
    return KeyCodeOf(e);
}

// Every key with a Linux input code, the key code its key messages carry (scan code, 256 more when
// extended) and the name the hot-key fields show.
struct TInputRow {
    // The Linux input code without the +8; the tests add it through X11.
    int Input;
    int32_t Code;
    const char *Name;
};

// Inputs such as 84, 85, 89 to 95 and 101 are absent, so the tests expect them to give 0. Rows are
// looked up by value, so their order does not matter.
const TInputRow InputRows[] = {
    {1, 1, "Esc"},
    {2, 2, "1"},
    {3, 3, "2"},
    {4, 4, "3"},
    {5, 5, "4"},
    {6, 6, "5"},
    {7, 7, "6"},
    {8, 8, "7"},
    {9, 9, "8"},
    {10, 10, "9"},
    {11, 11, "0"},
    {12, 12, "-"},
    {13, 13, "="},
    {14, 14, "Backspace"},
    {15, 15, "Tab"},
    {16, 16, "Q"},
    {17, 17, "W"},
    {18, 18, "E"},
    {19, 19, "R"},
    {20, 20, "T"},
    {21, 21, "Y"},
    {22, 22, "U"},
    {23, 23, "I"},
    {24, 24, "O"},
    {25, 25, "P"},
    {26, 26, "["},
    {27, 27, "]"},
    {28, 28, "Enter"},
    {29, 29, "Ctrl"},
    {30, 30, "A"},
    {31, 31, "S"},
    {32, 32, "D"},
    {33, 33, "F"},
    {34, 34, "G"},
    {35, 35, "H"},
    {36, 36, "J"},
    {37, 37, "K"},
    {38, 38, "L"},
    {39, 39, ";"},
    {40, 40, "'"},
    {41, 41, "`"},
    {42, 42, "Shift"},
    {43, 43, "\\"},
    {44, 44, "Z"},
    {45, 45, "X"},
    {46, 46, "C"},
    {47, 47, "V"},
    {48, 48, "B"},
    {49, 49, "N"},
    {50, 50, "M"},
    {51, 51, ","},
    {52, 52, "."},
    {53, 53, "/"},
    {54, 54, "Right Shift"},
    {55, 55, "Num *"}, // keypad *: not extended
    {56, 56, "Alt"},
    {57, 57, "Space"},
    {58, 58, "Caps Lock"},
    {59, 59, "F1"},
    {60, 60, "F2"},
    {61, 61, "F3"},
    {62, 62, "F4"},
    {63, 63, "F5"},
    {64, 64, "F6"},
    {65, 65, "F7"},
    {66, 66, "F8"},
    {67, 67, "F9"},
    {68, 68, "F10"},
    {69, 256 + 69, "Num Lock"}, // Pause's scan code, extended
    {70, 70, "Scroll Lock"},
    {71, 71, "Num 7"},
    {72, 72, "Num 8"},
    {73, 73, "Num 9"},
    {74, 74, "Num -"},
    {75, 75, "Num 4"},
    {76, 76, "Num 5"},
    {77, 77, "Num 6"},
    {78, 78, "Num +"},
    {79, 79, "Num 1"},
    {80, 80, "Num 2"},
    {81, 81, "Num 3"},
    {82, 82, "Num 0"},
    {83, 83, "Num Del"},
    {86, 86, "\\"}, // the key beside left Shift on 102-key keyboards
    {87, 87, "F11"},
    {88, 88, "F12"},
    {96, 256 + 28, "Num Enter"},
    {97, 256 + 29, "Right Ctrl"},
    {98, 256 + 53, "Num /"},
    {99, 256 + 55, "Prnt Scrn"},
    {100, 256 + 56, "Right Alt"},
    {102, 256 + 71, "Home"},
    {103, 256 + 72, "Up"},
    {104, 256 + 73, "Page Up"},
    {105, 256 + 75, "Left"},
    {106, 256 + 77, "Right"},
    {107, 256 + 79, "End"},
    {108, 256 + 80, "Down"},
    {109, 256 + 81, "Page Down"},
    {110, 256 + 82, "Insert"},
    {111, 256 + 83, "Delete"},
    {119, 69, "Pause"},
    {125, 256 + 91, "Left Windows"},
    {126, 256 + 92, "Right Windows"},
    {127, 256 + 93, "Application"},
};

TEST(KeyCodes, NativeScanCodesFirstThenTheKeyAsFallback) {
    TestApp();
    struct Row {
        int Key;
        Qt::KeyboardModifiers Mods;
        quint32 Native;
        int32_t Code;
    } rows[] = {
        {Qt::Key_Control, {}, X11(29), 29},
        {Qt::Key_Control, {}, X11(97), 285}, // right Ctrl
        {Qt::Key_Up, {}, X11(103), 328},
        {Qt::Key_PageDown, {}, X11(109), 337},
        {Qt::Key_Plus, Qt::KeypadModifier, X11(78), 78},
        {Qt::Key_Space, {}, 0, 57},
        {Qt::Key_Up, {}, 0, 328},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, 78},
        {Qt::Key_Plus, {}, 0, 0}, // no code: handled as a key without one
        {Qt::Key_F5, {}, 0, 63},
    };
    // For Control with native X11(97), 105 - 8 = 97 maps to 256 + 29 = 285, right Ctrl, though the
    // key alone would give 29.
    for (const Row &r : rows) {
        QKeyEvent e(QEvent::KeyPress, r.Key, r.Mods, r.Native, 0, 0);
        EXPECT_EQ(KeyCodeOf(e), r.Code) << r.Key << " " << r.Native;
    }
    // A with Alt held is a system key, F10 is one by itself, and a repeated press is dropped. Each
    // takes KeyMessageOf's early return, so Kind stays at its default.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, {});
    // The final true marks the event as an auto-repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, {}, 0, 0, 0, QString(), true);
    EXPECT_EQ(KeyMessageOf(alt).Kind, TKeyMessage::Other);
    EXPECT_EQ(KeyMessageOf(f10).Kind, TKeyMessage::Other);
    EXPECT_EQ(KeyMessageOf(repeat).Kind, TKeyMessage::Other);
    // Plus without the keypad flag or a native code gets 0 from the fallback, so the press is kept
    // but marked NoVirtualKey.
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Plus, {});
    EXPECT_TRUE(KeyMessageOf(unknown).NoVirtualKey);
}

// The native code decides whatever key Qt reports, and each code has its name.
TEST(KeyCodes, EveryInputCodeGivesTheKeyMessagesCodeAndItsName) {
    TestApp();
    for (const TInputRow &r : InputRows) {
        SCOPED_TRACE(r.Input);
        // Key_unknown alone would give 0, so a match can only come from the native code.
        EXPECT_EQ(CodeOf(Qt::Key_unknown, {}, X11(r.Input)), r.Code);
        // Keypad A would give 30 by the fallback; the native code must still win.
        EXPECT_EQ(CodeOf(Qt::Key_A, Qt::KeypadModifier, X11(r.Input)), r.Code)
            << "the key is only a fallback";
        // The name must be the one the hot-key fields show for that code.
        EXPECT_EQ(KeyName(r.Code), r.Name);
    }
}

// No two keys share a code: a hot key fires on its own key only. Input codes without a key of the key
// messages' set give none, and the event's key decides.
TEST(KeyCodes, NoTwoInputCodesShareAKeyCode) {
    TestApp();
    std::map<int32_t, int> inputOf;
    std::set<int> listed;
    for (const TInputRow &r : InputRows)
        listed.insert(r.Input);
    // Inputs 1 to 247 are natives 9 to 255, all above the 8 that KeyCodeOf requires.
    for (int input = 1; input < 248; ++input) {
        const int32_t code = CodeOf(Qt::Key_unknown, {}, X11(input));
        if (!listed.count(input)) {
            EXPECT_EQ(code, 0) << input;
            // F5 gives 63 only through the fallback, so an unlisted native must not block the
            // event's key.
            EXPECT_EQ(CodeOf(Qt::Key_F5, {}, X11(input)), 63) << input;
            continue;
        }
        // emplace keeps the first input for a code. A false added marks a clash, and at->second
        // names the earlier input.
        const auto [at, added] = inputOf.emplace(code, input);
        EXPECT_TRUE(added) << "inputs " << at->second << " and " << input << " both give " << code;
    }
    // With no clash, each row added one code, so the map holds exactly one entry per row.
    EXPECT_EQ(inputOf.size(), std::size(InputRows));
    // Scan code 69 belongs to Pause (input 119) and 256 + 69 to Num Lock (input 69). This is the
    // one pair that only the extended flag tells apart.
    EXPECT_EQ(inputOf.at(69), 119) << "Pause";
    EXPECT_EQ(inputOf.at(256 + 69), 69) << "Num Lock";
}

// Where the event carries no native code (offscreen), its key and keypad flag give the same codes as the
// native codes of the same keys.
TEST(KeyCodes, WithoutANativeCodeTheKeyGivesTheSameCode) {
    TestApp();
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct TKeyRow {
        int Key;
        Qt::KeyboardModifiers Mods;
        int32_t Code;
    } rows[] = {
        {Qt::Key_Escape, {}, 1},
        {Qt::Key_1, {}, 2},
        {Qt::Key_9, {}, 10},
        {Qt::Key_0, {}, 11},
        {Qt::Key_Minus, {}, 12},
        {Qt::Key_Equal, {}, 13},
        {Qt::Key_Backspace, {}, 14},
        {Qt::Key_Tab, {}, 15},
        {Qt::Key_Backtab, {}, 15},
        {Qt::Key_Q, {}, 16},
        {Qt::Key_P, {}, 25},
        {Qt::Key_BracketLeft, {}, 26},
        {Qt::Key_BracketRight, {}, 27},
        {Qt::Key_Return, {}, 28},
        {Qt::Key_Control, {}, 29},
        {Qt::Key_A, {}, 30},
        {Qt::Key_L, {}, 38},
        {Qt::Key_Semicolon, {}, 39},
        {Qt::Key_Apostrophe, {}, 40},
        {Qt::Key_QuoteLeft, {}, 41},
        {Qt::Key_Shift, {}, 42},
        {Qt::Key_Backslash, {}, 43},
        {Qt::Key_Z, {}, 44},
        {Qt::Key_M, {}, 50},
        {Qt::Key_Comma, {}, 51},
        {Qt::Key_Period, {}, 52},
        {Qt::Key_Slash, {}, 53},
        {Qt::Key_Alt, {}, 56},
        {Qt::Key_Space, {}, 57},
        {Qt::Key_CapsLock, {}, 58},
        {Qt::Key_F1, {}, 59},
        {Qt::Key_F5, {}, 63},
        {Qt::Key_F10, {}, 68},
        {Qt::Key_F11, {}, 87},
        {Qt::Key_F12, {}, 88},
        {Qt::Key_NumLock, {}, 256 + 69},
        {Qt::Key_Pause, {}, 69},
        {Qt::Key_ScrollLock, {}, 70},
        {Qt::Key_Print, {}, 256 + 55},
        {Qt::Key_SysReq, {}, 256 + 55},
        {Qt::Key_AltGr, {}, 256 + 56},
        {Qt::Key_Enter, {}, 256 + 28},
        {Qt::Key_Home, {}, 256 + 71},
        {Qt::Key_Up, {}, 256 + 72},
        {Qt::Key_PageUp, {}, 256 + 73},
        {Qt::Key_Left, {}, 256 + 75},
        {Qt::Key_Right, {}, 256 + 77},
        {Qt::Key_End, {}, 256 + 79},
        {Qt::Key_Down, {}, 256 + 80},
        {Qt::Key_PageDown, {}, 256 + 81},
        {Qt::Key_Insert, {}, 256 + 82},
        {Qt::Key_Delete, {}, 256 + 83},
        {Qt::Key_Meta, {}, 256 + 91},
        {Qt::Key_Super_L, {}, 256 + 91},
        {Qt::Key_Super_R, {}, 256 + 92},
        {Qt::Key_Menu, {}, 256 + 93},
        // The keypad: Enter and / extended, the rest not, with Num Lock on or off.
        {Qt::Key_Enter, keypad, 256 + 28},
        {Qt::Key_Slash, keypad, 256 + 53},
        {Qt::Key_Asterisk, keypad, 55},
        {Qt::Key_Minus, keypad, 74},
        {Qt::Key_Plus, keypad, 78},
        {Qt::Key_7, keypad, 71},
        {Qt::Key_Home, keypad, 71},
        {Qt::Key_8, keypad, 72},
        {Qt::Key_Up, keypad, 72},
        {Qt::Key_9, keypad, 73},
        {Qt::Key_PageUp, keypad, 73},
        {Qt::Key_4, keypad, 75},
        {Qt::Key_Left, keypad, 75},
        {Qt::Key_5, keypad, 76},
        {Qt::Key_Clear, keypad, 76},
        {Qt::Key_6, keypad, 77},
        {Qt::Key_Right, keypad, 77},
        {Qt::Key_1, keypad, 79},
        {Qt::Key_End, keypad, 79},
        {Qt::Key_2, keypad, 80},
        {Qt::Key_Down, keypad, 80},
        {Qt::Key_3, keypad, 81},
        {Qt::Key_PageDown, keypad, 81},
        {Qt::Key_0, keypad, 82},
        {Qt::Key_Insert, keypad, 82},
        {Qt::Key_Period, keypad, 83},
        {Qt::Key_Comma, keypad, 83},
        {Qt::Key_Delete, keypad, 83},
        // No code of their own: handled as keys without one.
        {Qt::Key_Plus, {}, 0},
        {Qt::Key_Asterisk, {}, 0},
        {Qt::Key_unknown, {}, 0},
    };
    // The codes the input table gives, used below to check that every fallback code has a named
    // key.
    std::set<int32_t> named;
    for (const TInputRow &r : InputRows)
        named.insert(r.Code);
    for (const TKeyRow &r : rows) {
        // The trace names the key as a key sequence, adding "keypad" when the flag is set.
        SCOPED_TRACE(QKeySequence(r.Key).toString().toStdString() + (r.Mods ? " keypad" : ""));
        // A native code of 0 fails the native > 8 test, so only the key and keypad flag decide.
        EXPECT_EQ(CodeOf(r.Key, r.Mods, 0), r.Code);
        // A native code outside the table leaves the key to decide too.
        EXPECT_EQ(CodeOf(r.Key, r.Mods, X11(84)), r.Code);
        // Zero means no code, which no row holds; any other code must be one the native route can
        // also produce.
        if (r.Code)
            EXPECT_TRUE(named.count(r.Code)) << "a code no key of the input table has";
    }
}

} // namespace

} // namespace scope
