// The few functions of the Vosk C API the program uses, resolved at run time
// from the library beside the executable.
#pragma once

#include <string>

struct VoskModel;
struct VoskRecognizer;

namespace murvela::vosk {

using set_log_level_fn = void (*)(int);
using model_new_fn = VoskModel* (*)(const char*);
using recognizer_new_fn = VoskRecognizer* (*)(VoskModel*, float);
using recognizer_set_words_fn = void (*)(VoskRecognizer*, int);
using recognizer_accept_waveform_fn = int (*)(VoskRecognizer*, const char*, int);
using recognizer_final_result_fn = const char* (*)(VoskRecognizer*);
using recognizer_reset_fn = void (*)(VoskRecognizer*);

struct Api {
    set_log_level_fn set_log_level = nullptr;
    model_new_fn model_new = nullptr;
    recognizer_new_fn recognizer_new = nullptr;
    recognizer_set_words_fn recognizer_set_words = nullptr;
    recognizer_accept_waveform_fn recognizer_accept_waveform = nullptr;
    recognizer_final_result_fn recognizer_final_result = nullptr;
    recognizer_reset_fn recognizer_reset = nullptr;
};

// The resolved functions; valid after load() succeeded.
extern Api api;

// The library's file name beside the executable ("libvosk.so" / "libvosk.dll").
const char* library_file_name();

// Loads the library at path and resolves every function. False with error.
bool load(const std::string& path, std::string& error);

} // namespace murvela::vosk
