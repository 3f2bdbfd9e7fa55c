#include "recognition/recognition_thread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include "core/constants.h"
#include "core/log.h"
#include "core/progress.h"
#include "core/shared_objects.h"
#include "core/trace.h"
#include "recognition/capture_stream.h"
#include "recognition/delivery.h"
#include "recognition/level.h"
#include "recognition/vosk_api.h"

namespace murvela {

std::unique_ptr<BackgroundThread> vosk_thread;

std::unique_ptr<BackgroundThread> BackgroundThread::start(std::function<void()> body) {
    std::unique_ptr<BackgroundThread> t(new BackgroundThread());
    // The thread shares ownership of the flag, so the handle may be destroyed while body runs. The
    // flag drops after body returns; an exception leaving body would end the process through
    // std::terminate.
    std::thread([alive = t->alive_, body = std::move(body)] {
        body();
        alive->store(false, std::memory_order_release);
    }).detach();
    return t;
}

namespace {

using namespace std::chrono_literals;

// How long the feeding loop waits for a block before it looks at vosk_active.
constexpr auto block_wait = 100ms;
// Between the clipboard and the paste keystrokes.
constexpr auto paste_delay = 300ms;

template <typename T> void drain(BlockingQueue<T>& queue) {
    while (!queue.empty()) {
        if (!queue.try_take())
            break;
    }
}

void paste() {
    if (!keyboard_controller)
        throw TracedError("no key injector");
    const int v_key_code = VK_V_CODE;
    keyboard_controller->press(VK_CONTROL_CODE);
    keyboard_controller->press(v_key_code);
    keyboard_controller->release(v_key_code);
    keyboard_controller->release(VK_CONTROL_CODE);
}

} // namespace

// {"text": "hello"} yields hello, {} yields an empty string, and {"text": 5} throws. The returned
// string is a copy, independent of the recognizer's buffer.
std::string recognized_text_of(const char* final_result) {
    if (!final_result)
        throw TracedError("the recognizer gave no final result");
    const QByteArray bytes(final_result);
    // The JSON reader replaces bad UTF-8; check it first so that no text is
    // silently altered.
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    if (decoder.hasError())
        throw TracedError("the final result is not valid UTF-8");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw TracedError("the final result is not JSON: " + error.errorString().toStdString() +
                          " at offset " + std::to_string(error.offset));
    if (!doc.isObject())
        throw TracedError("the final result is not a JSON object");
    const QJsonValue text = doc.object().value(QStringLiteral("text"));
    if (text.isUndefined())
        return {};
    if (!text.isString())
        throw TracedError("the final result's \"text\" is not a string");
    return text.toString().toStdString();
}

void start_recognition_thread() {
    if (vosk_thread && vosk_thread->is_alive())
        return;
    // Set before the thread starts, since its loop would otherwise end at once. The queues are
    // emptied before the start too, so blocks and levels left from the previous run are not taken
    // for new ones.
    vosk_active.set();
    drain(q_vosk);
    drain(audio_level_queue);
    vosk_thread = BackgroundThread::start(recognition_thread_func);
}

void stop_recognition_thread() {
    vosk_active.clear();
}

void recognition_thread_func() {
    if (!recognizer)
        return;
    std::unique_ptr<CaptureStream> stream;
    try {
        stream = std::make_unique<CaptureStream>(SAMPLE_RATE, BLOCK_SIZE, DEVICE, 1,
                                                 audio_callback_vosk);
        stream->start();
        vosk::api.recognizer_reset(recognizer);
        progress("Vosk thread: Recognition started");

        while (vosk_active.is_set()) {
            std::optional<AudioBlock> data = q_vosk.take_for(block_wait);
            if (!data)
                continue;
            if (vosk::api.recognizer_accept_waveform(recognizer, data->data(),
                                                     static_cast<int>(data->size())) < 0)
                throw TracedError("Failed to process waveform");
        }
        progress("Vosk thread: Recording stopped");

        stream->stop();
        stream->close();

        const std::string recognized_text =
            recognized_text_of(vosk::api.recognizer_final_result(recognizer));
        progress("Vosk thread: Result: '" + recognized_text + "'");

        if (!recognized_text.empty()) {
            copy_to_clipboard(recognized_text);
            std::this_thread::sleep_for(paste_delay);
            // Meanwhile another program may have set the clipboard (a
            // clipboard manager, a sync tool, the user copying): Ctrl+V would
            // type its text instead. A failure of the second copy is a
            // clipboard failure like that of the first: nothing is pasted.
            if (!clipboard_holds(recognized_text)) {
                log_warning("Vosk thread: Clipboard changed before the paste; copying the text "
                            "again.");
                copy_to_clipboard(recognized_text);
            }
            try {
                paste();
                progress("Vosk thread: Pasted.");
            } catch (...) {
                log_error_trace("Vosk thread: Paste error: " +
                                    failure_text(std::current_exception()),
                                std::current_exception());
            }
        }
    } catch (const PortAudioError& e) {
        log_error(std::string("Vosk thread: PortAudioError: ") + e.what());
    } catch (...) {
        log_error_trace("Vosk thread: Error: " + failure_text(std::current_exception()),
                        std::current_exception());
    }

    try {
        if (stream && !stream->closed()) {
            if (stream->active())
                stream->stop();
            stream->close();
        }
        drain(q_vosk);
        progress("Vosk thread: Finished");
    } catch (...) {
        const std::string line =
            "Vosk thread: clean-up failed: " + failure_text(std::current_exception()) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    // Leaving the scope closes a stream the clean-up could not release, so no
    // stream goes on filling q_vosk after its thread has ended.
}

} // namespace murvela
