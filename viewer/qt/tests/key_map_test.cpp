/*
 * Checks the way from a Qt key to a command in two stages. The first test feeds VirtualKeyFromQt a
 * table of keys, modifiers and scan codes and compares the virtual key codes. The second writes an
 * INI, builds an accelerator table from it and sends whole key events through KeyPressFromEvent
 * and Translate, so the key names in the INI and the codes from Qt must agree. The tests share
 * only the two modifier constants.
 */
#include <gtest/gtest.h>

#include <QtGui/QInputDevice>
#include <QtGui/QKeyEvent>

#include "platform/tests/scratch_folder.h"
#include "viewer/core/key_bindings.h"
#include "viewer/qt/key_map.h"

using namespace lumo;

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// Qt reports a keypad key and its twin on the main keyboard with the same key value, and this
// modifier tells them apart.
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

} // namespace

TEST(KeyMap, QtKeysToVirtualKeys)
{
    // A code of 0 means that the key has no virtual key. The scan code settles what the Qt key
    // leaves open: scan code 10 gives '1' whether Qt reports 1, an exclamation mark or an
    // ampersand, and scan code 21 gives 187 for both Plus and Equal. With scan code 0 a plain 5
    // still gives '5', but an exclamation mark gives 0.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        unsigned scanCode;
        int code;
    } cases[] = {
        // Keypad keys have their own codes, as the key names PLUS, MINUS, SLASH, ... mean them.
        {Qt::Key_Plus, kPad, 86, 107},
        {Qt::Key_Minus, kPad, 82, 109},
        {Qt::Key_Asterisk, kPad, 63, 106},
        {Qt::Key_Slash, kPad, 106, 111},
        {Qt::Key_Period, kPad, 91, 110},
        {Qt::Key_Comma, kPad, 129, 108},
        {Qt::Key_0, kPad, 90, 96},
        {Qt::Key_9, kPad, 81, 105},
        {Qt::Key_Enter, kPad, 104, 13},
        {Qt::Key_Home, kPad, 79, 36}, // Num Lock off: the keypad acts as the arrow block
        {Qt::Key_Left, kPad, 83, 37},
        {Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier, 86, 107},
        // ... the main keyboard's never do.
        {Qt::Key_Plus, Qt::ShiftModifier, 21, 187},
        {Qt::Key_Equal, kNone, 21, 187},
        {Qt::Key_Minus, kNone, 20, 189},
        {Qt::Key_Slash, kNone, 61, 191},
        {Qt::Key_Period, kNone, 60, 190},
        {Qt::Key_Comma, kNone, 59, 188},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 17, '8'},
        // Digits, letters and the named keys.
        {Qt::Key_1, kNone, 10, '1'},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},
        {Qt::Key_ParenRight, Qt::ShiftModifier, 19, '0'},
        {Qt::Key_Ampersand, kNone, 10, '1'}, // a layout with symbols on the unshifted row
        {Qt::Key_5, kNone, 0, '5'},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0, 0}, // no keycode known: no guess at the layout
        {Qt::Key_A, kNone, 38, 'A'},
        {Qt::Key_O, Qt::ControlModifier, 32, 'O'},
        {Qt::Key_Z, Qt::ShiftModifier, 52, 'Z'},
        {Qt::Key_Space, kNone, 65, 32},
        {Qt::Key_Escape, kNone, 9, 27},
        {Qt::Key_Return, kNone, 36, 13},
        {Qt::Key_Backspace, kNone, 22, 8},
        {Qt::Key_Tab, kNone, 23, 9},
        {Qt::Key_Backtab, Qt::ShiftModifier, 23, 9},
        {Qt::Key_PageUp, kNone, 112, 33},
        {Qt::Key_PageDown, kNone, 117, 34},
        {Qt::Key_End, kNone, 115, 35},
        {Qt::Key_Home, kNone, 110, 36},
        {Qt::Key_Up, kNone, 111, 38},
        {Qt::Key_Right, kNone, 114, 39},
        {Qt::Key_Down, kNone, 116, 40},
        {Qt::Key_Insert, kNone, 118, 45},
        {Qt::Key_Delete, kNone, 119, 46},
        {Qt::Key_F1, kNone, 67, 112},
        {Qt::Key_F12, kNone, 96, 123},
        {Qt::Key_Shift, Qt::ShiftModifier, 50, 16},
        {Qt::Key_Control, Qt::ControlModifier, 37, 17},
        {Qt::Key_Alt, Qt::AltModifier, 64, 18},
        {Qt::Key_unknown, kNone, 0, 0},
        {Qt::Key_Adiaeresis, kNone, 48, 0},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the others. The message prints the key
    // and modifiers in hexadecimal, as Qt's headers list them.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers, c.scanCode), c.code)
            << std::hex << "key 0x" << c.key << " modifiers 0x" << c.modifiers.toInt() << std::dec << " scan "
            << c.scanCode;
}

TEST(KeyMap, EventsDriveTheAcceleratorTable)
{
    ScratchFolder folder;
    // The bindings cover a keypad key, a key with Shift, a key with Control and a plain digit.
    // Keys the INI does not name can still have a default binding, as the last check shows.
    const AcceleratorTable table = BuildAccelerators(
        folder.Write("Lumo64.ini", "[KeySetting]\nZoomIn=PLUS\nZoomOut=MINUS\nPrev=SHIFT+SPACE\nOpen=CTRL+O\n"
                                   "NextInArchive=1\n"));
    // An explicit device: the default one would be created on the fly and never freed.
    const QInputDevice keyboard(QStringLiteral("test keyboard"), 1, QInputDevice::DeviceType::Keyboard);
    // Returns the command bound to the key press, or nullopt when nothing is bound to it.
    auto command = [&](int key, Qt::KeyboardModifiers modifiers, unsigned scanCode) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, QString(), false, 1,
                              &keyboard);
        const KeyPress press = KeyPressFromEvent(event);
        return table.Translate(press.virtualKey, press.shift, press.control, press.alt);
    };
    // The keypad's plus becomes 107, the code that PLUS in the INI stands for, and so finds
    // ZoomIn. The main keyboard's plus becomes 187 and finds nothing.
    EXPECT_EQ(command(Qt::Key_Plus, kPad, 86), 240);
    EXPECT_EQ(command(Qt::Key_Plus, Qt::ShiftModifier, 21), std::nullopt);
    EXPECT_EQ(command(Qt::Key_Minus, kPad, 82), 230);
    EXPECT_EQ(command(Qt::Key_Minus, kNone, 20), std::nullopt);
    // Shift is part of the binding: with it the space bar finds Prev, and without it there is no
    // match.
    EXPECT_EQ(command(Qt::Key_Space, Qt::ShiftModifier, 65), 120);
    EXPECT_EQ(command(Qt::Key_Space, kNone, 65), std::nullopt);
    EXPECT_EQ(command(Qt::Key_O, Qt::ControlModifier, 32), 100);
    // An extra modifier spoils the match too, so Ctrl+Alt+O is not Ctrl+O.
    EXPECT_EQ(command(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, 32), std::nullopt);
    EXPECT_EQ(command(Qt::Key_1, kNone, 10), 130);
    EXPECT_EQ(command(Qt::Key_1, kPad, 87), std::nullopt); // NUMPAD1 is another key
    EXPECT_EQ(command(Qt::Key_Slash, kPad, 106), 340);     // the default binding
}
