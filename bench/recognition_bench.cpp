// Figures of the recognition pipeline.
//
//   recognition_bench callback
//     The audio callback's cost per 2048-sample block (copy, queue put, level)
//     against a bare 4096-byte memcpy plus one pass summing the samples.
//
//   recognition_bench latency MIC_FILE LIBVOSK MODEL_DIR   (inside the desktop:
//     python3 tests/desktop/harness.py --mic MIC_FILE -- recognition_bench latency ...)
//     Release-to-paste latency, from stop_recognition_thread to the text in a
//     focused text edit, median of 10, next to its fixed floor: the 0.3 s wait,
//     up to 0.1 s for the feeding loop to notice, and the stream stop.
#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/shared_objects.h"
#include "recognition/capture_stream.h"
#include "recognition/delivery.h"
#include "recognition/level.h"
#include "recognition/portaudio_api.h"
#include "recognition/recognition_thread.h"
#include "recognition/vosk_api.h"

using namespace murvela;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Takes a copy to sort. For an even count it averages the two middle values: with 50 batches those
// at indexes 24 and 25. v must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A 440 Hz sine at 16000 samples a second, about 56 periods in 2048 samples. The peak of 9000
// stays well inside the 16-bit range.
std::vector<std::int16_t> speech_like_block() {
    std::vector<std::int16_t> b(BLOCK_SIZE);
    for (int i = 0; i < BLOCK_SIZE; ++i)
        b[i] =
            static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * M_PI * 440.0 * i / 16000)));
    return b;
}

// Results of the timed loops are stored here; a volatile write cannot be dropped, so the compiler
// has to keep the work that leads to it.
volatile std::int64_t sink;

// Each round times one batch of the callback, the floor and the level in turn, so that a change in
// the machine's load touches all three series. A batch is timed as a whole and divided by its 1000
// calls, which keeps the clock's own cost out: 2 ms per batch gives 2000 ns per call.
int bench_callback() {
    const auto block = speech_like_block();
    constexpr int batch = 1000, batches = 50;
    vosk_active.set();
    std::vector<double> callback_ns, floor_ns, level_ns;
    std::vector<char> copy(BLOCK_SIZE * 2);
    for (int round = 0; round < batches; ++round) {
        auto t = Clock::now();
        for (int i = 0; i < batch; ++i)
            audio_callback_vosk(block.data(), BLOCK_SIZE, nullptr, 0);
        callback_ns.push_back(seconds_since(t) * 1e9 / batch);
        // Both queues are emptied outside the timed spans, so that what one batch queued does not
        // pile up in memory over the 50 batches.
        while (q_vosk.try_take()) {
        }
        while (audio_level_queue.try_take()) {
        }

        t = Clock::now();
        for (int i = 0; i < batch; ++i) {
            std::memcpy(copy.data(), block.data(), copy.size());
            std::int64_t sum = 0;
            const auto* s = reinterpret_cast<const std::int16_t*>(copy.data());
            for (int k = 0; k < BLOCK_SIZE; ++k)
                sum += s[k];
            sink = sum;
        }
        floor_ns.push_back(seconds_since(t) * 1e9 / batch);

        t = Clock::now();
        double levels = 0;
        for (int i = 0; i < batch; ++i)
            levels += block_level(reinterpret_cast<const char*>(block.data()), BLOCK_SIZE * 2);
        sink = static_cast<std::int64_t>(levels);
        level_ns.push_back(seconds_since(t) * 1e9 / batch);
    }
    vosk_active.clear();
    const double cb = median(callback_ns), fl = median(floor_ns);
    std::printf("audio callback per 2048-sample block: %.0f ns (median of %d batches of %d)\n", cb,
                batches, batch);
    std::printf("  of which the level alone: %.0f ns\n", median(level_ns));
    std::printf("floor (memcpy 4096 bytes + one summing pass): %.0f ns\n", fl);
    std::printf("ratio callback / floor: %.1f\n", cb / fl);
    // 2048 samples at 16000 a second last 0.128 s, or 128e6 ns: a callback of 6400 ns would take
    // 0.005 % of it.
    std::printf("share of the 128 ms block period: %.5f %%\n", cb / 128e6 * 100);
    return 0;
}

// Writes raw 16-bit samples without a header: 4800 of silence, 8000 of tone (0.5 s) and 48000 of
// silence, 60800 samples or 121600 bytes in all.
void write_mic(const char* path) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(0.3 * SAMPLE_RATE), 0);
    for (int i = 0; i < SAMPLE_RATE / 2; ++i)
        s.push_back(
            static_cast<std::int16_t>(std::lround(9830 * std::sin(2 * M_PI * 440.0 * i / 16000))));
    s.resize(s.size() + 3 * SAMPLE_RATE, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
}

// Waits up to 20 s until n levels have been taken from the queue. The count lives outside the
// predicate because qWaitFor calls that repeatedly. With n = 0 it empties the queue and returns at
// once.
bool wait_levels(int n) {
    int count = 0;
    return QTest::qWaitFor(
        [&] {
            while (audio_level_queue.try_take())
                ++count;
            return count >= n;
        },
        20000);
}

int bench_latency(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: recognition_bench latency MIC_FILE LIBVOSK MODEL_DIR\n");
        return 2;
    }
    write_mic(argv[2]); // before the audio library looks at the device
    QApplication app(argc, argv);
    std::string error;
    // The chain stops at the first step that fails, so the steps after it cannot overwrite its
    // message.
    if (!vosk::load(argv[3], error) || !pa::load(error) || !pa::initialize(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    vosk::api.set_log_level(-1);
    model = vosk::api.model_new(argv[4]);
    recognizer = model ? vosk::api.recognizer_new(model, static_cast<float>(SAMPLE_RATE)) : nullptr;
    if (!recognizer)
        return 1;
    keyboard_controller = make_key_injector().release();

    QTextEdit target;
    target.show();
    target.activateWindow();
    // The text is delivered to whatever has the focus, so no run may start before the edit's
    // window is active.
    if (!QTest::qWaitForWindowActive(&target, 10000))
        return 1;

    constexpr int runs = 10;
    std::vector<double> latencies;
    Clock::time_point released, pasted;
    // Each change overwrites the time, so the last one before the wait below ends is what counts.
    // clear() can fire this signal too, which is why pasted is reset after it in each run.
    QObject::connect(&target, &QTextEdit::textChanged, [&] { pasted = Clock::now(); });
    std::fflush(stdout);
    for (int run = 0; run < runs; ++run) {
        target.clear();
        pasted = {};
        start_recognition_thread();
        // At one level per block, ten levels are about 1.28 s of audio, so the release comes while
        // the stream is well under way.
        if (!wait_levels(10))
            return 1;
        released = Clock::now();
        stop_recognition_thread();
        // qWaitFor keeps the event loop running, without which the edit could not receive the
        // paste. The second wait lets the recognition thread end before the next run starts
        // another; it comes after the paste and does not enter the latency.
        if (!QTest::qWaitFor([&] { return target.toPlainText() == QStringLiteral("привет"); },
                             10000) ||
            !QTest::qWaitFor([&] { return !vosk_thread->is_alive(); }, 10000))
            return 1;
        latencies.push_back(std::chrono::duration<double>(pasted - released).count());
    }

    // The stream stop alone, on the same device.
    std::vector<double> stops;
    // The floor needs the stop time of this very device, so it is measured on a stream of its own.
    // 300 ms lets about two blocks pass before the stop.
    for (int run = 0; run < runs; ++run) {
        CaptureStream stream(SAMPLE_RATE, BLOCK_SIZE, DEVICE, 1, audio_callback_vosk);
        stream.start();
        wait_levels(0);
        QTest::qWait(300);
        const auto t = Clock::now();
        stream.stop();
        stops.push_back(seconds_since(t));
        stream.close();
    }
    const double lat = median(latencies), stop = median(stops);
    std::printf("release-to-paste latency: median %.3f s over %d dictations (min %.3f, max %.3f)\n",
                lat, runs, *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));
    std::printf("stream stop: median %.3f s\n", stop);
    // The two ends differ by the loop's 0.1 s: a stop of 0.020 s gives 0.320 .. 0.420 s.
    std::printf("floor: 0.3 s wait + 0..0.1 s loop exit + stream stop = %.3f .. %.3f s\n",
                0.3 + stop, 0.4 + stop);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "callback";
    if (mode == "callback")
        return bench_callback();
    if (mode == "latency")
        return bench_latency(argc, argv);
    std::fprintf(stderr,
                 "usage: recognition_bench [callback | latency MIC_FILE LIBVOSK MODEL_DIR]\n");
    return 2;
}
