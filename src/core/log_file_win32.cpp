// The log in the user's own temporary directory. WriteFile is unbuffered in
// the program: once it returns, the record is in the file.
#include "core/log_file.h"

#include "core/win32_text.h"

namespace murvela {

namespace {

class Win32LogFile : public LogFile {
  public:
    explicit Win32LogFile(HANDLE h) : handle_(h) {}
    ~Win32LogFile() override { ::CloseHandle(handle_); }

    bool append(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
            if (!::WriteFile(handle_, p, chunk, &written, nullptr) || written == 0)
                return false;
            p += written;
            left -= written;
        }
        return true;
    }

  private:
    HANDLE handle_;
};

} // namespace

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string& error) {
    // FILE_APPEND_DATA alone: every write goes to the end of the file, which
    // other runs may share.
    const HANDLE h = ::CreateFileW(win32::widen(path).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error =
            "cannot open the log file " + path + ": " + win32::error_description(::GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32LogFile>(h);
}

} // namespace murvela
