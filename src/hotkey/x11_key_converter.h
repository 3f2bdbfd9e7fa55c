// Conversion of X key events into the key model, from tables made in
// advance from the keyboard map. Qt-free; used on the hook thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "hotkey/key.h"

struct _XDisplay;

namespace murvela::x11 {

struct KeyTables;

class KeyConverter {
  public:
    KeyConverter();
    ~KeyConverter();

    // Reads the display's keyboard map and makes the tables again. Throws
    // when the map cannot be read.
    void rebuild(_XDisplay* display);

    // The key of an event with this keycode and core state (modifiers and
    // group before the event); the group becomes the one in use.
    Key convert(int keycode, unsigned x_state);

    // The character of the key with this keycode with no modifier held, in
    // the group in use, or none.
    std::optional<char16_t> base_character(int keycode) const;

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<KeyTables> tables_;
    int group_ = 0;
};

} // namespace murvela::x11
