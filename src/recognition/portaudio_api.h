// The PortAudio functions the program uses, resolved at run time, and the
// process-wide initialise/terminate pair.
#pragma once

#include <mutex>
#include <string>

#include <portaudio.h>

namespace murvela::pa {

struct Api {
    decltype(&Pa_Initialize) Initialize = nullptr;
    decltype(&Pa_Terminate) Terminate = nullptr;
    decltype(&Pa_GetErrorText) GetErrorText = nullptr;
    decltype(&Pa_GetDefaultInputDevice) GetDefaultInputDevice = nullptr;
    decltype(&Pa_GetDeviceInfo) GetDeviceInfo = nullptr;
    decltype(&Pa_GetHostApiInfo) GetHostApiInfo = nullptr;
    decltype(&Pa_GetLastHostErrorInfo) GetLastHostErrorInfo = nullptr;
    decltype(&Pa_OpenStream) OpenStream = nullptr;
    decltype(&Pa_StartStream) StartStream = nullptr;
    decltype(&Pa_StopStream) StopStream = nullptr;
    decltype(&Pa_CloseStream) CloseStream = nullptr;
    decltype(&Pa_IsStreamActive) IsStreamActive = nullptr;
    decltype(&Pa_GetStreamInfo) GetStreamInfo = nullptr;
};

extern Api api;

// Loads the audio library and resolves every function. False with error.
bool load(std::string& error);

// Pa_Initialize with standard error silenced. False with error (the
// "Error initializing PortAudio: ..." text).
bool initialize(std::string& error);

// Every call on a stream is made while holding this lock, and only when
// terminated() is false: terminate() takes the same lock, so PortAudio is never
// terminated under a thread that is in the middle of a stream call, and a
// thread that comes later finds the library gone and leaves its stream alone
// (Pa_Terminate has closed it).
std::unique_lock<std::mutex> lock();
bool terminated();

// Pa_Terminate once, at process end, if initialize() succeeded.
void terminate();

} // namespace murvela::pa
