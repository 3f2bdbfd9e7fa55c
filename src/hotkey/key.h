// The key model shared by the keyboard hook and the matcher. Qt-free.
#pragma once

#include <optional>
#include <string>

namespace murvela {

enum class KeyKind {
    None,     // the hook could not convert the event
    Named,    // an entry of the named-key table, identified by its name
    Char,     // any other virtual-key code: VK, scan code and character
    CharOnly, // a Unicode packet (VK_PACKET): a character and no VK
};

struct Key {
    KeyKind kind = KeyKind::None;
    std::string name;               // Named: "ctrl_l", "space", "f5", ...
    int vk = 0;                     // Named and Char
    int scan_code = 0;              // Char
    std::optional<char16_t> ch;     // Char (may be none) and CharOnly

    static Key named(std::string name, int vk) { return {KeyKind::Named, std::move(name), vk, 0, {}}; }
    static Key character(int vk, int scan_code, std::optional<char16_t> ch) {
        return {KeyKind::Char, {}, vk, scan_code, ch};
    }
    static Key packet(char16_t ch) { return {KeyKind::CharOnly, {}, 0, 0, ch}; }
    static Key none() { return {}; }
};

} // namespace murvela
