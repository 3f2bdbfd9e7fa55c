// The global keyboard hook: observes every key press and release of the
// system without swallowing any. Qt-free; backends keyboard_hook_win32.cpp
// (WH_KEYBOARD_LL) and keyboard_hook_x11.cpp (X RECORD).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "hotkey/key.h"

namespace murvela {

class KeyboardHook {
  public:
    using Handler = std::function<void(const Key&)>;
    virtual ~KeyboardHook() = default;

    // Starts the hook thread and returns once it runs. The handlers are called
    // on the hook thread, one at a time, in the order of the events. Throws
    // when the hook cannot be started.
    virtual void start(Handler on_press, Handler on_release) = 0;

    // Returns when the hook thread has ended; rethrows a handler's failure.
    virtual void wait() = 0;

    // Asks the hook to stop; returns at once. A second call does nothing.
    virtual void stop() = 0;

    // The character the key with this scan code gives with no modifier held
    // in the hook's keyboard layout, or none.
    virtual std::optional<char16_t> base_character(int scan_code) const = 0;
};

std::unique_ptr<KeyboardHook> make_keyboard_hook();

} // namespace murvela
