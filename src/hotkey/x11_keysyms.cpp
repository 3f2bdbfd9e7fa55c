#include "hotkey/x11_keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "hotkey/named_keys.h"

namespace murvela::x11 {

namespace {

struct SymVk {
    KeySymValue sym;
    int vk;
};

// Several keysyms may share a VK: the keypad's Enter and navigation keys count as the main ones,
// and Meta counts as Alt. The mapping therefore cannot be reversed. The function keys are absent
// because named_vk_for_keysym computes them.
constexpr SymVk named_syms[] = {
    {XK_Control_L, vk::LControl},
    {XK_Control_R, vk::RControl},
    {XK_Shift_L, vk::LShift},
    {XK_Shift_R, vk::RShift},
    {XK_Alt_L, vk::LMenu},
    {XK_Meta_L, vk::LMenu},
    {XK_Alt_R, vk::RMenu},
    {XK_Meta_R, vk::RMenu},
    {XK_ISO_Level3_Shift, vk::RMenu}, // AltGr
    {XK_Super_L, vk::LWin},
    {XK_Super_R, vk::RWin},
    {XK_space, vk::Space},
    {XK_Return, vk::Return},
    {XK_KP_Enter, vk::Return},
    {XK_Escape, vk::Escape},
    {XK_Tab, vk::Tab},
    {XK_ISO_Left_Tab, vk::Tab},
    {XK_KP_Tab, vk::Tab},
    {XK_BackSpace, vk::Back},
    {XK_Delete, vk::Delete},
    {XK_KP_Delete, vk::Delete},
    {XK_Insert, vk::Insert},
    {XK_KP_Insert, vk::Insert},
    {XK_Home, vk::Home},
    {XK_KP_Home, vk::Home},
    {XK_End, vk::End},
    {XK_KP_End, vk::End},
    {XK_Prior, vk::Prior},
    {XK_KP_Prior, vk::Prior},
    {XK_Next, vk::Next},
    {XK_KP_Next, vk::Next},
    {XK_Left, vk::Left},
    {XK_KP_Left, vk::Left},
    {XK_Right, vk::Right},
    {XK_KP_Right, vk::Right},
    {XK_Up, vk::Up},
    {XK_KP_Up, vk::Up},
    {XK_Down, vk::Down},
    {XK_KP_Down, vk::Down},
    {XK_Caps_Lock, vk::Capital},
    {XK_Num_Lock, vk::NumLock},
    {XK_Scroll_Lock, vk::Scroll},
    {XK_Pause, vk::Pause},
    {XK_Print, vk::Snapshot},
    {XK_Menu, vk::Apps},
    {XF86XK_AudioMute, vk::VolumeMute},
    {XF86XK_AudioLowerVolume, vk::VolumeDown},
    {XF86XK_AudioRaiseVolume, vk::VolumeUp},
    {XF86XK_AudioNext, vk::MediaNextTrack},
    {XF86XK_AudioPrev, vk::MediaPrevTrack},
    {XF86XK_AudioPlay, vk::MediaPlayPause},
};

// Both characters of a US key lead to the same VK, as with semicolon and colon. The exception is
// XK_less, which goes to Oem102 and not to the comma key, because the extra key beside left Shift
// types it unshifted.
constexpr SymVk character_syms[] = {
    {XK_semicolon, vk::Oem1},
    {XK_colon, vk::Oem1},
    {XK_equal, vk::OemPlus},
    {XK_plus, vk::OemPlus},
    {XK_comma, vk::OemComma},
    {XK_less, vk::Oem102},
    {XK_minus, vk::OemMinus},
    {XK_underscore, vk::OemMinus},
    {XK_period, vk::OemPeriod},
    {XK_greater, vk::OemPeriod},
    {XK_slash, vk::Oem2},
    {XK_question, vk::Oem2},
    {XK_grave, vk::Oem3},
    {XK_asciitilde, vk::Oem3},
    {XK_bracketleft, vk::Oem4},
    {XK_braceleft, vk::Oem4},
    {XK_backslash, vk::Oem5},
    {XK_bar, vk::Oem5},
    {XK_bracketright, vk::Oem6},
    {XK_braceright, vk::Oem6},
    {XK_apostrophe, vk::Oem7},
    {XK_quotedbl, vk::Oem7},
    {XK_KP_Multiply, vk::Multiply},
    {XK_KP_Add, vk::Add},
    {XK_KP_Separator, vk::Separator},
    {XK_KP_Subtract, vk::Subtract},
    {XK_KP_Decimal, vk::Decimal},
    {XK_KP_Divide, vk::Divide},
};

// Cyrillic_yu (0x6c0) to Cyrillic_hardsign (0x6df); the capitals follow at
// 0x6e0 with the code points 0x20 lower.
constexpr char16_t cyrillic_small[32] = {
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
};
// Serbian_dje (0x6a1) to Cyrillic_dzhe (0x6af); capitals at 0x6b1.
constexpr char16_t cyrillic_extra_small[15] = {
    0x0452, 0x0453, 0x0451, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458,
    0x0459, 0x045A, 0x045B, 0x045C, 0x0491, 0x045E, 0x045F,
};
// Needs its own table, as the distance from the small letters varies: 0x0452 to 0x0402 is 0x50,
// but 0x0491 to 0x0490 is 1.
constexpr char16_t cyrillic_extra_capital[15] = {
    0x0402, 0x0403, 0x0401, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408,
    0x0409, 0x040A, 0x040B, 0x040C, 0x0490, 0x040E, 0x040F,
};

} // namespace

// F1 to F24 are consecutive in both numberings, so F12 gives 0x70 + 11 = 0x7B. For the rest the
// first matching row wins, so a second row for the same keysym would have no effect.
std::optional<int> named_vk_for_keysym(KeySymValue keysym) {
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return vk::F1 + static_cast<int>(keysym - XK_F1);
    for (const auto& entry : named_syms)
        if (entry.sym == keysym)
            return entry.vk;
    return std::nullopt;
}

// Small and capital letters give the same VK: c and C both give 0x41 + 2 = 0x43. Keysyms of other
// alphabets give 0, which is what makes KeyTables::build and convert turn to the later groups.
int character_vk_for_keysym(KeySymValue keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return vk::KeyA + static_cast<int>(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z)
        return vk::KeyA + static_cast<int>(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9)
        return vk::Key0 + static_cast<int>(keysym - XK_0);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return vk::Numpad0 + static_cast<int>(keysym - XK_KP_0);
    for (const auto& entry : character_syms)
        if (entry.sym == keysym)
            return entry.vk;
    return 0;
}

std::optional<char16_t> keysym_character(KeySymValue keysym) {
    // Keysyms in these two ranges equal their Latin-1 code points. The gap from 0x7F to 0x9F holds
    // control codes and types nothing.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<char16_t>(keysym);
    // Unicode keysyms are the code point plus 0x01000000, so 0x010020AC gives U+20AC. The upper
    // bound keeps the result within one UTF-16 unit.
    if (keysym >= 0x01000100 && keysym <= 0x0100FFFF) {
        const auto cp = keysym - 0x01000000;
        // Surrogate values are halves of a pair and not characters on their own.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return std::nullopt;
        return static_cast<char16_t>(cp);
    }
    if (keysym >= 0x6C0 && keysym <= 0x6DF)
        return cyrillic_small[keysym - 0x6C0];
    // Reuses the small letters: 0x6E1 has index 1, and 0x0430 - 0x20 = 0x0410 is the capital.
    if (keysym >= 0x6E0 && keysym <= 0x6FF)
        return static_cast<char16_t>(cyrillic_small[keysym - 0x6E0] - 0x20);
    if (keysym >= 0x6A1 && keysym <= 0x6AF)
        return cyrillic_extra_small[keysym - 0x6A1];
    if (keysym >= 0x6B1 && keysym <= 0x6BF)
        return cyrillic_extra_capital[keysym - 0x6B1];
    // Lies between the extra small letters, which end at 0x6AF, and the capitals, which start at
    // 0x6B1, so neither table covers it.
    if (keysym == 0x6B0)
        return u'\u2116'; // numerosign
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<char16_t>(u'0' + (keysym - XK_KP_0));
    // The values of keypad keysyms are not character codes, so each is spelled out. KP_Decimal
    // gives a full stop whatever the locale.
    switch (keysym) {
    case XK_KP_Space:
        return u' ';
    case XK_KP_Multiply:
        return u'*';
    case XK_KP_Add:
        return u'+';
    case XK_KP_Separator:
        return u',';
    case XK_KP_Subtract:
        return u'-';
    case XK_KP_Decimal:
        return u'.';
    case XK_KP_Divide:
        return u'/';
    case XK_KP_Equal:
        return u'=';
    // NoSymbol ends here too, as do the older keysym sets without a table, such as Greek.
    default:
        return std::nullopt;
    }
}

// The keysyms from KP_Home to KP_Delete are consecutive and include KP_Begin, the 5 key with Num
// Lock off. Keypad digits and operators lie outside the range.
bool is_keypad_navigation(KeySymValue keysym) {
    return keysym >= XK_KP_Home && keysym <= XK_KP_Delete;
}

} // namespace murvela::x11
