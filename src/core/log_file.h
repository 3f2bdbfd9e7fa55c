// The append-only file behind the log. Qt-free; backends log_file_posix.cpp
// and log_file_win32.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace murvela {

class LogFile {
  public:
    virtual ~LogFile() = default;
    // Appends the bytes and flushes them to the file; false when that failed.
    virtual bool append(std::string_view bytes) = 0;

    // Opens (creating when absent) the file at path (UTF-8) for appending.
    // Returns null and fills error when the file cannot be used.
    static std::unique_ptr<LogFile> open(const std::string& path, std::string& error);
};

} // namespace murvela
