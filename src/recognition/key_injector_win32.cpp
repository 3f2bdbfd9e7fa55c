// Synthetic keystrokes through SendInput, one event per call.
#include "core/win32_text.h"
#include "recognition/delivery.h"

namespace murvela {

namespace {

void send_key(int vk, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    // A keystroke the system does not take is lost without a report.
    ::SendInput(1, &input, sizeof(INPUT));
}

class Win32KeyInjector : public KeyInjector {
  public:
    void press(int vk) override { send_key(vk, false); }
    void release(int vk) override { send_key(vk, true); }
};

} // namespace

std::unique_ptr<KeyInjector> make_key_injector() {
    return std::make_unique<Win32KeyInjector>();
}

} // namespace murvela
