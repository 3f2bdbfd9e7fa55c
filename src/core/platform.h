// Small operating-system services of the application shell. Qt-free; one
// backend per platform (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace murvela::platform {

// Full path of the running executable, UTF-8; empty when it cannot be found.
std::string executable_path();

// The process's arguments, the program's own path first, UTF-8. On Windows
// they come from the wide command line: main's argv is in the ANSI code page,
// without the characters that page lacks.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// A UTF-8 path as a library that takes narrow file names opens it: the path
// itself on Linux. On Windows such a library (the recognizer's) reads narrow
// names in the ANSI code page: the path in that code page, or its short form
// when the code page lacks one of its characters.
std::string narrow_file_name(const std::string& path);

// The user's temporary directory, UTF-8, without a trailing separator unless
// it is a root.
std::string temp_dir();

// The separator resource_path puts between a directory and a relative path.
char path_separator();

// True when a directory exists at the given UTF-8 path.
bool is_directory(const std::string& path);

// Ends the process at once with the given status, running no destructors and
// no library clean-up. On Windows the process is terminated, so that no
// library's unload code runs either: a thread that the end cut off in the
// middle of its own exit may hold a lock that code waits for forever.
[[noreturn]] void end_process(int status);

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
