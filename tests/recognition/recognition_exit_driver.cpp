// Ends the process while a recognition thread is at a given point of its run,
// stream open: "feeding" (inside the feeding loop), "stopping" (just after the
// release) or "pasting" (in the wait between the clipboard and the paste).
// Usage: recognition_exit_driver MODEL_DIR MODE. Exits with status 7.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cstdio>
#include <string>

#include "app/process.h"
#include "core/constants.h"
#include "core/shared_objects.h"
#include "recognition/recognition_thread.h"
#include "recognition/vosk_api.h"

using namespace murvela;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::string error;
    if (!set_up_process(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    QApplication app(argc, argv);
    vosk::api.set_log_level(-1);
    model = vosk::api.model_new(argv[1]);
    recognizer = model ? vosk::api.recognizer_new(model, static_cast<float>(SAMPLE_RATE)) : nullptr;
    if (!recognizer)
        finish_process(4);

    const std::string mode = argv[2];
    start_recognition_thread();
    if (!wait_levels(mode == "feeding" ? 3 : 10))
        finish_process(5);
    if (mode == "stopping") {
        stop_recognition_thread();
    } else if (mode == "pasting") {
        stop_recognition_thread();
        // Owning the clipboard is known locally; reading it could wait for
        // another program that owns it.
        if (!QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 20000))
            finish_process(6);
    }
    finish_process(7);
}
