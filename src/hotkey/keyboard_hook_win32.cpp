// The global keyboard hook on WH_KEYBOARD_LL. The hook procedure only posts
// the event to the hook thread's own queue; the thread's message loop turns
// it into a key and calls the handlers. Characters come from a table built
// with ToUnicodeEx in advance, never while events are handled, because
// ToUnicodeEx changes the system's keyboard state.
#include "hotkey/keyboard_hook_win32.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "core/trace.h"
#include "hotkey/keyboard_hook.h"
#include "hotkey/named_keys.h"

namespace murvela {

namespace win32_hook {

LRESULT CALLBACK procedure(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && lparam) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        const LPARAM data = info->vkCode == VK_PACKET
                                ? (packet_mark | static_cast<LPARAM>(info->scanCode & 0xFFFF))
                                : static_cast<LPARAM>(info->vkCode & 0xFFFF);
        // A lost post loses that event; the key still goes on.
        ::PostThreadMessageW(::GetCurrentThreadId(), event_message, wparam, data);
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace win32_hook

namespace {

constexpr int shift_bit = 1, ctrl_bit = 2, alt_bit = 4;
constexpr int scan_codes = 255;

// For each combination of Shift, Ctrl and Alt and each scan code 0..254, the
// first UTF-16 unit the key produces, or none.
using CharTable = std::array<std::array<std::optional<char16_t>, scan_codes>, 8>;

CharTable build_table(HKL layout) {
    CharTable table{};
    for (int mods = 0; mods < 8; ++mods) {
        BYTE state[256] = {};
        if (mods & shift_bit)
            state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        if (mods & ctrl_bit)
            state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
        if (mods & alt_bit)
            state[VK_MENU] = state[VK_LMENU] = 0x80;
        for (UINT scan = 0; scan < scan_codes; ++scan) {
            const UINT vk = ::MapVirtualKeyExW(scan, MAPVK_VSC_TO_VK, layout);
            if (vk == 0)
                continue;
            wchar_t buf[8] = {};
            const int n = ::ToUnicodeEx(vk, scan, state, buf, 8, 0, layout);
            if (n != 0)
                table[mods][scan] = static_cast<char16_t>(buf[0]);
            if (n < 0) {
                // A dead key: the same key again clears the pending state.
                ::ToUnicodeEx(vk, scan, state, buf, 8, 0, layout);
            }
        }
    }
    return table;
}

struct HookState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;     // start was called
    bool running = false;     // the hook thread marked itself running
    bool queue_ready = false; // its message queue exists
    bool stopped = false;     // a stop was requested
    bool ended = false;       // the hook is removed and the thread is done
    DWORD thread_id = 0;
    std::exception_ptr failure;

    KeyboardHook::Handler on_press, on_release;
    HKL layout = nullptr;

    mutable std::mutex table_mutex;
    CharTable table{};

    // Marks the hook stopped, waits until the thread has its queue and posts
    // the stop message there. A second call does nothing.
    void request_stop() {
        std::unique_lock lock(mutex);
        if (!started || stopped)
            return;
        stopped = true;
        changed.wait(lock, [&] { return queue_ready || ended; });
        const DWORD id = thread_id;
        const bool gone = ended;
        lock.unlock();
        if (!gone)
            ::PostThreadMessageW(id, win32_hook::stop_message, 0, 0);
    }

    bool stop_requested() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    void set(bool HookState::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }

    void rebuild_table(HKL new_layout) {
        CharTable fresh = build_table(new_layout);
        std::lock_guard lock(table_mutex);
        layout = new_layout;
        table = fresh;
    }

    std::optional<char16_t> character(int mods, UINT scan) const {
        std::lock_guard lock(table_mutex);
        if (scan >= scan_codes)
            return std::nullopt;
        return table[mods][scan];
    }

    Key convert(LPARAM data) const {
        try {
            if (data & win32_hook::packet_mark)
                return Key::packet(static_cast<char16_t>(data & 0xFFFF));
            const int vk = static_cast<int>(data & 0xFFFF);
            if (auto name = named_key_for_vk(vk))
                return Key::named(std::move(*name), vk);
            HKL current;
            {
                std::lock_guard lock(table_mutex);
                current = layout;
            }
            const UINT scan = ::MapVirtualKeyExW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC, current);
            const int mods = ((::GetAsyncKeyState(VK_SHIFT) & 0x8000) ? shift_bit : 0) |
                             ((::GetAsyncKeyState(VK_CONTROL) & 0x8000) ? ctrl_bit : 0) |
                             ((::GetAsyncKeyState(VK_MENU) & 0x8000) ? alt_bit : 0);
            return Key::character(vk, static_cast<int>(scan), character(mods, scan));
        } catch (...) {
            return Key::none();
        }
    }

    void dispatch(WPARAM window_message, LPARAM data) {
        const KeyboardHook::Handler* handler = nullptr;
        if (window_message == WM_KEYDOWN || window_message == WM_SYSKEYDOWN)
            handler = &on_press;
        else if (window_message == WM_KEYUP || window_message == WM_SYSKEYUP)
            handler = &on_release;
        if (!handler || !*handler)
            return;
        try {
            (*handler)(convert(data));
        } catch (...) {
            log_error_trace("Unhandled exception in listener callback", std::current_exception());
            {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            request_stop();
        }
    }
};

void hook_thread(std::shared_ptr<HookState> s) {
    {
        std::lock_guard lock(s->mutex);
        s->thread_id = ::GetCurrentThreadId();
    }
    s->set(&HookState::running);

    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    s->set(&HookState::queue_ready);

    s->rebuild_table(s->layout);
    ::SetLastError(0);
    const HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, win32_hook::procedure, nullptr, 0);
    if (!hook) {
        const DWORD code = ::GetLastError();
        try {
            throw TracedError("Error calling SetWindowsHookExW (" + win32::error_description(code) +
                              ")");
        } catch (...) {
            std::lock_guard lock(s->mutex);
            s->failure = std::current_exception();
        }
        s->set(&HookState::ended);
        return;
    }

    for (;;) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0 || msg.message == win32_hook::stop_message || s->stop_requested())
            break;
        if (msg.message == win32_hook::event_message) {
            s->dispatch(msg.wParam, msg.lParam);
        } else if (msg.message == WM_INPUTLANGCHANGE) {
            const HKL next =
                msg.lParam ? reinterpret_cast<HKL>(msg.lParam) : ::GetKeyboardLayout(0);
            s->rebuild_table(next);
        }
    }
    ::UnhookWindowsHookEx(hook);
    s->set(&HookState::ended);
}

class Win32KeyboardHook : public KeyboardHook {
  public:
    ~Win32KeyboardHook() override {
        state_->request_stop();
        // Handlers may refer to the hook's owner: let the thread finish first,
        // unless this runs on the hook thread itself.
        std::unique_lock lock(state_->mutex);
        if (state_->started && state_->thread_id != ::GetCurrentThreadId())
            state_->changed.wait(lock, [&] { return state_->ended; });
    }

    void start(Handler on_press, Handler on_release) override {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->started)
                throw std::logic_error("the keyboard hook was started already");
            state_->started = true;
            state_->on_press = std::move(on_press);
            state_->on_release = std::move(on_release);
            state_->layout = ::GetKeyboardLayout(0);
        }
        try {
            std::thread(hook_thread, state_).detach();
        } catch (...) {
            std::lock_guard lock(state_->mutex);
            state_->started = false;
            throw;
        }
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->running; });
    }

    void wait() override {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->started || state_->ended; });
        if (state_->failure)
            std::rethrow_exception(state_->failure);
    }

    void stop() override { state_->request_stop(); }

    std::optional<char16_t> base_character(int scan_code) const override {
        if (scan_code < 0)
            return std::nullopt;
        return state_->character(0, static_cast<UINT>(scan_code));
    }

  private:
    std::shared_ptr<HookState> state_ = std::make_shared<HookState>();
};

} // namespace

std::unique_ptr<KeyboardHook> make_keyboard_hook() {
    return std::make_unique<Win32KeyboardHook>();
}

} // namespace murvela
