#include <gtest/gtest.h>

#include "hotkey/named_keys.h"

namespace murvela {
namespace {

struct VkCase {
    int vk;
    std::optional<std::string> name;
    std::optional<std::string> modifier;
};

// Every modifier variant folds into its kind; the main keys a hotkey can name
// have their names; VK_SHIFT and the letters, digits and keypad keys have none.
TEST(NamedKeys, NameAndModifierKindByVk) {
    const VkCase cases[] = {
        {0xA2, "ctrl_l", "ctrl"},
        {0xA3, "ctrl_r", "ctrl"},
        {0x11, "ctrl", "ctrl"},
        {0xA0, "shift", "shift"},
        {0xA1, "shift_r", "shift"},
        {0xA4, "alt_l", "alt"},
        {0xA5, "alt_gr", "alt"},
        {0x12, "alt", "alt"},
        {0x5B, "cmd", "cmd"},
        {0x5C, "cmd_r", "cmd"},
        {0x20, "space", {}},
        {0x0D, "enter", {}},
        {0x1B, "esc", {}},
        {0x09, "tab", {}},
        {0x08, "backspace", {}},
        {0x2E, "delete", {}},
        {0x2D, "insert", {}},
        {0x24, "home", {}},
        {0x23, "end", {}},
        {0x21, "page_up", {}},
        {0x22, "page_down", {}},
        {0x25, "left", {}},
        {0x27, "right", {}},
        {0x26, "up", {}},
        {0x28, "down", {}},
        {0x70, "f1", {}},
        {0x74, "f5", {}},
        {0x7B, "f12", {}},
        {0x7C, "f13", {}},
        {0x87, "f24", {}},
        {0x14, "caps_lock", {}},
        {0x13, "pause", {}},
        {0x10, {}, {}},
        {0x41, {}, {}},
        {0x5A, {}, {}},
        {0x30, {}, {}},
        {0x61, {}, {}},
        {0xBA, {}, {}},
        {0xE7, {}, {}},
        {0x88, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(named_key_for_vk(c.vk), c.name);
        const Key key = c.name ? Key::named(*c.name, c.vk) : Key::character(c.vk, 30, u'a');
        EXPECT_EQ(_get_modifier_type(key), c.modifier);
    }
}

// The kind comes from the name: the tests run ctrl, alt, shift, cmd/win in
// that order, case-insensitively; keys that are not named keys are no modifier.
TEST(NamedKeys, ModifierKindFromName) {
    const std::pair<Key, std::optional<std::string>> cases[] = {
        {Key::named("CTRL_L", 0), "ctrl"},   {Key::named("win_r", 0), "cmd"},
        {Key::named("shift_alt", 0), "alt"}, {Key::named("menu", 0), std::nullopt},
        {Key::packet(u';'), std::nullopt},   {Key::none(), std::nullopt},
    };
    for (const auto& [key, kind] : cases) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(_get_modifier_type(key), kind);
    }
}

} // namespace
} // namespace murvela
