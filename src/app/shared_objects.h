// Process-wide objects through which the threads meet. Made once before the
// start-up sequence and never destroyed: the process ends with std::_Exit, so
// no destructor can run under a background thread that still uses them.
#pragma once

#include <string>
#include <vector>

#include "blocking_queue.h"
#include "manual_event.h"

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
// The key injector for the paste; set by make_shared_objects.
extern KeyInjector* keyboard_controller;

// Makes the objects that need the platform (the key injector).
void make_shared_objects();

} // namespace murvela
