// Helpers for the tests of the Windows backends under Wine: synthetic input,
// a low-level hook that records what reaches it, and waiting on conditions.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/win32_text.h"

namespace murvela::test {

// Polls cond until it holds or the timeout passes.
inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The whole content of a file (closed again before returning).
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One synthetic key event by VK (scan code filled in as a keyboard would).
inline void send_vk(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof(INPUT));
}

// One synthetic Unicode character event (arrives as VK_PACKET).
inline void send_unicode(wchar_t ch, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = static_cast<WORD>(ch);
    in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    ::SendInput(1, &in, sizeof(INPUT));
}

// The key the tests press to learn that a hook is in place; no test uses it
// otherwise, and recordings leave it out.
inline constexpr WORD PROBE_VK = VK_F24;

// A WH_KEYBOARD_LL hook of the test's own, on its own thread, that records
// every event reaching it. One recorder at a time.
class KeyRecorder {
  public:
    struct Event {
        WPARAM message;
        DWORD vk, scan, flags;
    };

    KeyRecorder() {
        thread_ = std::thread([this] { loop(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return thread_id_ != 0; });
    }
    ~KeyRecorder() {
        ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    // Presses the probe key until the hook reports it.
    bool wait_until_hooked() {
        return eventually([&] {
            send_vk(PROBE_VK, false);
            send_vk(PROBE_VK, true);
            return eventually([&] { return probes_ > 0; }, std::chrono::milliseconds(100));
        });
    }

    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    static LRESULT CALLBACK proc(int code, WPARAM w, LPARAM l) {
        if (code == HC_ACTION && current_) {
            const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
            std::lock_guard lock(current_->mutex_);
            if (k->vkCode == PROBE_VK)
                ++current_->probes_;
            else
                current_->events_.push_back({w, k->vkCode, k->scanCode, k->flags});
        }
        return ::CallNextHookEx(nullptr, code, w, l);
    }

    void loop() {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        current_ = this;
        const HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, proc, nullptr, 0);
        {
            std::lock_guard lock(mutex_);
            thread_id_ = ::GetCurrentThreadId();
        }
        ready_.notify_all();
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        }
        if (hook)
            ::UnhookWindowsHookEx(hook);
        current_ = nullptr;
    }

    static inline KeyRecorder* current_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    DWORD thread_id_ = 0;
    std::atomic<int> probes_{0};
    std::vector<Event> events_;
};

} // namespace murvela::test
