// Small operating-system services of the application shell. Qt-free; one
// backend per platform (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <ctime>
#include <string>

namespace murvela::platform {

// Full path of the running executable, UTF-8; empty when it cannot be found.
std::string executable_path();

// The user's temporary directory, UTF-8, without a trailing separator unless
// it is a root.
std::string temp_dir();

// The separator resource_path puts between a directory and a relative path.
char path_separator();

// True when a directory exists at the given UTF-8 path.
bool is_directory(const std::string& path);

// Broken-down local time of the given moment.
std::tm local_time(std::time_t t);

// Runs fn with the process's standard error sent to the null device and
// restores it afterwards (also when fn throws).
template <typename Fn> auto with_stderr_silenced(Fn&& fn) -> decltype(fn());

// Implementation detail of with_stderr_silenced.
int silence_stderr();
void restore_stderr(int saved);

template <typename Fn> auto with_stderr_silenced(Fn&& fn) -> decltype(fn()) {
    struct Restore {
        int saved;
        ~Restore() { restore_stderr(saved); }
    } restore{silence_stderr()};
    return fn();
}

} // namespace murvela::platform
