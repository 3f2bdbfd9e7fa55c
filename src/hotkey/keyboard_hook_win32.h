// Internals of the Windows keyboard hook that the hook benchmark measures.
// Windows only.
#pragma once

#include "core/win32_text.h"

namespace murvela::win32_hook {

// Posted by the hook procedure to the hook thread's own queue: wParam is the
// window message, lParam the VK, or for a Unicode packet the scan code with
// packet_mark set.
inline constexpr UINT event_message = WM_USER + 0x10;
// Posted to the hook thread to end its loop.
inline constexpr UINT stop_message = WM_USER + 1;
inline constexpr LPARAM packet_mark = 0x10000;

// The WH_KEYBOARD_LL procedure. It runs on the thread that installed it, posts
// one event_message there and passes the event on.
LRESULT CALLBACK procedure(int code, WPARAM wparam, LPARAM lparam);

} // namespace murvela::win32_hook
