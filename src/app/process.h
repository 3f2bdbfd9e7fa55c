// Process set-up before the start-up sequence, and the one place that ends
// the process.
#pragma once

#include <string>

namespace murvela {

// Makes the shared objects that need the platform (the key injector).
void make_shared_objects();

// Loads the recognizer and audio libraries, initialises the audio library,
// opens the log and makes the shared objects. False with a one-line
// description when any of it fails; nothing has been logged then.
bool set_up_process(std::string& error);

// Ends the process with the given status: standard output is flushed, the
// audio library terminated (never under a thread in a stream call), and the
// process leaves without running destructors or, on Windows, any library's
// unload code (platform::end_process), so nothing is torn down under a
// background thread that is still running or was cut off while ending.
[[noreturn]] void finish_process(int status);

} // namespace murvela
