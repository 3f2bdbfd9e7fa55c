#include "recognition/portaudio_api.h"

#include "core/platform.h"
#include "core/shared_library.h"

namespace murvela::pa {

Api api;

namespace {

std::mutex& audio_mutex() {
    // Allocated once and never deleted, so a detached thread that still takes the lock during
    // process exit finds a live mutex.
    static auto* m = new std::mutex();
    return *m;
}
bool initialized = false;
bool terminated_flag = false;

const char* library_name() {
#ifdef _WIN32
    return "libportaudio.dll";
#else
    return "libportaudio.so.2";
#endif
}

template <typename Fn>
bool resolve(SharedLibrary& lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(lib.symbol(name));
    if (!out)
        error = std::string("function ") + name + " not found in the audio library";
    return out != nullptr;
}

} // namespace

bool load(std::string& error) {
    auto lib = SharedLibrary::open(library_name(), error);
    if (!lib)
        return false;
    // Filled locally and copied to api after the last name resolves: the chain stops at the first
    // missing function, error names it, and api keeps its former contents.
    Api a;
    if (!resolve(*lib, "Pa_Initialize", a.Initialize, error) ||
        !resolve(*lib, "Pa_Terminate", a.Terminate, error) ||
        !resolve(*lib, "Pa_GetErrorText", a.GetErrorText, error) ||
        !resolve(*lib, "Pa_GetDefaultInputDevice", a.GetDefaultInputDevice, error) ||
        !resolve(*lib, "Pa_GetDeviceInfo", a.GetDeviceInfo, error) ||
        !resolve(*lib, "Pa_GetHostApiInfo", a.GetHostApiInfo, error) ||
        !resolve(*lib, "Pa_GetLastHostErrorInfo", a.GetLastHostErrorInfo, error) ||
        !resolve(*lib, "Pa_OpenStream", a.OpenStream, error) ||
        !resolve(*lib, "Pa_StartStream", a.StartStream, error) ||
        !resolve(*lib, "Pa_StopStream", a.StopStream, error) ||
        !resolve(*lib, "Pa_CloseStream", a.CloseStream, error) ||
        !resolve(*lib, "Pa_IsStreamActive", a.IsStreamActive, error) ||
        !resolve(*lib, "Pa_GetStreamInfo", a.GetStreamInfo, error))
        return false;
    api = a;
    lib.release(); // never unloaded
    return true;
}

bool initialize(std::string& error) {
    PaError err = platform::with_stderr_silenced([] { return api.Initialize(); });
    if (err != paNoError) {
        error = std::string("Error initializing PortAudio: ") + api.GetErrorText(err) +
                " [PaErrorCode " + std::to_string(err) + "]";
        return false;
    }
    initialized = true;
    return true;
}

std::unique_lock<std::mutex> lock() {
    return std::unique_lock(audio_mutex());
}

bool terminated() {
    return terminated_flag;
}

void terminate() {
    auto guard = lock();
    // The flag changes under the lock, so a thread that holds it and has read terminated() as
    // false finishes its stream call first. A second call does nothing.
    if (initialized && !terminated_flag) {
        terminated_flag = true;
        api.Terminate();
    }
}

} // namespace murvela::pa
