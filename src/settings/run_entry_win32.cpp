// The autostart entry as a value under the current user's Run key. The key is
// opened for writing only and never created; it is closed on every path.
#include "core/win32_text.h"
#include "settings/run_entry.h"

namespace murvela {

namespace {

const wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

RunEntryResult result_of(LONG code) {
    RunEntryResult r;
    if (code == ERROR_SUCCESS)
        return r;
    r.status = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                   ? RunEntryResult::NotFound
                   : RunEntryResult::SystemError;
    r.code = code;
    r.message = win32::system_message(static_cast<DWORD>(code));
    return r;
}

// Opens the Run key, runs change on it and closes it. The first error wins.
template <typename Change> RunEntryResult with_run_key(Change change) {
    HKEY key = nullptr;
    const LONG opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS)
        return result_of(opened);
    const LONG changed = change(key);
    const LONG closed = ::RegCloseKey(key);
    return result_of(changed != ERROR_SUCCESS ? changed : closed);
}

} // namespace

RunEntryResult write_run_entry(const std::string& name, const std::string& quoted_path) {
    const std::wstring value_name = win32::widen(name);
    const std::wstring data = win32::widen(quoted_path);
    return with_run_key([&](HKEY key) {
        // REG_SZ: the size counts the terminating null.
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(key, value_name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    });
}

RunEntryResult delete_run_entry(const std::string& name) {
    const std::wstring value_name = win32::widen(name);
    return with_run_key([&](HKEY key) { return ::RegDeleteValueW(key, value_name.c_str()); });
}

} // namespace murvela
