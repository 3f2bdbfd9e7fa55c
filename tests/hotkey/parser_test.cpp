/*
 * Puts hotkey texts into the settings one by one and checks which main key and modifier set the
 * worker's parser gets out of them. Each case writes or removes the single "hotkey" value that the
 * cases share, so storing has to come before parsing. The pair that comes back is compared whole,
 * because a text without a usable main key must give no modifiers either.
 */
#include <gtest/gtest.h>

#include "hotkey/keyboard_listener_worker.h"
#include "settings_env.h"

namespace murvela {
namespace {

using test::store_hotkey;

struct ParseCase {
    QString stored; // null: no "hotkey" value at all
    // Empty when no hotkey results; "Ctrl+Pause" then loses its ctrl as well.
    std::optional<KeyTarget> target;
    ModifierSet modifiers;
};

TEST(HotkeyParser, StoredTextGivesMainKeyAndModifiers) {
    // An absent value falls back to Ctrl+Space, while a stored empty text means no hotkey. Of
    // "Ctrl+K, Ctrl+S" just the first chord counts, giving K (75) with ctrl.
    const ParseCase cases[] = {
        {QString(), KeyTarget::named("space"), {"ctrl"}},
        {QStringLiteral(""), std::nullopt, {}},
        {QStringLiteral("Ctrl+Shift+F5"), KeyTarget::named("f5"), {"ctrl", "shift"}},
        {QStringLiteral("Alt+Return"), KeyTarget::named("enter"), {"alt"}},
        {QStringLiteral("Alt+Enter"), KeyTarget::named("enter"), {"alt"}},
        {QStringLiteral("Meta+A"), KeyTarget::character(65), {"cmd"}},
        {QStringLiteral("Ctrl+Alt+Shift+Meta+Z"),
         KeyTarget::character(90),
         {"ctrl", "alt", "shift", "cmd"}},
        {QStringLiteral("Shift+Esc"), KeyTarget::named("esc"), {"shift"}},
        {QStringLiteral("Ctrl+Alt+Del"), KeyTarget::named("delete"), {"ctrl", "alt"}},
        {QStringLiteral("PgDown"), KeyTarget::named("page_down"), {}},
        {QStringLiteral("F13"), std::nullopt, {}},
        {QStringLiteral("Ctrl+Pause"), std::nullopt, {}},
        {QStringLiteral("CapsLock"), std::nullopt, {}},
        {QStringLiteral("Ctrl+;"), KeyTarget::char_only(u';'), {"ctrl"}},
        {QStringLiteral("Ctrl++"), std::nullopt, {}},
        {QStringLiteral("Ctrl+K, Ctrl+S"), KeyTarget::character(75), {"ctrl"}},
        {QStringLiteral("Num+1"), KeyTarget::character(49), {}},
        {QStringLiteral("1"), KeyTarget::character(49), {}},
        {QString::fromUtf8("Ctrl+Ж"), KeyTarget::char_only(u'ж'), {"ctrl"}},
        {QStringLiteral("Ctrl+NoSuchKey"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.isNull() ? "(absent)" : c.stored.toStdString());
        store_hotkey(c.stored);
        const auto [target, modifiers] = KeyboardListenerWorker::_load_and_parse_hotkey();
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(modifiers, c.modifiers);
    }
}

} // namespace
} // namespace murvela
