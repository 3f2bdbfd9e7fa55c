#include "hotkey/keyboard_listener_worker.h"

#include <algorithm>
#include <exception>

#include <QChar>

#include "core/log.h"
#include "core/trace.h"
#include "hotkey/named_keys.h"

namespace murvela {

KeyboardListenerWorker* keyboard_listener_worker = nullptr;

KeyboardListenerWorker::KeyboardListenerWorker(HookFactory make_hook)
    : make_hook_(make_hook ? std::move(make_hook)
                           : HookFactory([] { return std::shared_ptr(make_keyboard_hook()); })) {
    update_hotkey();
}

void KeyboardListenerWorker::update_hotkey() {
    // Parsing comes before the lock so that the key handlers don't wait for it. Keys held during
    // the change count only after another press event.
    auto [target, modifiers] = _load_and_parse_hotkey();
    std::lock_guard guard(_state_lock);
    _target_key = std::move(target);
    _required_modifiers = std::move(modifiers);
    _pressed_modifiers.clear();
    _main_key_pressed = false;
    _hotkey_active_state = false;
}

bool KeyboardListenerWorker::_is_main_key(const Key& key) const {
    if (!_target_key)
        return false;
    const KeyTarget& target = *_target_key;
    if (target.kind == KeyTarget::Kind::Char && key.kind == KeyKind::Char)
        return key.vk == target.vk;
    if (target.kind == KeyTarget::Kind::CharOnly &&
        (key.kind == KeyKind::Char || key.kind == KeyKind::CharOnly)) {
        // Modifiers can alter the reported character: Ctrl+Q may arrive as U+0011, while the base
        // character of its scan code is q. The event's own character serves when there is no base
        // character or _listener is not set yet.
        std::optional<char16_t> canonical = key.ch;
        if (key.kind == KeyKind::Char && _listener) {
            if (auto base = _listener->base_character(key.scan_code))
                canonical = base;
        }
        return canonical && QChar(*canonical).toLower().unicode() == target.ch;
    }
    if (target.kind == KeyTarget::Kind::Named && key.kind == KeyKind::Named)
        return key.name == target.name;
    return false;
}

void KeyboardListenerWorker::_on_press(const Key& key) {
    std::lock_guard guard(_state_lock);
    if (!_active || !_target_key)
        return;
    const auto mod_type = _get_modifier_type(key);
    const bool target_key_pressed = _is_main_key(key);
    if (mod_type)
        _pressed_modifiers.insert(*mod_type);
    else if (target_key_pressed)
        _main_key_pressed = true;
    _check_activation();
}

void KeyboardListenerWorker::_check_activation() {
    // std::includes needs sorted ranges, which std::set gives. Extra modifiers don't block: if
    // ctrl is required, ctrl with shift passes, and an empty requirement passes with anything.
    const bool all_required_mods_pressed =
        std::includes(_pressed_modifiers.begin(), _pressed_modifiers.end(),
                      _required_modifiers.begin(), _required_modifiers.end());
    if (_main_key_pressed && all_required_mods_pressed) {
        // Auto-repeat sends more presses while a key is held; this flag keeps them from activating
        // again.
        if (!_hotkey_active_state) {
            _hotkey_active_state = true;
            emit activate_signal();
        }
    } else if (_hotkey_active_state) {
        _hotkey_active_state = false;
        emit deactivate_signal();
    }
}

void KeyboardListenerWorker::_on_release(const Key& key) {
    std::lock_guard guard(_state_lock);
    if (!_active || !_target_key)
        return;
    const auto mod_type = _get_modifier_type(key);
    const bool key_was_target = _is_main_key(key);
    if (mod_type)
        _pressed_modifiers.erase(*mod_type);
    if (key_was_target)
        _main_key_pressed = false;
    if (_hotkey_active_state &&
        (key_was_target || (mod_type && _required_modifiers.count(*mod_type)))) {
        _hotkey_active_state = false;
        emit deactivate_signal();
    }
}

void KeyboardListenerWorker::run() {
    std::exception_ptr failure;
    std::shared_ptr<KeyboardHook> hook;
    try {
        hook = make_hook_();
        hook->start([this](const Key& key) { _on_press(key); },
                    [this](const Key& key) { _on_release(key); });
        bool stopped_meanwhile = false;
        {
            std::lock_guard guard(_state_lock);
            _listener = hook;
            stopped_meanwhile = !_active;
        }
        // A stop that came while the hook was starting found no hook to stop.
        if (stopped_meanwhile)
            hook->stop();
        hook->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (hook)
            hook->stop();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        log_error_trace("Error in keyboard listener: " + failure_text(failure), failure);
    log_info("Keyboard listener thread finished.");
}

void KeyboardListenerWorker::stop() {
    std::shared_ptr<KeyboardHook> hook;
    {
        std::lock_guard guard(_state_lock);
        _active = false;
        hook = _listener;
    }
    // Called after the lock is released, because a hook's stop may block while a handler needs
    // _state_lock.
    if (hook)
        hook->stop();
}

} // namespace murvela
