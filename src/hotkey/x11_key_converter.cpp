#include "hotkey/x11_key_converter.h"

#include <array>
#include <vector>

#include "core/trace.h"
#include "hotkey/named_keys.h"
#include "hotkey/x11_keysyms.h"

// The X headers come last: they define macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace murvela::x11 {

namespace {

// Modifier states of the character table: Shift, Lock, Control, Mod1 (Alt),
// Mod2 (Num Lock) and Mod5 (AltGr), packed into six bits.
constexpr unsigned state_masks[] = {ShiftMask, LockMask, ControlMask, Mod1Mask, Mod2Mask, Mod5Mask};
// Six masks give 1 << 6 = 64 states. With 4 groups and 256 keycodes the character table has 65,536
// entries.
constexpr int state_count = 1 << std::size(state_masks);
constexpr int group_count = 4;
constexpr int keycode_count = 256;

// Bit n of the result stands for state_masks[n], so Shift + Mod5 (0x81) packs to 1 + 32 = 33. Bits
// outside the table, such as Mod4 or the group bits, are dropped, which keeps the result below
// state_count. unpack_state turns 33 back into 0x81.
int pack_state(unsigned x_state) {
    int packed = 0;
    for (std::size_t bit = 0; bit < std::size(state_masks); ++bit)
        if (x_state & state_masks[bit])
            packed |= 1 << bit;
    return packed;
}

unsigned unpack_state(int packed) {
    unsigned x_state = 0;
    for (std::size_t bit = 0; bit < std::size(state_masks); ++bit)
        if (packed & (1 << bit))
            x_state |= state_masks[bit];
    return x_state;
}

// The Xkb macros index the map unchecked, so keycode, group and level are tested first. A key with
// no groups already fails at group 0.
KeySym keysym_at(XkbDescPtr xkb, int keycode, int group, int level) {
    if (keycode < xkb->min_key_code || keycode > xkb->max_key_code)
        return NoSymbol;
    if (group >= XkbKeyNumGroups(xkb, keycode) || level >= XkbKeyGroupWidth(xkb, keycode, group))
        return NoSymbol;
    return XkbKeySymEntry(xkb, keycode, level, group);
}

} // namespace

// The keyboard map as the conversion needs it.
struct KeyTables {
    std::array<KeySym, keycode_count> base_keysym{};    // group 1, level 1
    std::array<KeySym, keycode_count> numlock_keysym{}; // group 1, level 2
    // The character VK of the first later group's level 1 that has one, for
    // keys whose first group gives none (a Cyrillic layout listed first).
    std::array<int, keycode_count> later_group_vk{};
    std::vector<std::optional<char16_t>> characters =
        std::vector<std::optional<char16_t>>(group_count * state_count * keycode_count);
    unsigned numlock_mask = Mod2Mask;

    // Keycodes vary fastest, then states, then groups: group 1, state 33, keycode 38 is entry (1 *
    // 64 + 33) * 256 + 38 = 24870.
    std::optional<char16_t>& at(int group, int state, int keycode) {
        return characters[(group * state_count + state) * keycode_count + keycode];
    }
    const std::optional<char16_t>& at(int group, int state, int keycode) const {
        return characters[(group * state_count + state) * keycode_count + keycode];
    }

    void build(Display* display) {
        XkbDescPtr xkb = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (!xkb)
            throw TracedError("cannot read the keyboard map");
        numlock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
        // With no modifier bound to Num Lock the mask is 0, and the Num Lock test in convert could
        // never succeed; Mod2 stands in.
        if (!numlock_mask)
            numlock_mask = Mod2Mask;
        for (int keycode = 0; keycode < keycode_count; ++keycode) {
            base_keysym[keycode] = keysym_at(xkb, keycode, 0, 0);
            numlock_keysym[keycode] = keysym_at(xkb, keycode, 0, 1);
            // Stops at the first group that gives a VK. A group the key lacks yields NoSymbol,
            // which maps to 0, and the search goes on.
            for (int group = 1; group < group_count && !later_group_vk[keycode]; ++group)
                later_group_vk[keycode] =
                    x11::character_vk_for_keysym(keysym_at(xkb, keycode, group, 0));
            for (int group = 0; group < group_count; ++group) {
                for (int state = 0; state < state_count; ++state) {
                    unsigned x_state = unpack_state(state);
                    if (x_state & Mod2Mask)
                        x_state = (x_state & ~Mod2Mask) | numlock_mask;
                    unsigned mods_used = 0;
                    KeySym sym = NoSymbol;
                    std::optional<char16_t> ch;
                    if (keycode >= xkb->min_key_code && keycode <= xkb->max_key_code &&
                        XkbTranslateKeyCode(xkb, static_cast<KeyCode>(keycode),
                                            x_state | XkbBuildCoreState(0, group), &mods_used,
                                            &sym))
                        ch = x11::keysym_character(sym);
                    at(group, state, keycode) = ch;
                }
            }
        }
        // True frees the whole description, not just parts of it.
        XkbFreeKeyboard(xkb, 0, True);
    }
};

KeyConverter::KeyConverter() : tables_(std::make_unique<KeyTables>()) {}

// Defined here because unique_ptr needs the complete KeyTables to delete it, and the header only
// declares that type.
KeyConverter::~KeyConverter() = default;

// The slow X calls run before the lock is taken, so convert waits only for the swap. If build
// throws, the old tables stay in use; if the state cannot be read, the old group does.
void KeyConverter::rebuild(_XDisplay* display) {
    auto fresh = std::make_unique<KeyTables>();
    fresh->build(display);
    XkbStateRec state{};
    const bool have_state = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
    std::lock_guard lock(mutex_);
    tables_ = std::move(fresh);
    if (have_state)
        group_ = state.group;
}

std::optional<char16_t> KeyConverter::base_character(int keycode) const {
    if (keycode < 0 || keycode >= keycode_count)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return tables_->at(group_, 0, keycode);
}

Key KeyConverter::convert(int keycode, unsigned x_state) {
    if (keycode < 0 || keycode >= keycode_count)
        return Key::none();
    std::lock_guard lock(mutex_);
    // The group comes from two bits of the state, so it lies in 0 to 3 and fits group_count.
    group_ = XkbGroupForCoreState(x_state);
    KeySym sym = tables_->base_keysym[keycode];
    // With Num Lock on, KP_End becomes its level 2 keysym KP_1 and ends as a character key with VK
    // 0x61; with it off, KP_End stays and ends as the named End key.
    if (x11::is_keypad_navigation(sym) && (x_state & tables_->numlock_mask) &&
        tables_->numlock_keysym[keycode] != NoSymbol)
        sym = tables_->numlock_keysym[keycode];
    if (sym == NoSymbol)
        return Key::none();
    // The name is dereferenced unchecked, so a VK that named_vk_for_keysym can return must also
    // have a name in named_key_for_vk.
    if (const auto vk = x11::named_vk_for_keysym(sym))
        return Key::named(*named_key_for_vk(*vk), *vk);
    // A key that types Cyrillic in group 1 gives 0 here and takes the VK from a later group. The
    // VK may still be 0; the key then rests on its keycode and character.
    int vk = x11::character_vk_for_keysym(sym);
    if (!vk)
        vk = tables_->later_group_vk[keycode];
    return Key::character(vk, keycode, tables_->at(group_, pack_state(x_state), keycode));
}

} // namespace murvela::x11
