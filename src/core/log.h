// The program's log: one file, one lock, one whole record at a time.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace murvela {

class LogFile;

enum class LogLevel { Debug, Info, Warning, Error, Critical };

// Full path of the log file, set by open_log.
const std::string& log_file_path();

// Opens the log at temp_dir()/murvela_log.txt. False (with error) when the
// file cannot be used.
bool open_log(std::string& error);

// Installs an already opened file as the log (tests).
void set_log_file(LogFile* file, std::string path);

void log_debug(std::string_view message);
void log_info(std::string_view message);
void log_warning(std::string_view message);
void log_error(std::string_view message);
void log_critical(std::string_view message);

// A record with trace for the failure being handled.
void log_with_trace(LogLevel level, std::string_view message, const std::exception_ptr& failure,
                    std::source_location caught = std::source_location::current());

inline void log_error_trace(std::string_view message, const std::exception_ptr& failure,
                            std::source_location caught = std::source_location::current()) {
    log_with_trace(LogLevel::Error, message, failure, caught);
}
inline void log_critical_trace(std::string_view message, const std::exception_ptr& failure,
                               std::source_location caught = std::source_location::current()) {
    log_with_trace(LogLevel::Critical, message, failure, caught);
}

} // namespace murvela
