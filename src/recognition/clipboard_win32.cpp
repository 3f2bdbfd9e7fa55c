// The clipboard through a hidden owner window that lives for one call.
#include <chrono>
#include <cstring>
#include <string_view>

#include "core/trace.h"
#include "core/win32_text.h"
#include "recognition/delivery.h"

namespace murvela {

namespace {

[[noreturn]] void fail(const char* function, DWORD code,
                       std::source_location where = std::source_location::current()) {
    throw TracedError(std::string("Error calling ") + function + " (" +
                          win32::error_description(code) + ")",
                      where);
}

// Calls that report failure by zero or null count as failed only when they
// also leave an error code.
template <typename T>
void check(T result, const char* function,
           std::source_location where = std::source_location::current()) {
    if (!result) {
        const DWORD code = ::GetLastError();
        if (code != 0)
            fail(function, code, where);
    }
}

// A global block that is ours until the clipboard takes it.
struct Block {
    HGLOBAL handle = nullptr;
    ~Block() {
        if (handle)
            ::GlobalFree(handle);
    }
};

// Opens the clipboard for window (none: for this thread), trying again every
// 10 ms for up to 0.5 s while another program holds it open. On failure,
// code is the error of the last attempt.
bool open_clipboard(HWND window, DWORD& code) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        ::SetLastError(0);
        if (::OpenClipboard(window))
            return true;
        code = ::GetLastError();
        ::Sleep(10);
        if (clock::now() >= deadline)
            return false;
    }
}

// Puts the text into the clipboard opened for window. Throws at the first
// failed step.
void place_text(HWND window, const std::wstring& wide, bool& opened) {
    if (DWORD code = 0; !open_clipboard(window, code))
        fail("OpenClipboard", code);
    opened = true;

    ::SetLastError(0);
    check(::EmptyClipboard(), "EmptyClipboard");

    const std::size_t units = std::wcslen(wide.c_str());
    if (units == 0)
        return;
    const std::size_t bytes = (units + 1) * sizeof(wchar_t);
    Block block;
    ::SetLastError(0);
    block.handle = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block.handle)
        fail("GlobalAlloc", ::GetLastError());
    ::SetLastError(0);
    void* memory = ::GlobalLock(block.handle);
    if (!memory)
        fail("GlobalLock", ::GetLastError());
    std::memcpy(memory, wide.c_str(), bytes);
    ::SetLastError(0);
    check(::GlobalUnlock(block.handle), "GlobalUnlock");
    ::SetLastError(0);
    const HANDLE placed = ::SetClipboardData(CF_UNICODETEXT, block.handle);
    if (placed)
        block.handle = nullptr; // the clipboard's now
    else
        check(placed, "SetClipboardData");
}

// A failure of a closing call, reported only when nothing failed before.
void note_failure(BOOL ok, const char* function, std::exception_ptr& failure) {
    if (ok || failure)
        return;
    if (const DWORD code = ::GetLastError(); code != 0) {
        try {
            fail(function, code);
        } catch (...) {
            failure = std::current_exception();
        }
    }
}

} // namespace

void copy_to_clipboard(const std::string& text) {
    const std::wstring wide = win32::widen(text);

    ::SetLastError(0);
    const HWND window =
        ::CreateWindowExA(0, "STATIC", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Without a window there is nothing to own the clipboard: always a failure.
    if (!window)
        fail("CreateWindowExA", ::GetLastError());

    std::exception_ptr failure;
    bool opened = false;
    try {
        place_text(window, wide, opened);
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened) {
        ::SetLastError(0);
        note_failure(::CloseClipboard(), "CloseClipboard", failure);
    }
    ::SetLastError(0);
    note_failure(::DestroyWindow(window), "DestroyWindow", failure);
    if (failure)
        std::rethrow_exception(failure);
}

bool clipboard_holds(const std::string& text) {
    const std::wstring wide = win32::widen(text);
    // Compared as placed: up to the first zero unit.
    const std::wstring_view expected(wide.c_str());
    if (DWORD code = 0; !open_clipboard(nullptr, code))
        return false;
    bool holds = false;
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        // Another program's block need not end in a zero unit: read no
        // further than the block goes.
        const std::size_t capacity = ::GlobalSize(data) / sizeof(wchar_t);
        if (const auto* units = static_cast<const wchar_t*>(::GlobalLock(data))) {
            std::wstring_view held(units, capacity);
            held = held.substr(0, held.find(L'\0'));
            holds = held == expected;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return holds;
}

} // namespace murvela
