// The per-user autostart entry of the desktop. Qt-free; backends
// run_entry_win32.cpp (the registry's Run key) and run_entry_xdg.cpp (an XDG
// autostart file).
#pragma once

#include <string>

namespace murvela {

struct RunEntryResult {
    enum Status {
        Ok,
        NotFound,    // the key/folder or the value/file does not exist
        SystemError, // any other error the system reported
    } status = Ok;
    long code = 0;       // the system's error code
    std::string message; // the system's message for it
};

// Writes (or overwrites) the entry `name` with the command `quoted_path`
// (the executable's path in double quotes). Never creates the Run key or the
// autostart folder.
RunEntryResult write_run_entry(const std::string& name, const std::string& quoted_path);

// Deletes the entry `name`.
RunEntryResult delete_run_entry(const std::string& name);

} // namespace murvela
