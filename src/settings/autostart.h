// The per-user autostart entry for the running executable. Qt-free: built in
// both lanes over the backend of run_entry.h.
#pragma once

#include <string>

namespace murvela {

// Full path of the running executable (empty when it cannot be determined),
// after an info record naming it.
std::string get_executable_path();

// Writes the entry APP_REGISTRY_KEY_NAME with executable_path in double
// quotes, replacing an existing one. True when written; false after an error
// record.
bool add_to_startup(const std::string& executable_path);

// Deletes the entry. True when it is gone, also when there was none (after a
// warning record); false after an error record.
bool remove_from_startup();

} // namespace murvela
