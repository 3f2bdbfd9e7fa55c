// The named-key table: Windows virtual-key codes (VK) of the keys that have a
// name of their own (modifiers, navigation and function keys, ...), and the
// modifier kind of a key. Qt-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hotkey/key.h"

namespace murvela {

// Virtual-key codes. Lower-camel names, so they never meet the VK_* macros of
// the Windows headers.
namespace vk {
inline constexpr int Back = 0x08;
inline constexpr int Tab = 0x09;
inline constexpr int Return = 0x0D;
inline constexpr int Shift = 0x10; // generic Shift: no named key
inline constexpr int Control = 0x11;
inline constexpr int Menu = 0x12;
inline constexpr int Pause = 0x13;
inline constexpr int Capital = 0x14;
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int Prior = 0x21;
inline constexpr int Next = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Snapshot = 0x2C;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
inline constexpr int Key0 = 0x30; // '0' to '9': 0x30 to 0x39
inline constexpr int KeyA = 0x41; // 'A' to 'Z': 0x41 to 0x5A
inline constexpr int LWin = 0x5B;
inline constexpr int RWin = 0x5C;
inline constexpr int Apps = 0x5D;
inline constexpr int Numpad0 = 0x60; // to Numpad9 0x69
inline constexpr int Multiply = 0x6A;
inline constexpr int Add = 0x6B;
inline constexpr int Separator = 0x6C;
inline constexpr int Subtract = 0x6D;
inline constexpr int Decimal = 0x6E;
inline constexpr int Divide = 0x6F;
inline constexpr int F1 = 0x70; // F1 to F24: 0x70 to 0x87
inline constexpr int F12 = 0x7B;
inline constexpr int F24 = 0x87;
inline constexpr int NumLock = 0x90;
inline constexpr int Scroll = 0x91;
inline constexpr int LShift = 0xA0;
inline constexpr int RShift = 0xA1;
inline constexpr int LControl = 0xA2;
inline constexpr int RControl = 0xA3;
inline constexpr int LMenu = 0xA4;
inline constexpr int RMenu = 0xA5;
inline constexpr int VolumeMute = 0xAD;
inline constexpr int VolumeDown = 0xAE;
inline constexpr int VolumeUp = 0xAF;
inline constexpr int MediaNextTrack = 0xB0;
inline constexpr int MediaPrevTrack = 0xB1;
inline constexpr int MediaPlayPause = 0xB3;
inline constexpr int Oem1 = 0xBA;      // ;:
inline constexpr int OemPlus = 0xBB;   // =+
inline constexpr int OemComma = 0xBC;  // ,<
inline constexpr int OemMinus = 0xBD;  // -_
inline constexpr int OemPeriod = 0xBE; // .>
inline constexpr int Oem2 = 0xBF;      // /?
inline constexpr int Oem3 = 0xC0;      // `~
inline constexpr int Oem4 = 0xDB;      // [{
inline constexpr int Oem5 = 0xDC;      // \|
inline constexpr int Oem6 = 0xDD;      // ]}
inline constexpr int Oem7 = 0xDE;      // '"
inline constexpr int Oem102 = 0xE2;    // the extra key beside left Shift
inline constexpr int Packet = 0xE7;    // a Unicode character typed in by a program
} // namespace vk

// The name of the named key with this VK ("ctrl_l", "space", "f5", ...), or
// none when the VK has no named key.
std::optional<std::string> named_key_for_vk(int vk);

// The modifier name ("ctrl", "alt", "shift", "cmd") of a key, or none.
std::optional<std::string> _get_modifier_type(const Key& key);

} // namespace murvela
