#include "core/log_format.h"

#include <cstdio>

namespace murvela {

std::string_view level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Critical:
        return "CRITICAL";
    }
    return "INFO";
}

std::string format_log_time(const std::tm& t, int milliseconds) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds);
    return buf;
}

std::string format_record(std::string_view time, LogLevel level, std::string_view message,
                          const std::vector<std::string>& trace) {
    std::string out;
    out.reserve(time.size() + message.size() + 24);
    out.append(time).append(" - ").append(level_name(level)).append(" - ").append(message);
    out.append("\r\n");
    for (const auto& line : trace)
        out.append(line).append("\r\n");
    return out;
}

} // namespace murvela
