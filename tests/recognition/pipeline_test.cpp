// The whole pipeline on the private desktop: paced file microphone, real
// audio library, real recognizer with the tiny model, XTest paste into a
// focused text edit.
#include <QProcess>

#include "another_x_client.h"
#include "pipeline_fixture.h"
#include "recognition/capture_stream.h"
#include "recognition/level.h"

using namespace murvela;
using namespace murvela::testing;

namespace {

// Runs dictations through the real audio and recognition libraries and checks what comes out at
// every end: the progress lines, the log, the clipboard, the typed text and the library calls. A
// Pipeline case usually sets the microphone samples, starts a run, waits for its thread to finish
// and then compares. The cases share process-wide state (recognizer, vosk_thread, vosk_active, the
// two queues and the vosk::api table), so a case that swaps one of these puts it back after the
// thread has ended. Pasted text is waited for separately, because the target window handles the
// keys in this process's event loop. The last cases drive CaptureStream directly, run without an
// input device, or end a child process in mid-run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PipelineEnvironment());

// The tiny model hears this sound as "привет", the text the cases below expect. Cases where
// nothing is to be recognized use the silent samples instead.
const std::vector<std::int16_t> tone = mic_samples(0.3, 0.5, 2.5);
const std::vector<std::int16_t> silence = mic_samples(3.0, 0, 0);

// The clipboard as another program sees it (served by this process's loop).
std::string clipboard_seen_by_xclip() {
    // A separate process has to ask the X server for the clipboard, so this shows what was really
    // offered and not just what Qt remembers locally.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // The wait must run the event loop: while this process owns the clipboard, xclip gets its
    // answer from that loop, and a blocking wait would leave both sides waiting. A program that
    // could not be started also counts as not running and gives an empty string.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    return xclip.readAllStandardOutput().toStdString();
}

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" is
// found twice in "aaaa". The needle must not be empty, or the search would stay at position 0.
std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++n;
    return n;
}

// The lines of the log record that begins with message (its trace lines follow).
std::vector<std::string> record_lines(const std::string& log, const std::string& message) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        // Log records end in CR LF and getline removes only the LF. Without this step a comparison
        // with "Traceback:" would fail on the trailing CR.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        // A record opens with its time, so a digit in the first column separates it from the trace
        // lines below it.
        const bool starts_record = l.size() > 4 && std::isdigit(static_cast<unsigned char>(l[0]));
        // The decision changes only at the start of a record, so trace lines follow the record
        // above them. If several records match, the lines of all of them are returned in log
        // order.
        if (starts_record)
            inside = l.find(" - " + message) != std::string::npos;
        if (inside)
            lines.push_back(l);
    }
    return lines;
}

} // namespace

TEST_F(Pipeline, ToneIsTypedIntoTheFocusedWindowAndStaysOnTheClipboard) {
    set_mic(tone);
    dictate();
    wait_finished();

    EXPECT_EQ(progress_lines(), dictation_lines("привет", true));
    // The end of the thread means that the keys were sent, not that the text edit has handled
    // them, so the text gets time to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target_text() == "привет"; }, 5000)) << target_text();
    EXPECT_EQ(clipboard_seen_by_xclip(), "привет");
    EXPECT_EQ(log_text(), "");
}

TEST_F(Pipeline, SilenceTypesNothingAndLeavesTheClipboard) {
    set_mic(silence);
    dictate(4);
    wait_finished();

    EXPECT_EQ(progress_lines(), dictation_lines("", false));
    QTest::qWait(300); // a paste would have come 0.3 s after the result
    EXPECT_EQ(target_text(), "");
    // An empty result is not copied, so the content from before the dictation survives.
    EXPECT_EQ(clipboard_seen_by_xclip(), "earlier content");
    EXPECT_EQ(log_text(), "");
}

TEST_F(Pipeline, PressWhileThePreviousThreadFinishesRecordsNothing) {
    // The gate holds the thread at a known point, so the second press surely meets a thread that
    // is still running, whatever the timing.
    GatedInjector& gate = install_gate();
    set_mic(tone);
    dictate();
    // The thread is still finishing: held at its first paste keystroke.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting(); }, 10000));
    // Remembering the object's address shows below that the second press did not put a new thread
    // in its place.
    const BackgroundThread* first = vosk_thread.get();
    start_recognition_thread();
    // The press has to be turned down before the flag is set. A set flag would mean recording
    // although no thread had been started for it.
    EXPECT_FALSE(vosk_active.is_set());
    EXPECT_EQ(vosk_thread.get(), first);
    // The gate must open before the wait, since the thread cannot finish while it is held.
    gate.open();
    wait_finished();

    EXPECT_EQ(progress_lines(), dictation_lines("привет", true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return target_text() == "привет"; }, 5000));
    // Leaves time for an unwanted second paste to show up before the text is compared again.
    QTest::qWait(300);
    EXPECT_EQ(target_text(), "привет");
    EXPECT_TRUE(audio_level_queue.empty());
}

TEST_F(Pipeline, PressAfterFinishedOpensANewStreamAndResetsFirst) {
    set_mic(tone);
    dictate();
    wait_finished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return target_text() == "привет"; }, 5000));
    dictate();
    wait_finished();

    auto expected = dictation_lines("привет", true);
    // The lines are copied first because a vector must not be given its own range to insert:
    // growing it could invalidate the iterators being read.
    const auto second = expected;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(progress_lines(), expected);
    // The new stream plays the file from its start again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target_text() == "приветпривет"; }, 5000))
        << target_text();

    // Each run: one reset before its first block, blocks, one final result.
    const auto calls = recognizer_calls().take();
    // Repeated neighbours are folded into one, because the number of blocks depends on timing. For
    // example reset, accept, accept, accept, final becomes reset, accept, final.
    std::vector<std::string> runs;
    for (const auto& c : calls)
        if (runs.empty() || runs.back() != c)
            runs.push_back(c);
    EXPECT_EQ(runs,
              (std::vector<std::string>{"reset", "accept", "final", "reset", "accept", "final"}));
}

// Feeds the thread final results of four odd shapes. A missing text member counts as an empty
// result, while the other three must give an error record with a trace. None of them may touch the
// clipboard or the target.
TEST_F(Pipeline, FinalResultsTheLibraryCannotProduce) {
    // Static for two reasons: the replacement below has to be a plain function pointer and so
    // cannot capture anything, and the pointer it returns must stay valid after the call.
    static std::string fake_result;
    const struct {
        const char* name;
        const char* result;
        const char* error_record; // null: no record
    } cases[] = {
        {"no text member", "{\"result\": []}", nullptr},
        {"not JSON", "text: привет", "Vosk thread: Error: the final result is not JSON"},
        {"not an object", "[\"привет\"]",
         "Vosk thread: Error: the final result is not a JSON object"},
        {"not UTF-8", "{\"text\": \"\xff\"}",
         "Vosk thread: Error: the final result is not valid UTF-8"},
    };
    // Keeps the table's current entry so that the later cases get it back.
    const auto wrapped = vosk::api.recognizer_final_result;
    vosk::api.recognizer_final_result = [](VoskRecognizer* r) {
        recognizer_calls().real.recognizer_final_result(r); // ends the utterance
        return fake_result.c_str();
    };
    set_mic(tone);
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // Changed only between runs: wait_finished() has seen the previous thread end, so no
        // thread is reading the string now.
        fake_result = c.result;
        dictate();
        wait_finished();
        expected.push_back("Vosk thread: Recognition started");
        expected.push_back("Vosk thread: Recording stopped");
        // A result that cannot be read gives no result line, so such a run goes straight from
        // "Recording stopped" to "Finished".
        if (!c.error_record)
            expected.push_back("Vosk thread: Result: ''");
        expected.push_back("Vosk thread: Finished");
    }
    vosk::api.recognizer_final_result = wrapped;

    EXPECT_EQ(progress_lines(), expected);
    const std::string log = log_text();
    for (const auto& c : cases) {
        if (!c.error_record)
            continue;
        SCOPED_TRACE(c.name);
        const auto lines = record_lines(log, c.error_record);
        ASSERT_GE(lines.size(), 2u) << log;
        EXPECT_NE(lines[0].find(" - ERROR - "), std::string::npos);
        EXPECT_EQ(lines[1], "Traceback:");
    }
    // Three of the four cases name an error record, so a fourth error in the log would belong to
    // none of them.
    EXPECT_EQ(count_of(log, " - ERROR - "), 3u) << log;
    EXPECT_EQ(target_text(), "");
    EXPECT_EQ(clipboard_text(), "earlier content");
}

TEST_F(Pipeline, RecognizerFailureEndsTheRunAndTheNextOneWorks) {
    // A recognizer made for another rate fails every block inside the library.
    VoskRecognizer* const good = recognizer;
    recognizer = vosk::api.recognizer_new(model, 8000.0f);
    ASSERT_TRUE(recognizer);
    set_mic(tone);
    ::testing::internal::CaptureStderr(); // the library's own complaint
    // Only a start is needed here: the first block fails and ends the run without a release.
    start_recognition_thread();
    wait_finished();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(vosk_active.is_set()); // until the release
    // The failed run left the flag set, so it is cleared here as a release would do before the
    // next dictation.
    stop_recognition_thread();
    recognizer = good;

    dictate();
    wait_finished();
    // The failed run stops inside the feeding loop, so it prints neither "Recording stopped" nor a
    // result. The lines of the good run follow directly.
    auto expected =
        std::vector<std::string>{"Vosk thread: Recognition started", "Vosk thread: Finished"};
    const auto ok = dictation_lines("привет", true);
    expected.insert(expected.end(), ok.begin(), ok.end());
    EXPECT_EQ(progress_lines(), expected);
    const auto record = record_lines(log_text(), "Vosk thread: Error: Failed to process waveform");
    ASSERT_GE(record.size(), 2u) << log_text();
    EXPECT_EQ(record[1], "Traceback:");
    EXPECT_TRUE(QTest::qWaitFor([&] { return target_text() == "привет"; }, 5000));
}

TEST_F(Pipeline, PasteFailureIsRecordedAndTheThreadFinishes) {
    // This injector refuses the key it is given, so the paste fails at its second key event, after
    // "down 17" has been noted.
    RecordingInjector injector(VK_V_CODE);
    use_injector(injector);
    set_mic(tone);
    dictate();
    wait_finished();

    EXPECT_EQ(progress_lines(),
              (std::vector<std::string>{"Vosk thread: Recognition started",
                                        "Vosk thread: Recording stopped",
                                        "Vosk thread: Result: 'привет'", "Vosk thread: Finished"}));
    EXPECT_EQ(injector.events(), std::vector<std::string>{"down 17"});
    const auto record =
        record_lines(log_text(), "Vosk thread: Paste error: the key cannot be sent");
    ASSERT_GE(record.size(), 2u) << log_text();
    EXPECT_EQ(record[1], "Traceback:");
    // The text was copied before the keys were sent, so it remains available for pasting by hand.
    EXPECT_EQ(clipboard_text(), "привет");
}

TEST_F(Pipeline, KeysOfThePasteInOrder) {
    RecordingInjector injector;
    use_injector(injector);
    set_mic(tone);
    dictate();
    wait_finished();
    // The presses are nested: 17 goes down first and comes up last, so it is held for the whole
    // stroke of 86.
    EXPECT_EQ(injector.events(),
              (std::vector<std::string>{"down 17", "down 86", "up 86", "up 17"}));
}

// The thread hands the text to the GUI thread and waits for it to be taken. With no loop running
// that wait has to end by its own limit, and no keys may follow, as they would paste the older
// clipboard content.
TEST_F(Pipeline, ClipboardThatTheGuiThreadNeverTakesFailsBoundedWithoutKeys) {
    RecordingInjector injector;
    use_injector(injector);
    set_mic(tone);
    dictate();
    // The GUI thread stops running its loop, as at shutdown.
    while (thread_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QTest::qWait(200); // the late hand-over must not change the clipboard now

    EXPECT_EQ(progress_lines(),
              (std::vector<std::string>{"Vosk thread: Recognition started",
                                        "Vosk thread: Recording stopped",
                                        "Vosk thread: Result: 'привет'", "Vosk thread: Finished"}));
    EXPECT_TRUE(injector.events().empty());
    const auto record = record_lines(log_text(), "Vosk thread: Error: Error setting the clipboard");
    ASSERT_GE(record.size(), 2u) << log_text();
    EXPECT_EQ(record[1], "Traceback:");
    EXPECT_EQ(clipboard_text(), "earlier content");
}

// The level is part of the searched text, so only warnings are counted.
constexpr const char* clipboard_changed_record =
    " - WARNING - Vosk thread: Clipboard changed before the paste; copying the text again.";

// Another program sets the clipboard while the thread waits to paste (a
// clipboard manager, a sync tool, the user copying). Once the text is on the
// clipboard this thread holds back its event loop, and with it the thread's
// look at the clipboard before the paste, until the other program owns it.
TEST_F(Pipeline, ClipboardSetByAnotherProgramBeforeThePasteStillPastesTheText) {
    // The clipboard is judged by its text and not by its owner: "other text" must cause a warning
    // and a second copy, while the same "привет" from another owner needs neither.
    const struct {
        const char* other;
        bool changed;
    } cases[] = {
        {"other text", true},
        // A clipboard manager that takes over what it just saw.
        {"привет", false},
    };
    set_mic(tone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        // Both rounds use one fixture, so the target and the clipboard are put back by hand.
        // Otherwise the second round would find "привет" there before its dictation had begun.
        target_->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier content"));
        // The log keeps growing over the rounds, so each round looks only at the difference.
        const std::size_t warnings_before = count_of(log_text(), clipboard_changed_record);
        dictate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard_text() == "привет"; }, 20000));
        ASSERT_TRUE(another_program_copies(c.other));
        wait_finished();

        EXPECT_EQ(progress_lines(), dictation_lines("привет", true));
        ::testing::internal::CaptureStdout();
        // Reading the progress lines ended the capture of standard output, and GoogleTest allows
        // one capture at a time, so the next round needs a new one.
        capturing_ = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return target_text() == "привет"; }, 5000))
            << target_text();
        EXPECT_EQ(count_of(log_text(), clipboard_changed_record) - warnings_before,
                  c.changed ? 1u : 0u)
            << log_text();
        EXPECT_EQ(clipboard_seen_by_xclip(), "привет");
    }
    EXPECT_EQ(count_of(log_text(), " - ERROR - "), 0u) << log_text();
}

TEST_F(Pipeline, ClipboardThatCannotBeTakenBackBeforeThePasteFailsWithoutKeys) {
    RecordingInjector injector;
    use_injector(injector);
    set_mic(tone);
    dictate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard_text() == "привет"; }, 20000));
    // The order matters: the other program must own the clipboard before the loop stops, so that
    // the thread finds foreign text and needs a hand-over that cannot happen.
    ASSERT_TRUE(another_program_copies("other text"));
    // The GUI thread stops running its loop, as at shutdown: the text cannot
    // be put back.
    while (thread_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QTest::qWait(200); // late hand-overs must not change the clipboard now

    EXPECT_EQ(progress_lines(), dictation_lines("привет", false));
    EXPECT_TRUE(injector.events().empty());
    const std::string log = log_text();
    // The single warning shows that the thread noticed the change and tried to copy again; the
    // error record below is that attempt failing.
    EXPECT_EQ(count_of(log, clipboard_changed_record), 1u) << log;
    const auto record = record_lines(log, "Vosk thread: Error: Error setting the clipboard");
    ASSERT_GE(record.size(), 2u) << log;
    EXPECT_EQ(record[1], "Traceback:");
    // Read through xclip because another program owns the clipboard. It also shows that the late
    // hand-overs did not take it back.
    EXPECT_EQ(clipboard_seen_by_xclip(), "other text");
}

TEST_F(Pipeline, WithoutARecognizerTheThreadEndsSilently) {
    VoskRecognizer* const good = recognizer;
    recognizer = nullptr;
    start_recognition_thread();
    // The global pointer is put back only after the thread has ended, so the thread cannot pick up
    // the good recognizer halfway.
    wait_finished();
    stop_recognition_thread();
    recognizer = good;
    EXPECT_TRUE(progress_lines().empty());
    EXPECT_EQ(log_text(), "");
}

// With no thread running, a stop clears the set flag and does nothing else: no
// thread, the queues keep what they hold, nothing is written; a second stop
// changes nothing.
TEST_F(Pipeline, StopOnlyClearsTheFlag) {
    ASSERT_FALSE(thread_running());
    const BackgroundThread* const thread_before = vosk_thread.get();
    // Both queues are emptied first, so the items put in below are the only ones and can be
    // checked exactly.
    while (q_vosk.try_take()) {
    }
    while (audio_level_queue.try_take()) { // an earlier case may leave levels behind
    }
    // Set by hand, without a thread, so that the stop has something to clear.
    vosk_active.set();
    q_vosk.put(AudioBlock(2 * BLOCK_SIZE, 1));
    audio_level_queue.put(0.5);

    stop_recognition_thread();
    EXPECT_FALSE(vosk_active.is_set());
    stop_recognition_thread();
    EXPECT_FALSE(vosk_active.is_set());

    EXPECT_EQ(vosk_thread.get(), thread_before);
    EXPECT_FALSE(thread_running());
    // An empty queue would also fail this check, since a missing item does not equal any block.
    EXPECT_EQ(q_vosk.try_take(), AudioBlock(2 * BLOCK_SIZE, 1));
    EXPECT_TRUE(q_vosk.empty());
    EXPECT_EQ(audio_level_queue.try_take(), 0.5);
    EXPECT_TRUE(audio_level_queue.empty());
    EXPECT_TRUE(recognizer_calls().take().empty());
    EXPECT_TRUE(progress_lines().empty());
    EXPECT_EQ(log_text(), "");
}

// The stream wrapper on the real device.
TEST(CaptureStreamOnDevice, StartStopCloseAndActive) {
    set_mic(silence);
    // Atomic because the callback counts on the audio library's thread while this one reads. It is
    // declared before the stream, so it outlives the callback that refers to it.
    std::atomic<int> blocks{0};
    CaptureStream stream(SAMPLE_RATE, BLOCK_SIZE, DEVICE, 1,
                         [&](const void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                             PaStreamCallbackFlags) {
                             EXPECT_EQ(frames, static_cast<unsigned long>(BLOCK_SIZE));
                             ++blocks;
                         });
    EXPECT_FALSE(stream.active());
    stream.stop(); // never started: nothing to report
    stream.start();
    stream.start(); // already running counts as started
    EXPECT_TRUE(stream.active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks >= 2; }, 10000));
    stream.stop();
    EXPECT_FALSE(stream.active());
    // The count is taken once stop() has returned and must not grow any more: no callback may run
    // after that point.
    const int after_stop = blocks;
    stream.close();
    // A second close has to be accepted and change nothing.
    stream.close();
    EXPECT_FALSE(stream.active());
    EXPECT_TRUE(stream.closed());
    EXPECT_EQ(blocks, after_stop);
}

TEST(CaptureStreamOnDevice, FailingCallbackAbortsTheStreamWithAReport) {
    set_mic(silence);
    std::atomic<int> calls{0};
    CaptureStream stream(
        SAMPLE_RATE, BLOCK_SIZE, DEVICE, 1,
        [&](const void*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
            ++calls;
            // The exception must not travel through the C library that calls back. The wrapper has
            // to catch it, report its text on standard error and end the stream.
            throw std::runtime_error("no room for the block");
        });
    ::testing::internal::CaptureStderr();
    // The capture is already on at this point, because the first block, and with it the report,
    // may come at once.
    stream.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stream.active(); }, 10000));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One call only: the stream must not ask for another block after the failure.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(err.find("no room for the block"), std::string::npos) << err;
    stream.close();
}

// Run in a desktop whose audio configuration has no input device.
bool in_desktop_without_input() {
    if (!std::getenv("MURVELA_TEST_NO_INPUT_DEVICE"))
        return false;
    // Confirms that the desktop really has no input, so the cases cannot pass on the strength of
    // the variable alone.
    EXPECT_EQ(pa::api.GetDefaultInputDevice(), paNoDevice);
    return true;
}

TEST(NoInputDevice, OpenFailsWithTheDeviceNumber) {
    if (!in_desktop_without_input())
        GTEST_SKIP() << "needs the desktop without an input device";
    try {
        CaptureStream stream(SAMPLE_RATE, BLOCK_SIZE, DEVICE, 1, audio_callback_vosk);
        ADD_FAILURE() << "opened";
    } catch (const PortAudioError& e) {
        // The number is PortAudio's paNoDevice, -1, which the default device lookup gives here.
        EXPECT_STREQ(e.what(), "Error querying device -1");
        EXPECT_FALSE(e.code());
    }
}

TEST_F(Pipeline, NoInputDeviceRecordsTheErrorWithoutTraceAndFinishes) {
    if (!in_desktop_without_input())
        GTEST_SKIP() << "needs the desktop without an input device";
    start_recognition_thread();
    wait_finished();
    stop_recognition_thread();

    // The stream could not be opened, so "Recognition started" is missing, yet the closing line is
    // still printed.
    EXPECT_EQ(progress_lines(), std::vector<std::string>{"Vosk thread: Finished"});
    const auto record =
        record_lines(log_text(), "Vosk thread: PortAudioError: Error querying device -1");
    // One line means no trace: a device error is reported by its message alone, unlike the errors
    // in the cases above.
    ASSERT_EQ(record.size(), 1u) << log_text();
    EXPECT_NE(record[0].find(" - ERROR - "), std::string::npos);
    EXPECT_EQ(count_of(log_text(), "\n"), 1u) << log_text();
}

// Exit while a recognition thread runs with its stream open: no crash, no hang.
TEST(ExitDuringRecognition, EndsWithTheGivenStatusAtEveryPoint) {
    set_mic(tone);
    for (const char* mode : {"feeding", "stopping", "pasting"}) {
        // The exact moment of the exit differs from run to run, so each mode gets two tries.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(std::string(mode) + " run " + std::to_string(run));
            QProcess driver;
            driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            driver.start(QStringLiteral(MURVELA_EXIT_DRIVER),
                         {QStringLiteral(MURVELA_TINY_MODEL_DIR), QString::fromUtf8(mode)});
            ASSERT_TRUE(driver.waitForStarted(10000));
            const bool ended = driver.waitForFinished(30000);
            // A hung child is killed before the assertion, which leaves the function at once.
            if (!ended)
                driver.kill();
            ASSERT_TRUE(ended) << "hung";
            EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
            // The driver gives 7 only after reaching the chosen point. Its earlier failures end
            // with 2 to 6, so those cannot pass for success.
            EXPECT_EQ(driver.exitCode(), 7);
        }
    }
}
