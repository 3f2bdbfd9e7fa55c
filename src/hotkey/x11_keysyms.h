// X keysyms in the terms of the key model: the VK of a named key, the VK of a
// character key, and the character of a keysym. Pure functions, no X calls.
#pragma once

#include <optional>

namespace murvela::x11 {

using KeySymValue = unsigned long;

// The VK of the named key that the keysym stands for (Control_L → 0xA2,
// KP_Enter → 0x0D, F5 → 0x74, ...), or none.
std::optional<int> named_vk_for_keysym(KeySymValue keysym);

// The VK of a key that is no named key, from its keysym: letters give the
// upper-case letter's code, digits their own, keypad digits VK_NUMPAD0..9,
// US punctuation the OEM codes; 0 when there is none.
int character_vk_for_keysym(KeySymValue keysym);

// The character a keysym types, as one UTF-16 unit, or none (function keys,
// dead keys, characters outside the Basic Multilingual Plane).
std::optional<char16_t> keysym_character(KeySymValue keysym);

// Whether the keysym is one of the keypad keys that Num Lock turns into digits.
bool is_keypad_navigation(KeySymValue keysym);

} // namespace murvela::x11
