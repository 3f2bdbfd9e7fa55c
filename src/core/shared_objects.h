// Process-wide objects through which the threads meet. Made once before the
// start-up sequence and never destroyed: the process ends with std::_Exit, so
// no destructor can run under a background thread that still uses them.
#pragma once

#include <string>
#include <vector>

#include "core/blocking_queue.h"
#include "core/manual_event.h"

struct VoskModel;
struct VoskRecognizer;

namespace murvela {

class KeyInjector;

// The recognition model folder beside the executable: resource_path("model"),
// set by the process set-up.
extern std::string MODEL_PATH;

// One audio block: BLOCK_SIZE frames of 16-bit little-endian mono samples.
using AudioBlock = std::vector<char>;

extern BlockingQueue<AudioBlock>& q_vosk;
extern BlockingQueue<double>& audio_level_queue;
extern ManualEvent& vosk_active;
extern VoskModel* model;
extern VoskRecognizer* recognizer;
// The key injector for the paste; made by the process set-up.
extern KeyInjector* keyboard_controller;

} // namespace murvela
