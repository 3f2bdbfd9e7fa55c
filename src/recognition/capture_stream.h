// The capture stream over the audio library and the audio layer's error kind.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <portaudio.h>

namespace murvela {

// What the audio library reports for an unanticipated host error.
struct HostErrorInfo {
    std::string host_api_name;
    long error_code = 0;
    std::string error_text;
};

// The error text, built as: the message (context + ": " + the library's text
// for the code, the library's text alone when there is no context, or the
// whole message when there is no code); then " [PaErrorCode N]" when there is
// a code; then, for a host error, "<text so far>: '<host text>' [<host api>
// error <host code>]".
std::string port_audio_error_text(const std::string& message, std::optional<PaError> code,
                                  const std::string& code_text,
                                  const std::optional<HostErrorInfo>& host);

class PortAudioError : public std::runtime_error {
  public:
    // A whole message of its own, without a code.
    explicit PortAudioError(const std::string& message);
    // A context (may be empty) and the library's error code; for
    // paUnanticipatedHostError the library's last host error is added.
    PortAudioError(const std::string& context, PaError code);

    std::optional<PaError> code() const { return code_; }
    const std::optional<HostErrorInfo>& host_error() const { return host_; }

  private:
    PortAudioError(std::string text, std::optional<PaError> code,
                   std::optional<HostErrorInfo> host);
    std::optional<PaError> code_;
    std::optional<HostErrorInfo> host_;
};

// One input-only stream: 16-bit mono samples, no stream flags, the device's
// high input latency. Every call into the audio library holds pa::lock() and
// is skipped once the library has been terminated (which closed the stream).
class CaptureStream {
  public:
    using Callback =
        std::function<void(const void* indata, unsigned long frames,
                           const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status)>;

    // Opens the stream, stopped: on the default input device when device is
    // none. Throws PortAudioError.
    CaptureStream(int samplerate, int blocksize, std::optional<int> device, int channels,
                  Callback callback);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Throws PortAudioError; an already running stream counts as started.
    void start();
    // Waits for the pending buffers; never fails.
    void stop();
    // Releases the stream; never fails; a second close does nothing.
    void close();
    // False once closed; throws PortAudioError when the library cannot tell.
    bool active();
    bool closed() const { return stream_ == nullptr; }

  private:
    static int stream_callback(const void* input, void* output, unsigned long frames,
                               const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status,
                               void* user_data);

    PaStream* stream_ = nullptr;
    Callback callback_;
};

} // namespace murvela
