// Writing the settings store out at once, so that a store that cannot be
// written is noticed while the user is still there to be told.
#pragma once

#include <string>

#include <QSettings>

namespace murvela {

// The reason for a settings store status, in words ("access error, ...").
std::string settings_status_text(QSettings::Status status);

// Writes the handle's changes out now. True when the store reports no error;
// otherwise an error record "Could not save <what> to '<file>': <reason>."
// and false. The values stay visible to other handles while this one lives,
// so the running program can still use them.
bool write_settings_out(QSettings& settings, const std::string& what);

} // namespace murvela
