// Qt key events in the terms of the accelerator table: virtual-key codes and the three modifiers.
#pragma once

#include <QtCore/qnamespace.h>

class QKeyEvent;

namespace lumo {

// The virtual-key code of a key: keypad keys (Qt's KeypadModifier) get the keypad's own codes,
// distinct from the main keyboard's digits and punctuation. `nativeScanCode` is the X keycode
// where there is one (xcb, Wayland), 0 otherwise; it keeps the digit row on its digits whatever
// symbol Shift or the layout puts on it. Keys without a code give 0.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, unsigned nativeScanCode);

struct KeyPress {
    int virtualKey = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
};
KeyPress KeyPressFromEvent(const QKeyEvent& event);

} // namespace lumo
