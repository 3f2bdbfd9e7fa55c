// The stored hotkey text → the main key and the required modifiers.
#include <array>
#include <utility>

#include <QKeySequence>
#include <QSettings>
#include <QString>

#include "hotkey/keyboard_listener_worker.h"
#include "hotkey/named_keys.h"

namespace murvela {

namespace {

using Entry = std::pair<int, int>; // Qt key, VK

// Return and Enter share one VK. These 28 rows, 10 digits and 26 letters exactly fill the 64 slots
// of the full table, so a new row means raising both array sizes.
constexpr std::array<Entry, 28> named_entries = {{
    {Qt::Key_Space, 0x20},  {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Escape, 0x1B}, {Qt::Key_Tab, 0x09},    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Delete, 0x2E}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Home, 0x24},
    {Qt::Key_End, 0x23},    {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_Left, 0x25},   {Qt::Key_Right, 0x27},  {Qt::Key_Up, 0x26},
    {Qt::Key_Down, 0x28},   {Qt::Key_F1, 0x70},     {Qt::Key_F2, 0x71},
    {Qt::Key_F3, 0x72},     {Qt::Key_F4, 0x73},     {Qt::Key_F5, 0x74},
    {Qt::Key_F6, 0x75},     {Qt::Key_F7, 0x76},     {Qt::Key_F8, 0x77},
    {Qt::Key_F9, 0x78},     {Qt::Key_F10, 0x79},    {Qt::Key_F11, 0x7A},
    {Qt::Key_F12, 0x7B},
}};

// The Qt key to VK table: the named keys above, then the digits (the VK is
// the digit's character code) and the letters (that of the upper-case letter).
constexpr std::array<Entry, 64> make_mapping() {
    std::array<Entry, 64> table{};
    std::size_t i = 0;
    for (const auto& entry : named_entries)
        table[i++] = entry;
    // Relies on Qt numbering its digit keys consecutively: d = 7 pairs Key_7 with '7', 0x37.
    for (int d = 0; d < 10; ++d)
        table[i++] = {Qt::Key_0 + d, '0' + d};
    for (int l = 0; l < 26; ++l)
        table[i++] = {Qt::Key_A + l, 'A' + l};
    return table;
}

constexpr std::array<Entry, 64> mapping = make_mapping();

// Separates the table's character keys from its named ones, because the parser builds a different
// kind of target for each.
bool is_digit_or_letter(int qt_key) {
    return (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) ||
           (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z);
}

// Rule 7c: the last part of the chord's native text, when it is one character.
std::optional<KeyTarget> character_only_key(const QKeyCombination& chord) {
    try {
        const QString seq_str = QKeySequence(chord).toString(QKeySequence::NativeText);
        // "Ctrl+;" gives ";". Without a plus sign lastIndexOf returns -1, so the whole text is
        // taken.
        const QString ch =
            seq_str.mid(seq_str.lastIndexOf(QLatin1Char('+')) + 1).trimmed().toLower();
        // A longer key name is no single character and ends in nullopt, as does an exception.
        if (ch.size() == 1)
            return KeyTarget::char_only(ch.at(0).unicode());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Scans the table for the Qt key; nullopt sends the parser on to character_only_key.
std::optional<int> KeyboardListenerWorker::_qt_key_to_vk(int qt_key) {
    for (const auto& [key, vk] : mapping)
        if (key == qt_key)
            return vk;
    return std::nullopt;
}

// Splits the stored chord into modifier names and one target key. "Ctrl+Shift+A" gives ctrl and
// shift, then Key_A maps to 0x41 and becomes a character target.
std::pair<std::optional<KeyTarget>, ModifierSet> KeyboardListenerWorker::_load_and_parse_hotkey() {
    // The default applies only when the setting is absent; a stored empty text gives an empty
    // sequence and so no target.
    const QString hotkey_str =
        QSettings().value(QStringLiteral("hotkey"), QStringLiteral("Ctrl+Space")).toString();
    const QKeySequence sequence(hotkey_str);
    ModifierSet required_mods;
    std::optional<KeyTarget> target_k;
    if (!sequence.isEmpty()) {
        // Only the first chord counts; later ones in a multi-chord sequence are ignored.
        const QKeyCombination key_combination = sequence[0];
        const Qt::KeyboardModifiers qt_mods = key_combination.keyboardModifiers();
        const int qt_key = key_combination.key();
        if (qt_mods & Qt::ControlModifier)
            required_mods.insert("ctrl");
        if (qt_mods & Qt::ShiftModifier)
            required_mods.insert("shift");
        if (qt_mods & Qt::AltModifier)
            required_mods.insert("alt");
        if (qt_mods & Qt::MetaModifier)
            required_mods.insert("cmd");

        if (qt_key == Qt::Key_Space) {
            target_k = KeyTarget::named("space");
        } else if (const auto vk = _qt_key_to_vk(qt_key)) {
            // A table key that is neither digit nor letter needs a name from named_key_for_vk. If
            // there is none, the target stays empty, since the character fallback serves only keys
            // outside the table.
            if (is_digit_or_letter(qt_key))
                target_k = KeyTarget::character(*vk);
            else if (auto name = named_key_for_vk(*vk))
                target_k = KeyTarget::named(std::move(*name));
        } else {
            target_k = character_only_key(key_combination);
        }
    }
    // Modifiers are never returned without a key, so an unusable hotkey yields nullopt and an
    // empty set.
    if (!target_k)
        required_mods.clear();
    return {std::move(target_k), std::move(required_mods)};
}

} // namespace murvela
