// Synthetic keystrokes through the XTest extension. The Windows virtual-key
// codes of the paste are mapped to their X keysyms.
#include <mutex>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "recognition/delivery.h"

namespace murvela {

namespace {

KeySym keysym_for_vk(int vk) {
    if (vk == VK_CONTROL_CODE)
        return XK_Control_L;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return static_cast<KeySym>(vk >= 'A' ? vk - 'A' + 'a' : vk);
    return NoSymbol;
}

class X11KeyInjector : public KeyInjector {
  public:
    void press(int vk) override { send(vk, True); }
    void release(int vk) override { send(vk, False); }

  private:
    // The display connection is opened at the first keystroke and kept.
    void send(int vk, Bool down) {
        std::lock_guard guard(mutex_);
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            if (!display_)
                throw std::runtime_error("cannot open the X display for key injection");
        }
        const KeySym sym = keysym_for_vk(vk);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0)
            throw std::runtime_error("no key code for virtual key " + std::to_string(vk));
        XTestFakeKeyEvent(display_, code, down, CurrentTime);
        XSync(display_, False);
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
};

} // namespace

std::unique_ptr<KeyInjector> make_key_injector() {
    return std::make_unique<X11KeyInjector>();
}

} // namespace murvela
