// What the recognition tests on the private desktop share: the real recognizer
// library with the tiny model, the real audio library reading the paced file
// microphone, a focused paste target, and the progress lines and log records
// of each case.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/log.h"
#include "core/log_file.h"
#include "core/shared_objects.h"
#include "recognition/delivery.h"
#include "recognition/portaudio_api.h"
#include "recognition/recognition_thread.h"
#include "recognition/vosk_api.h"

namespace murvela::testing {

namespace fs = std::filesystem;

// Samples of the microphone file: silence, an optional 440 Hz tone at -10 dBFS, silence.
inline std::vector<std::int16_t> mic_samples(double lead_s, double tone_s, double tail_s) {
    std::vector<std::int16_t> s;
    const auto n = [](double sec) { return static_cast<std::size_t>(sec * SAMPLE_RATE); };
    s.resize(n(lead_s), 0);
    for (std::size_t i = 0; i < n(tone_s); ++i)
        s.push_back(static_cast<std::int16_t>(
            std::lround(0.3 * 32767 * std::sin(2 * M_PI * 440.0 * i / SAMPLE_RATE))));
    s.resize(s.size() + n(tail_s), 0);
    return s;
}

// The next stream that opens the microphone plays these samples from the start.
inline void set_mic(const std::vector<std::int16_t>& samples) {
    const fs::path mic(MURVELA_TEST_MIC);
    const fs::path part = mic.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * 2));
    }
    fs::rename(part, mic);
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order of the recognizer calls, recorded by wrappers around the library's.
struct RecognizerCalls {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<std::size_t> fed{0};
    vosk::Api real;
    void add(const char* c) {
        std::lock_guard g(mutex);
        calls.emplace_back(c);
    }
    std::vector<std::string> take() {
        std::lock_guard g(mutex);
        return std::exchange(calls, {});
    }
};
inline RecognizerCalls& recognizer_calls() {
    static auto* r = new RecognizerCalls();
    return *r;
}

// Recognizer and key injector set up once per process.
class PipelineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "recognition_desktop_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);

        // The audio library looks at the device when it initialises: the
        // microphone's file must exist by then.
        if (!std::getenv("MURVELA_TEST_NO_INPUT_DEVICE"))
            set_mic(mic_samples(0.5, 0, 0));
        std::string error;
        ASSERT_TRUE(vosk::load(MURVELA_VOSK_LIBRARY, error)) << error;
        ASSERT_TRUE(pa::load(error)) << error;
        ASSERT_TRUE(pa::initialize(error)) << error;
        vosk::api.set_log_level(-1);
        model = vosk::api.model_new(MURVELA_TINY_MODEL_DIR);
        ASSERT_TRUE(model);
        recognizer = vosk::api.recognizer_new(model, static_cast<float>(SAMPLE_RATE));
        ASSERT_TRUE(recognizer);
        vosk::api.recognizer_set_words(recognizer, 0);
        keyboard_controller = make_key_injector().release();

        auto& rc = recognizer_calls();
        rc.real = vosk::api;
        vosk::api.recognizer_reset = [](VoskRecognizer* r) {
            recognizer_calls().add("reset");
            recognizer_calls().real.recognizer_reset(r);
        };
        vosk::api.recognizer_accept_waveform = [](VoskRecognizer* r, const char* d, int n) {
            recognizer_calls().add("accept");
            ++recognizer_calls().fed;
            return recognizer_calls().real.recognizer_accept_waveform(r, d, n);
        };
        vosk::api.recognizer_final_result = [](VoskRecognizer* r) {
            recognizer_calls().add("final");
            return recognizer_calls().real.recognizer_final_result(r);
        };
    }

  private:
    QApplication* app_ = nullptr;
};

// A key injector that records the keys and can fail at one of them.
class RecordingInjector : public KeyInjector {
  public:
    explicit RecordingInjector(int fail_on_press = -1) : fail_on_press_(fail_on_press) {}
    void press(int vk) override {
        if (vk == fail_on_press_)
            throw std::runtime_error("the key cannot be sent");
        add("down " + std::to_string(vk));
    }
    void release(int vk) override { add("up " + std::to_string(vk)); }
    std::vector<std::string> events() {
        std::lock_guard g(mutex_);
        return events_;
    }

  private:
    void add(std::string e) {
        std::lock_guard g(mutex_);
        events_.push_back(std::move(e));
    }
    int fail_on_press_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Forwards to another injector, but holds the first keystroke until opened.
class GatedInjector : public KeyInjector {
  public:
    explicit GatedInjector(KeyInjector* next) : next_(next) {}
    void press(int vk) override {
        {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            cv_.wait(lock, [this] { return open_; });
            waiting_ = false;
        }
        next_->press(vk);
    }
    void release(int vk) override { next_->release(vk); }
    bool waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    KeyInjector* next_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool waiting_ = false;
    bool open_ = false;
};

class Pipeline : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        log_path_ =
            fs::temp_directory_path() /
            (std::string("recognition-") + info->test_suite_name() + "-" + info->name() + ".log");
        fs::remove(log_path_);
        std::string error;
        log_file_ = LogFile::open(log_path_.string(), error);
        ASSERT_TRUE(log_file_) << error;
        set_log_file(log_file_.get(), log_path_.string());

        target_ = std::make_unique<QTextEdit>();
        target_->setWindowTitle(QStringLiteral("paste target"));
        target_->resize(300, 100);
        target_->show();
        target_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target_.get(), 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return target_->hasFocus(); }, 10000));

        real_injector_ = keyboard_controller;
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier content"));
        recognizer_calls().take();
        ::testing::internal::CaptureStdout();
        capturing_ = true;
    }

    void TearDown() override {
        stop_recognition_thread();
        if (gate_)
            gate_->open();
        wait_finished();
        keyboard_controller = real_injector_;
        if (capturing_)
            progress_lines();
        set_log_file(nullptr, "");
        target_.reset();
        QCoreApplication::processEvents();
    }

    // One dictation: press, hold until n blocks have been captured (each
    // gives a level while vosk_active is set) and fed to the recognizer, so
    // that a slow machine loses no block of the sound to the release; release.
    void dictate(int blocks = 10) {
        const std::size_t fed_before = recognizer_calls().fed;
        start_recognition_thread();
        int levels = 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                while (audio_level_queue.try_take())
                    ++levels;
                return levels >= blocks && recognizer_calls().fed >= fed_before + blocks;
            },
            20000))
            << levels << " blocks captured, " << recognizer_calls().fed - fed_before << " fed";
        stop_recognition_thread();
    }

    bool thread_running() const { return vosk_thread && vosk_thread->is_alive(); }

    void wait_finished() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !thread_running(); }, 20000));
        QCoreApplication::processEvents();
    }

    // The progress lines written since the case began (ends the capture).
    std::vector<std::string> progress_lines() {
        capturing_ = false;
        std::istringstream in(::testing::internal::GetCapturedStdout());
        std::vector<std::string> lines;
        std::string other; // failure messages of the case, among others
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("Vosk thread:", 0) == 0)
                lines.push_back(l);
            else
                other += l + "\n";
        }
        std::fputs(other.c_str(), stdout);
        return lines;
    }

    std::string log_text() const { return read_file(log_path_); }
    std::string target_text() const { return target_->toPlainText().toStdString(); }
    static std::string clipboard_text() {
        return QGuiApplication::clipboard()->text().toStdString();
    }

    // Sends the paste keys to injector for the rest of the case; the real
    // injector is put back when the case ends.
    void use_injector(KeyInjector& injector) { keyboard_controller = &injector; }

    // Installs a gate in front of the real injector; it lives as long as the
    // process, since a thread may still be inside it when a case fails.
    GatedInjector& install_gate() {
        gate_ = new GatedInjector(real_injector_);
        keyboard_controller = gate_;
        return *gate_;
    }

    KeyInjector* real_injector_ = nullptr;
    GatedInjector* gate_ = nullptr;
    fs::path log_path_;
    std::unique_ptr<LogFile> log_file_;
    std::unique_ptr<QTextEdit> target_;
    bool capturing_ = false;
};

inline const std::vector<std::string> dictation_lines(const std::string& text, bool pasted) {
    std::vector<std::string> lines{"Vosk thread: Recognition started",
                                   "Vosk thread: Recording stopped",
                                   "Vosk thread: Result: '" + text + "'"};
    if (pasted)
        lines.push_back("Vosk thread: Pasted.");
    lines.push_back("Vosk thread: Finished");
    return lines;
}

} // namespace murvela::testing
