// What a hotkey's main key can be. Qt-free.
#pragma once

#include <string>

namespace murvela {

struct KeyTarget {
    enum class Kind {
        Named,    // an entry of the named-key table ("space", "f5", ...)
        Char,     // the key that reports this VK, whatever its character
        CharOnly, // one lower-case character and no VK
    };
    Kind kind = Kind::Named;
    std::string name; // Named
    int vk = 0;       // Char
    char16_t ch = 0;  // CharOnly

    static KeyTarget named(std::string name) { return {Kind::Named, std::move(name), 0, 0}; }
    static KeyTarget character(int vk) { return {Kind::Char, {}, vk, 0}; }
    static KeyTarget char_only(char16_t ch) { return {Kind::CharOnly, {}, 0, ch}; }

    bool operator==(const KeyTarget&) const = default;
};

} // namespace murvela
