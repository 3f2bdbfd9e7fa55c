// A private settings store for the hotkey tests: the per-user native settings
// of MyCompany/Murvela, redirected to a temporary folder.
#pragma once

#include <QString>

namespace murvela::test {

// Stores text under "hotkey", or removes the key when text is null.
void store_hotkey(const QString& text);

} // namespace murvela::test
