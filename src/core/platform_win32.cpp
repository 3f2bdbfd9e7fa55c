#include "core/platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <optional>

#include "core/win32_text.h"

#include <shellapi.h>

namespace murvela::platform {

namespace {

// UTF-16 in the ANSI code page, or nothing when the code page lacks one of
// its characters.
std::optional<std::string> in_ansi_code_page(const std::wstring& text) {
    if (text.empty())
        return std::string();
    BOOL used_default = FALSE;
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0,
                                        nullptr, &used_default);
    if (n <= 0 || used_default)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, nullptr,
                          nullptr);
    return out;
}

} // namespace

std::string executable_path() {
    // Long paths need more than MAX_PATH: grow until the name fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return win32::narrow(buf);
        }
        if (buf.size() >= 32768)
            return {};
        buf.resize(buf.size() * 2);
    }
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(win32::narrow(wide[i]));
    ::LocalFree(wide);
    return out;
}

std::string narrow_file_name(const std::string& path) {
    // A UTF-8 ANSI code page reads the path as it is.
    if (::GetACP() == CP_UTF8)
        return path;
    const std::wstring wide = win32::widen(path);
    if (auto ansi = in_ansi_code_page(wide))
        return *ansi;
    // Short names are ASCII where the volume keeps them.
    std::wstring short_path(MAX_PATH, L'\0');
    DWORD n =
        ::GetShortPathNameW(wide.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    if (n >= short_path.size()) {
        short_path.resize(n);
        n = ::GetShortPathNameW(wide.c_str(), short_path.data(),
                                static_cast<DWORD>(short_path.size()));
    }
    if (n > 0 && n < short_path.size()) {
        short_path.resize(n);
        if (auto ansi = in_ansi_code_page(short_path))
            return *ansi;
    }
    // Nothing the library could open: it fails on this path as it stands.
    return path;
}

std::string temp_dir() {
    // The answer is the length needed when the buffer is too small.
    std::wstring buf(MAX_PATH + 1, L'\0');
    DWORD n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    }
    if (n == 0 || n >= buf.size())
        return {};
    buf.resize(n);
    // Keep the backslash of a root such as "C:\".
    while (buf.size() > 3 && (buf.back() == L'\\' || buf.back() == L'/'))
        buf.pop_back();
    return win32::narrow(buf);
}

char path_separator() {
    return '\\';
}

// Through the wide call: a narrow std::filesystem path does not read the
// UTF-8 text as UTF-8.
bool is_directory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void end_process(int status) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

std::tm local_time(std::time_t t) {
    std::tm out{};
    localtime_s(&out, &t);
    return out;
}

int silence_stderr() {
    std::fflush(stderr);
    const int saved = ::_dup(2);
    const int null_fd = ::_open("NUL", _O_WRONLY);
    if (null_fd >= 0) {
        ::_dup2(null_fd, 2);
        ::_close(null_fd);
    }
    return saved;
}

void restore_stderr(int saved) {
    std::fflush(stderr);
    if (saved >= 0) {
        ::_dup2(saved, 2);
        ::_close(saved);
    }
}

} // namespace murvela::platform
