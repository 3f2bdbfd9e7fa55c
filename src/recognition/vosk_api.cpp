#include "recognition/vosk_api.h"

#include "core/shared_library.h"

namespace murvela::vosk {

Api api;

const char* library_file_name() {
#ifdef _WIN32
    return "libvosk.dll";
#else
    return "libvosk.so";
#endif
}

namespace {
template <typename Fn>
bool resolve(SharedLibrary& lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(lib.symbol(name));
    if (!out)
        error = std::string("function ") + name + " not found in the recognizer library";
    return out != nullptr;
}
} // namespace

bool load(const std::string& path, std::string& error) {
    auto lib = SharedLibrary::open(path, error);
    if (!lib)
        return false;
    // A separate table keeps api unchanged when a function is missing: the chain stops at the
    // first name that fails to resolve, and error reports it.
    Api loaded;
    if (!resolve(*lib, "vosk_set_log_level", loaded.set_log_level, error) ||
        !resolve(*lib, "vosk_model_new", loaded.model_new, error) ||
        !resolve(*lib, "vosk_recognizer_new", loaded.recognizer_new, error) ||
        !resolve(*lib, "vosk_recognizer_set_words", loaded.recognizer_set_words, error) ||
        !resolve(*lib, "vosk_recognizer_accept_waveform", loaded.recognizer_accept_waveform,
                 error) ||
        !resolve(*lib, "vosk_recognizer_final_result", loaded.recognizer_final_result, error) ||
        !resolve(*lib, "vosk_recognizer_reset", loaded.recognizer_reset, error))
        return false;
    api = loaded;
    lib.release(); // never unloaded
    return true;
}

} // namespace murvela::vosk
