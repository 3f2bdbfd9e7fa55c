// Pure formatting of log records.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace murvela {

// "INFO", "WARNING", "ERROR", "CRITICAL" (and "DEBUG").
std::string_view level_name(LogLevel level);

// "YYYY-MM-DD HH:MM:SS,mmm" from a local time and milliseconds 0..999.
std::string format_log_time(const std::tm& local, int milliseconds);

// The whole text of one record: the first line with time, level and message,
// then the trace lines, every line ending in CR LF.
std::string format_record(std::string_view time, LogLevel level, std::string_view message,
                          const std::vector<std::string>& trace = {});

} // namespace murvela
