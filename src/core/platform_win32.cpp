#include "core/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "core/win32_text.h"

namespace murvela::platform {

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
