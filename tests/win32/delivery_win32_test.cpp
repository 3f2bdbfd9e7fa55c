// The clipboard and the key injector of the paste, against Wine's clipboard
// and input system.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>

#include "recognition/delivery.h"
#include "win32_test_support.h"

using namespace murvela;
using namespace std::chrono_literals;

namespace {

// The clipboard's Unicode text, or none when it holds none.
std::optional<std::wstring> clipboard_text() {
    // A clipboard held by someone else also gives no text, so a caller that may meet a holder has
    // to ask repeatedly.
    if (!::OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Copied while the block is locked and the clipboard open, since the handle belongs to
            // the clipboard and must not be used after closing.
            text = std::wstring(p);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

// Every format the clipboard holds.
std::vector<UINT> clipboard_formats() {
    std::vector<UINT> formats;
    if (!::OpenClipboard(nullptr))
        return formats;
    // Zero starts the enumeration and also ends it. Formats come in the order they were placed,
    // with those Windows converts by itself after them.
    for (UINT f = ::EnumClipboardFormats(0); f != 0; f = ::EnumClipboardFormats(f))
        formats.push_back(f);
    ::CloseClipboard();
    return formats;
}

// Another thread that opens the clipboard for a window of its own and keeps
// it open until release() (or for a given time).
class ClipboardHolder {
  public:
    explicit ClipboardHolder(std::chrono::milliseconds hold) {
        thread_ = std::thread([this, hold] {
            // The window is created and destroyed on this thread because a window belongs to the
            // thread that made it. "STATIC" is a system class, so none has to be registered.
            const HWND w = ::CreateWindowExA(0, "STATIC", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                             nullptr, nullptr);
            // Set whether or not opening worked, so opened() gets its answer instead of waiting
            // forever.
            opened_.set_value(w && ::OpenClipboard(w));
            std::unique_lock lock(mutex_);
            // The predicate covers a release() that comes before the wait starts, as well as
            // spurious wakeups.
            cv_.wait_for(lock, hold, [&] { return released_; });
            ::CloseClipboard();
            ::DestroyWindow(w);
        });
    }
    ~ClipboardHolder() {
        // Must come before the join, which would otherwise last until the hold time runs out.
        release();
        thread_.join();
    }
    // Can be called once per holder, since a promise hands out its future only once.
    bool opened() { return opened_.get_future().get(); }
    void release() {
        {
            // Changing the flag under the mutex keeps the notification from slipping in between
            // the thread's check and its wait.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::promise<bool> opened_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::thread thread_;
};

// Another thread puts text on the clipboard with a window of its own, as
// another program would (an empty text: it only empties the clipboard).
void another_owner_copies(const std::wstring& text) {
    std::thread([&] {
        const HWND w = ::CreateWindowExA(0, "STATIC", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr);
        ASSERT_TRUE(w && ::OpenClipboard(w));
        ::EmptyClipboard();
        if (!text.empty()) {
            const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
            std::memcpy(::GlobalLock(block), text.c_str(), bytes);
            ::GlobalUnlock(block);
            EXPECT_TRUE(::SetClipboardData(CF_UNICODETEXT, block));
        }
        ::CloseClipboard();
        ::DestroyWindow(w);
    }).join();
}

} // namespace

TEST(Clipboard, HoldsExactlyTheTextAfterTheOwnerIsGone) {
    struct Case {
        std::string utf8;
        const wchar_t* expected;
    } cases[] = {
        {"привет", L"привет"},
        // Outside the BMP: two UTF-16 units each.
        {"smile \xF0\x9F\x98\x80 ok", L"smile \xD83D\xDE00 ok"},
        {"line one\r\nline two\r\n", L"line one\r\nline two\r\n"},
        // Only the text up to a zero unit is placed.
        {std::string("cut\0here", 8), L"cut"},
    };
    for (const auto& c : cases) {
        ASSERT_NO_THROW(copy_to_clipboard(c.utf8)) << c.utf8;
        EXPECT_EQ(clipboard_text(), std::wstring(c.expected)) << c.utf8;
        // The first format listed is the first one placed, so this shows that Unicode text was put
        // there itself and not converted from another format.
        EXPECT_EQ(clipboard_formats().front(), static_cast<UINT>(CF_UNICODETEXT)) << c.utf8;
    }
}

TEST(Clipboard, EarlierContentOfEveryFormatIsEmptied) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    const UINT custom = ::RegisterClipboardFormatW(L"MurvelaTestFormat");
    // The clipboard takes movable memory, and after a successful SetClipboardData the block
    // belongs to the system, so the test does not free it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(::SetClipboardData(custom, block));
    ::CloseClipboard();

    copy_to_clipboard("new");
    EXPECT_EQ(clipboard_text(), L"new");
    for (UINT f : clipboard_formats())
        EXPECT_NE(f, custom);
}

TEST(Clipboard, WaitsForAnotherHolderThatLetsGoInTime) {
    copy_to_clipboard("before");
    ClipboardHolder holder(200ms);
    // Waits until the other thread really has the clipboard; otherwise the copy could get in first
    // and prove nothing.
    ASSERT_TRUE(holder.opened());
    EXPECT_NO_THROW(copy_to_clipboard("after"));
    EXPECT_EQ(clipboard_text(), L"after");
}

TEST(Clipboard, GivesUpAfterHalfASecondAndLeavesTheClipboardAlone) {
    copy_to_clipboard("before");
    // Held for longer than the copy keeps trying: released only after it
    // has given up.
    ClipboardHolder holder(10s);
    ASSERT_TRUE(holder.opened());
    const auto started = std::chrono::steady_clock::now();
    std::string failure;
    try {
        copy_to_clipboard("lost");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Taken before release(), so the time covers the failed attempts alone.
    const auto took = std::chrono::steady_clock::now() - started;
    holder.release();
    // 5 is access denied, the error while another window has the clipboard open. The system's text
    // after it is not compared, only the closing bracket.
    EXPECT_EQ(failure.rfind("Error calling OpenClipboard (5: ", 0), 0u) << failure;
    EXPECT_EQ(failure.back(), ')') << failure;
    // Only a lower bound: a busy machine may take longer.
    EXPECT_GE(took, 500ms);
    // The holder closes the clipboard on its own thread some time after release(), so the text is
    // polled until it can be read.
    EXPECT_TRUE(test::eventually([] { return clipboard_text() == L"before"; }));
}

// What the paste asks right before its keystrokes: whether the clipboard
// still holds the text copied 0.3 s before, and if not, the text copied again.
TEST(Clipboard, HoldsOnlyTheCopiedTextWhoeverSetItLast) {
    const struct {
        const char* name;
        const wchar_t* other; // what another owner sets after the copy, or none
        bool holds;
    } cases[] = {
        {"ours", nullptr, true},
        {"another owner's text", L"something else", false},
        // A clipboard manager that takes over what it just saw changes nothing.
        {"another owner with the same text", L"наш текст", true},
        {"emptied by another owner", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copy_to_clipboard("наш текст");
        const DWORD copied = ::GetClipboardSequenceNumber();
        if (c.other) {
            another_owner_copies(c.other);
            EXPECT_NE(::GetClipboardSequenceNumber(), copied);
        }
        EXPECT_EQ(clipboard_holds("наш текст"), c.holds);
        if (!c.holds) {
            copy_to_clipboard("наш текст");
            EXPECT_TRUE(clipboard_holds("наш текст"));
            EXPECT_EQ(clipboard_text(), L"наш текст");
        }
    }
    EXPECT_FALSE(clipboard_holds("наш"));
    EXPECT_FALSE(clipboard_holds("наш текст и ещё"));
    copy_to_clipboard("smile \xF0\x9F\x98\x80 ok");
    EXPECT_TRUE(clipboard_holds("smile \xF0\x9F\x98\x80 ok"));
}

// Another program still has the clipboard open (a manager reading the new
// text, say): the check waits for it like the copy does, and a clipboard it
// cannot read does not count as holding the text.
TEST(Clipboard, HoldsReadsThroughAnotherHolderOnlyIfItLetsGoInTime) {
    const struct {
        std::chrono::milliseconds hold;
        bool holds;
    } cases[] = {{200ms, true}, {10s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold.count());
        copy_to_clipboard("наш текст");
        ClipboardHolder holder(c.hold);
        ASSERT_TRUE(holder.opened());
        EXPECT_EQ(clipboard_holds("наш текст"), c.holds);
    }
}

TEST(KeyInjector, PasteKeystrokesArriveInOrderWithScanCodes) {
    test::KeyRecorder recorder;
    // Keys sent before the recorder's hook is in place would be missed.
    ASSERT_TRUE(recorder.wait_until_hooked());
    auto injector = make_key_injector();
    injector->press(VK_CONTROL_CODE);
    injector->press(VK_V_CODE);
    injector->release(VK_V_CODE);
    injector->release(VK_CONTROL_CODE);
    ASSERT_TRUE(test::eventually([&] { return recorder.events().size() >= 4; }));

    const DWORD ctrl_scan = ::MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC);
    const DWORD v_scan = ::MapVirtualKeyW('V', MAPVK_VK_TO_VSC);
    // Pins the layout's scan codes for Ctrl and V, so the comparison below does not rest on two
    // lookups that are both zero.
    EXPECT_EQ(ctrl_scan, 0x1Du);
    EXPECT_EQ(v_scan, 0x2Fu);
    const auto events = recorder.events();
    // The wait above accepts four or more; this also rejects surplus events recorded by now.
    ASSERT_EQ(events.size(), 4u);
    const struct {
        WPARAM message;
        DWORD vk, scan;
        bool up;
    } expected[] = {
        {WM_KEYDOWN, VK_CONTROL, ctrl_scan, false},
        {WM_KEYDOWN, 'V', v_scan, false},
        {WM_KEYUP, 'V', v_scan, true},
        {WM_KEYUP, VK_CONTROL, ctrl_scan, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].message, expected[i].message);
        // Real Windows reports the left Ctrl for the generic code; Wine keeps it.
        if (expected[i].vk == VK_CONTROL)
            EXPECT_TRUE(events[i].vk == VK_CONTROL || events[i].vk == VK_LCONTROL) << events[i].vk;
        else
            EXPECT_EQ(events[i].vk, expected[i].vk);
        EXPECT_EQ(events[i].scan, expected[i].scan);
        EXPECT_EQ((events[i].flags & LLKHF_UP) != 0, expected[i].up);
        EXPECT_NE(events[i].flags & LLKHF_INJECTED, 0u);
    }
}
