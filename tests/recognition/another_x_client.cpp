#include "another_x_client.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <X11/Xlib.h>

namespace murvela::testing {

unsigned long clipboard_owner() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return None;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner;
}

bool clipboard_owner_changes_from(unsigned long from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clipboard_owner() == from) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool another_program_copies(const std::string& text) {
    const unsigned long before = clipboard_owner();
    // xclip takes the clipboard in a child after its own process has ended.
    FILE* xclip = popen("xclip -selection clipboard -i", "w");
    if (!xclip)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), xclip) == text.size();
    if (pclose(xclip) != 0 || !written)
        return false;
    return clipboard_owner_changes_from(before);
}

} // namespace murvela::testing
