#include "hotkey/named_keys.h"

#include <cctype>

namespace murvela {

namespace {

struct NamedKey {
    int vk;
    std::string_view name;
};

// F1 to F24 are named from their VK in named_key_for_vk.
constexpr NamedKey named_keys[] = {
    {vk::LControl, "ctrl_l"},
    {vk::RControl, "ctrl_r"},
    {vk::Control, "ctrl"},
    {vk::LShift, "shift"},
    {vk::RShift, "shift_r"},
    {vk::LMenu, "alt_l"},
    {vk::RMenu, "alt_gr"},
    {vk::Menu, "alt"},
    {vk::LWin, "cmd"},
    {vk::RWin, "cmd_r"},
    {vk::Space, "space"},
    {vk::Return, "enter"},
    {vk::Escape, "esc"},
    {vk::Tab, "tab"},
    {vk::Back, "backspace"},
    {vk::Delete, "delete"},
    {vk::Insert, "insert"},
    {vk::Home, "home"},
    {vk::End, "end"},
    {vk::Prior, "page_up"},
    {vk::Next, "page_down"},
    {vk::Left, "left"},
    {vk::Right, "right"},
    {vk::Up, "up"},
    {vk::Down, "down"},
    {vk::Capital, "caps_lock"},
    {vk::Apps, "menu"},
    {vk::NumLock, "num_lock"},
    {vk::Scroll, "scroll_lock"},
    {vk::Pause, "pause"},
    {vk::Snapshot, "print_screen"},
    {vk::VolumeMute, "media_volume_mute"},
    {vk::VolumeDown, "media_volume_down"},
    {vk::VolumeUp, "media_volume_up"},
    {vk::MediaNextTrack, "media_next"},
    {vk::MediaPrevTrack, "media_previous"},
    {vk::MediaPlayPause, "media_play_pause"},
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::optional<std::string> named_key_for_vk(int code) {
    if (code >= vk::F1 && code <= vk::F24)
        // Not "f" + std::to_string(...): GCC 12 at -O3 warns falsely
        // (-Wrestrict) on a literal added to a temporary string.
        return std::string("f").append(std::to_string(code - vk::F1 + 1));
    for (const auto& entry : named_keys)
        if (entry.vk == code)
            return std::string(entry.name);
    return std::nullopt;
}

std::optional<std::string> _get_modifier_type(const Key& key) {
    if (key.kind != KeyKind::Named)
        return std::nullopt;
    std::string name = key.name;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matching by substring joins the variants: "ctrl_l" and "ctrl_r" both give "ctrl", and
    // "alt_gr" gives "alt". A new table name that contains one of these parts would therefore
    // count as a modifier too.
    if (contains(name, "ctrl"))
        return "ctrl";
    if (contains(name, "alt"))
        return "alt";
    if (contains(name, "shift"))
        return "shift";
    if (contains(name, "cmd") || contains(name, "win"))
        return "cmd";
    return std::nullopt;
}

} // namespace murvela
