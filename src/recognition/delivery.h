// Delivery of recognised text to the focused application: the clipboard and
// synthetic keystrokes. Qt-free interface; backends clipboard_win32.cpp /
// clipboard_x11.cpp and key_injector_win32.cpp / key_injector_x11.cpp.
#pragma once

#include <memory>
#include <string>

namespace murvela {

// Windows virtual-key codes used by the paste.
inline constexpr int VK_CONTROL_CODE = 0x11;
inline constexpr int VK_V_CODE = 86;

// Puts UTF-8 text on the clipboard as Unicode text. Throws on failure with the
// text "Error calling <function> (<code>: <system message>)" or, on X11, the
// equivalent clipboard failure.
void copy_to_clipboard(const std::string& text);

// Whether the clipboard holds exactly this text as Unicode text now, whoever
// serves it: another program may have set it since the copy. A clipboard that
// cannot be read counts as not holding it.
bool clipboard_holds(const std::string& text);

class KeyInjector {
  public:
    virtual ~KeyInjector() = default;
    // One synthetic key-down / key-up of the key with the given virtual-key code.
    virtual void press(int vk) = 0;
    virtual void release(int vk) = 0;
};

std::unique_ptr<KeyInjector> make_key_injector();

} // namespace murvela
