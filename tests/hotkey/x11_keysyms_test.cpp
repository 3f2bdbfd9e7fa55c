#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "hotkey/named_keys.h"
#include "hotkey/x11_keysyms.h"

namespace murvela::x11 {
namespace {

struct SymCase {
    KeySymValue sym;
    std::optional<int> named_vk; // the VK of a named key
    int character_vk;            // else the character key's VK
    std::optional<char16_t> ch;
};

// Keysyms of the keys a hotkey can use, in the key model's terms; both Enter
// keys and the keypad's navigation keys give the same named key as the
// dedicated ones, AltGr is right Alt, letters keep their VK in any case.
TEST(X11Keysyms, KeysymsInTheKeyModel) {
    const SymCase cases[] = {
        {XK_Control_L, vk::LControl, 0, {}},
        {XK_Control_R, vk::RControl, 0, {}},
        {XK_Shift_R, vk::RShift, 0, {}},
        {XK_ISO_Level3_Shift, vk::RMenu, 0, {}},
        {XK_Super_R, vk::RWin, 0, {}},
        {XK_Return, vk::Return, 0, {}},
        {XK_KP_Enter, vk::Return, 0, {}},
        {XK_KP_Home, vk::Home, 0, {}},
        {XK_F5, vk::F1 + 4, 0, {}},
        {XK_F24, vk::F24, 0, {}},
        {XF86XK_AudioPlay, vk::MediaPlayPause, 0, {}},
        {XK_a, {}, 'A', u'a'},
        {XK_A, {}, 'A', u'A'},
        {XK_7, {}, '7', u'7'},
        {XK_KP_1, {}, vk::Numpad0 + 1, u'1'},
        {XK_semicolon, {}, vk::Oem1, u';'},
        {XK_colon, {}, vk::Oem1, u':'},
        {XK_Cyrillic_zhe, {}, 0, u'ж'},
        {XK_Cyrillic_ZHE, {}, 0, u'Ж'},
        {XK_Cyrillic_io, {}, 0, u'ё'},
        {XK_Cyrillic_IO, {}, 0, u'Ё'},
        {XK_Cyrillic_yu, {}, 0, u'ю'},
        {XK_Cyrillic_HARDSIGN, {}, 0, u'Ъ'},
        {XK_udiaeresis, {}, 0, u'ü'},
        {0x01000000 + 0x20AC, {}, 0, u'€'}, // a Unicode keysym
        {XK_dead_acute, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sym);
        EXPECT_EQ(named_vk_for_keysym(c.sym), c.named_vk);
        if (!c.named_vk) {
            EXPECT_EQ(character_vk_for_keysym(c.sym), c.character_vk);
        }
        EXPECT_EQ(keysym_character(c.sym), c.ch);
    }
}

// Every named VK that a keysym gives is one the named-key table names.
TEST(X11Keysyms, NamedKeysymsLandInTheNamedKeyTable) {
    for (KeySymValue sym = 0xFF00; sym <= 0xFFFF; ++sym)
        if (auto code = named_vk_for_keysym(sym)) {
            EXPECT_TRUE(named_key_for_vk(*code)) << sym;
        }
}

} // namespace
} // namespace murvela::x11
