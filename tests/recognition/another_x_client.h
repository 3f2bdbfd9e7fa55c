// Another X client and the clipboard: the owner as the X server sees it, and
// another program taking the clipboard. Both use connections of their own and
// never run the calling thread's event loop, so a test can hold back whatever
// this process has queued for its GUI thread until the other program owns the
// clipboard.
#pragma once

#include <string>

namespace murvela::testing {

// The window that owns the clipboard (0 for none).
unsigned long clipboard_owner();

// Waits up to 10 s until the clipboard's owner is no longer 'from'.
bool clipboard_owner_changes_from(unsigned long from);

// xclip takes the clipboard with text, served from a child process until
// another client takes it; true once the X server names the new owner.
bool another_program_copies(const std::string& text);

} // namespace murvela::testing
