#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/codepage.h"
#include "core/log_file.h"
#include "core/log_format.h"
#include "core/platform.h"
#include "core/trace.h"

namespace murvela {

namespace {

struct LogState {
    std::mutex lock;
    LogFile* file = nullptr;
    std::string path;
};

// Never destroyed: records may be written until the process ends.
LogState& state() {
    static auto* s = new LogState();
    return *s;
}

std::string now_text() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return format_log_time(platform::local_time(system_clock::to_time_t(now)),
                           static_cast<int>(ms));
}

void write_record(LogLevel level, std::string_view message, const std::vector<std::string>& trace) {
    if (level == LogLevel::Debug)
        return;
    auto& s = state();
    std::lock_guard guard(s.lock);
    const std::string text = encode_for_log(format_record(now_text(), level, message, trace));
    if (!s.file || !s.file->append(text)) {
        std::fprintf(stderr, "Log record lost (the log file cannot be written): %.*s\n",
                     static_cast<int>(message.size()), message.data());
        std::fflush(stderr);
    }
}

} // namespace

const std::string& log_file_path() {
    return state().path;
}

bool open_log(std::string& error) {
    std::string dir = platform::temp_dir();
    if (dir.empty()) {
        error = "the temporary directory cannot be determined";
        return false;
    }
    const char sep = platform::path_separator();
    std::string path = dir;
    if (path.back() != sep && path.back() != '/')
        path += sep;
    path += "murvela_log.txt";
    auto file = LogFile::open(path, error);
    if (!file)
        return false;
    set_log_file(file.release(), path);
    return true;
}

void set_log_file(LogFile* file, std::string path) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.file = file;
    s.path = std::move(path);
}

void log_debug(std::string_view message) {
    write_record(LogLevel::Debug, message, {});
}
void log_info(std::string_view message) {
    write_record(LogLevel::Info, message, {});
}
void log_warning(std::string_view message) {
    write_record(LogLevel::Warning, message, {});
}
void log_error(std::string_view message) {
    write_record(LogLevel::Error, message, {});
}
void log_critical(std::string_view message) {
    write_record(LogLevel::Critical, message, {});
}

void log_with_trace(LogLevel level, std::string_view message, const std::exception_ptr& failure,
                    std::source_location caught) {
    if (level == LogLevel::Debug)
        return;
    write_record(level, message, trace_lines(failure, caught));
}

} // namespace murvela
