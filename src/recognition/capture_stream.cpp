#include "recognition/capture_stream.h"

#include <cstdio>
#include <exception>

#include "core/trace.h"
#include "recognition/level.h"
#include "recognition/portaudio_api.h"

namespace murvela {

// Compilation stops if one of these values differs from PortAudio's, so the status bits given to
// the callback can be tested against stream_status without translation.
static_assert(stream_status::input_underflow == paInputUnderflow);
static_assert(stream_status::input_overflow == paInputOverflow);
static_assert(stream_status::output_underflow == paOutputUnderflow);
static_assert(stream_status::output_overflow == paOutputOverflow);
static_assert(stream_status::priming_output == paPrimingOutput);

namespace {

// The name the open failure quotes.
constexpr const char* stream_type_name = "CaptureStream";

std::optional<HostErrorInfo> last_host_error() {
    const PaHostErrorInfo* info = pa::api.GetLastHostErrorInfo();
    if (!info)
        return std::nullopt;
    HostErrorInfo host;
    host.error_code = info->errorCode;
    host.error_text = info->errorText ? info->errorText : "";
    // The error names its host API by type, not by index, so the list is searched. It ends at the
    // first index for which the library returns null; with no match the name stays empty.
    for (PaHostApiIndex i = 0;; ++i) {
        const PaHostApiInfo* api = pa::api.GetHostApiInfo(i);
        if (!api)
            break;
        if (api->type == info->hostApiType) {
            host.host_api_name = api->name ? api->name : "";
            break;
        }
    }
    return host;
}

} // namespace

// For example, message "A", code -1, code text "B" and a host error 5 with text "D" from API "C"
// give "A: B [PaErrorCode -1]: 'D' [C error 5]".
std::string port_audio_error_text(const std::string& message, std::optional<PaError> code,
                                  const std::string& code_text,
                                  const std::optional<HostErrorInfo>& host) {
    std::string text = message;
    if (code) {
        text = message.empty() ? code_text : message + ": " + code_text;
        text += " [PaErrorCode " + std::to_string(*code) + "]";
    }
    if (host)
        text += ": '" + host->error_text + "' [" + host->host_api_name + " error " +
                std::to_string(host->error_code) + "]";
    return text;
}

PortAudioError::PortAudioError(const std::string& message)
    : PortAudioError(message, std::nullopt, std::nullopt) {}

// The host error is fetched only for this code, since PortAudio's record is meaningful only after
// a call has returned it.
PortAudioError::PortAudioError(const std::string& context, PaError code)
    : PortAudioError(context, code,
                     code == paUnanticipatedHostError ? last_host_error() : std::nullopt) {}

// The base class is initialised before the members, so the text is built from host before host is
// moved into host_.
PortAudioError::PortAudioError(std::string text, std::optional<PaError> code,
                               std::optional<HostErrorInfo> host)
    : std::runtime_error(port_audio_error_text(
          text, code, code && pa::api.GetErrorText ? pa::api.GetErrorText(*code) : "", host)),
      code_(code), host_(std::move(host)) {}

CaptureStream::CaptureStream(int samplerate, int blocksize, std::optional<int> device, int channels,
                             Callback callback)
    : callback_(std::move(callback)) {
    auto guard = pa::lock();
    if (pa::terminated())
        throw PortAudioError("The audio library has been terminated");
    // Without a default input device the index is paNoDevice, -1; the lookup then returns null and
    // the error reads "Error querying device -1".
    const PaDeviceIndex index = device ? *device : pa::api.GetDefaultInputDevice();
    const PaDeviceInfo* info = pa::api.GetDeviceInfo(index);
    if (!info)
        throw PortAudioError("Error querying device " + std::to_string(index));

    PaStreamParameters input{};
    input.device = index;
    input.channelCount = channels;
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultHighInputLatency;
    input.hostApiSpecificStreamInfo = nullptr;

    PaStream* stream = nullptr;
    // The null third argument means no output side. The library keeps this as user data, so the
    // object must stay at its address while the stream is open.
    const PaError err = pa::api.OpenStream(&stream, &input, nullptr, samplerate,
                                           static_cast<unsigned long>(blocksize), paNoFlag,
                                           &CaptureStream::stream_callback, this);
    if (err < 0)
        throw PortAudioError(std::string("Error opening ") + stream_type_name, err);
    // The destructor does not run when a constructor throws, so the opened stream has to be closed
    // here.
    if (!pa::api.GetStreamInfo(stream)) {
        pa::api.CloseStream(stream);
        throw PortAudioError("Could not obtain stream info");
    }
    stream_ = stream;
}

CaptureStream::~CaptureStream() {
    close();
}

void CaptureStream::start() {
    auto guard = pa::lock();
    if (!stream_ || pa::terminated())
        throw PortAudioError("Error starting stream: the stream is closed");
    const PaError err = pa::api.StartStream(stream_);
    if (err < 0 && err != paStreamIsNotStopped)
        throw PortAudioError("Error starting stream", err);
}

// The wait for pending buffers happens with pa::lock() held, so the callback must not wait for
// that lock.
void CaptureStream::stop() {
    auto guard = pa::lock();
    if (stream_ && !pa::terminated())
        pa::api.StopStream(stream_);
}

void CaptureStream::close() {
    auto guard = pa::lock();
    if (stream_ && !pa::terminated())
        pa::api.CloseStream(stream_);
    // Cleared even after termination, when the library call is skipped, so closed() holds in both
    // cases.
    stream_ = nullptr;
}

bool CaptureStream::active() {
    auto guard = pa::lock();
    if (!stream_ || pa::terminated())
        return false;
    const PaError result = pa::api.IsStreamActive(stream_);
    // Negative results are errors, 1 means active and 0 inactive. With the empty context the
    // message starts directly with the library's own text.
    if (result < 0)
        throw PortAudioError("", result);
    return result == 1;
}

// Exceptions must not pass into the C library that calls this, so whatever the callback throws is
// written to stderr, and paAbort ends the capture.
int CaptureStream::stream_callback(const void* input, void*, unsigned long frames,
                                   const PaStreamCallbackTimeInfo* time,
                                   PaStreamCallbackFlags status, void* user_data) {
    auto* self = static_cast<CaptureStream*>(user_data);
    try {
        self->callback_(input, frames, time, status);
        return paContinue;
    } catch (...) {
        const std::string line =
            "Audio callback failed, capture stopped: " + failure_text(std::current_exception()) +
            "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return paAbort;
    }
}

} // namespace murvela
