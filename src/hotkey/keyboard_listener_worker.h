// The hotkey listener: parses the stored hotkey and turns the key events of
// the global keyboard hook into activate_signal / deactivate_signal.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <QObject>

#include "hotkey/key.h"
#include "hotkey/key_target.h"
#include "hotkey/keyboard_hook.h"

namespace murvela {

using ModifierSet = std::set<std::string>;

class KeyboardListenerWorker : public QObject {
    Q_OBJECT

  public:
    using HookFactory = std::function<std::shared_ptr<KeyboardHook>()>;

    // Reads and parses the hotkey; starts no thread and no hook. The factory
    // makes the hook that run starts (the platform's global hook by default).
    explicit KeyboardListenerWorker(HookFactory make_hook = {});

    // Body of the listener thread: starts the hook and returns when it has
    // ended; a stop that came while the hook was starting stops it at once.
    // Reports its own failures in the log.
    void run();
    // Makes the worker ignore all further key events and stops the hook.
    void stop();

    // The hook's handlers (hook thread).
    void _on_press(const Key& key);
    void _on_release(const Key& key);

    // The stored hotkey as (main key or none, required modifiers).
    static std::pair<std::optional<KeyTarget>, ModifierSet> _load_and_parse_hotkey();
    // The VK of a Qt key code in the hotkey table, or none.
    static std::optional<int> _qt_key_to_vk(int qt_key);

  signals:
    void activate_signal();
    void deactivate_signal();

  public slots:
    void update_hotkey();

  private:
    bool _is_main_key(const Key& key) const; // with _state_lock held
    void _check_activation();                // with _state_lock held

    HookFactory make_hook_;
    std::shared_ptr<KeyboardHook> _listener;
    std::optional<KeyTarget> _target_key;
    ModifierSet _required_modifiers;
    ModifierSet _pressed_modifiers;
    bool _main_key_pressed = false;
    bool _hotkey_active_state = false;
    bool _active = true;
    mutable std::mutex _state_lock;
};

// The process's one worker, made by start-up.
extern KeyboardListenerWorker* keyboard_listener_worker;

} // namespace murvela
