#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "core/log_file.h"
#include "hotkey/keyboard_listener_worker.h"
#include "memory_log.h"
#include "settings_env.h"

namespace murvela {
namespace {

using test::store_hotkey;

// A hook that the test drives by hand. Its character table knows the US
// semicolon key (scan code 47) and the US period key (60).
class FakeHook : public KeyboardHook {
  public:
    void start(Handler on_press, Handler on_release) override {
        if (fail_start)
            throw std::runtime_error("no display");
        press = std::move(on_press);
        release = std::move(on_release);
        std::unique_lock lock(mutex_);
        starting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_start_; });
    }
    void wait() override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return stopped_; });
        if (fail_wait)
            throw std::runtime_error("handler failed");
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        ++stop_calls;
        changed_.notify_all();
    }
    std::optional<char16_t> base_character(int scan_code) const override {
        if (scan_code == 47)
            return u';';
        if (scan_code == 60)
            return u'.';
        return std::nullopt;
    }

    void wait_until_waiting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_; });
    }

    // A slow start: start() stays inside until release_start().
    void hold_start() {
        std::lock_guard lock(mutex_);
        hold_start_ = true;
    }
    void wait_until_starting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return starting_; });
    }
    void release_start() {
        std::lock_guard lock(mutex_);
        hold_start_ = false;
        changed_.notify_all();
    }

    Handler press, release;
    bool fail_start = false;
    bool fail_wait = false;
    int stop_calls = 0;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool stopped_ = false;
    bool starting_ = false;
    bool hold_start_ = false;
};

using test::MemoryLog;

// Key events by short names.
Key key_named(const std::string& token) {
    // The entries pull the VK and the typed character apart: a and a_ru share VK 65 with different
    // letters, while q_azerty types a under VK 81. colon and zhe share scan code 47, which the
    // hook's table maps to a semicolon.
    static const std::map<std::string, Key> keys = {
        {"ctrl_l", Key::named("ctrl_l", 0xA2)},
        {"ctrl_r", Key::named("ctrl_r", 0xA3)},
        {"ctrl", Key::named("ctrl", 0x11)},
        {"shift", Key::named("shift", 0xA0)},
        {"alt_l", Key::named("alt_l", 0xA4)},
        {"alt_gr", Key::named("alt_gr", 0xA5)},
        {"cmd", Key::named("cmd", 0x5B)},
        {"cmd_r", Key::named("cmd_r", 0x5C)},
        {"space", Key::named("space", 0x20)},
        {"enter", Key::named("enter", 0x0D)},
        {"f5", Key::named("f5", 0x74)},
        {"a", Key::character(65, 38, u'a')},
        {"a_ru", Key::character(65, 38, u'ф')},     // the A key in a Russian layout
        {"q_azerty", Key::character(81, 24, u'a')}, // the key that types a in AZERTY
        {"v", Key::character(86, 55, u'v')},
        {"1", Key::character(49, 10, u'1')},
        {"kp1", Key::character(0x61, 87, u'1')},
        {"colon", Key::character(0xBA, 47, u':')}, // Shift held: the table says ';'
        {"zhe", Key::character(0xBA, 47, u'ж')},   // a Russian layout on that key
        {"semicolon_untabled", Key::character(0xBA, 200, u';')},
        {"period_typing_semicolon", Key::character(0xBE, 60, u';')},
        {"packet_semicolon", Key::packet(u';')},
        {"packet_a", Key::packet(u'a')},
        {"packet_ZHE", Key::packet(u'Ж')},
        {"none", Key::none()},
    };
    // A misspelt name throws std::out_of_range here, so a bad sequence fails its test instead of
    // quietly skipping a key.
    return keys.at(token);
}

class WorkerTest : public ::testing::Test {
  protected:
    void SetUp() override { set_log_file(&log_, "memory"); }
    void TearDown() override {
        // Only a test that leaves its worker in place is cleaned up here. Tests that join the
        // thread themselves reset worker_, because joining it again would throw.
        if (worker_) {
            worker_->stop();
            listener_.join();
        }
        // Detaches the log before log_ is destroyed with the fixture.
        set_log_file(nullptr, "");
    }

    // A worker for the stored text, its listener thread running on the fake.
    void start(const QString& hotkey) {
        store_hotkey(hotkey);
        // The worker gets the same hook object that the test holds, which is how play can reach
        // the handlers.
        worker_ = std::make_unique<KeyboardListenerWorker>([this] { return hook_; });
        // No event loop runs here, so a queued signal would not arrive. A direct connection runs
        // the lambda inside the emit, and signals_ is complete as soon as play returns.
        QObject::connect(
            worker_.get(), &KeyboardListenerWorker::activate_signal, worker_.get(),
            [this] { signals_ += 'A'; }, Qt::DirectConnection);
        QObject::connect(
            worker_.get(), &KeyboardListenerWorker::deactivate_signal, worker_.get(),
            [this] { signals_ += 'D'; }, Qt::DirectConnection);
        listener_ = std::thread([this] { worker_->run(); });
        // After this the handlers are in place, and the mutex makes the listener thread's writes
        // to them visible to this thread.
        hook_->wait_until_waiting();
    }

    // "+key" presses, "-key" releases, "reload" / "reload:TEXT" (re)stores and
    // calls update_hotkey, "stop" stops the worker.
    void play(const std::string& sequence) {
        std::istringstream tokens(sequence);
        for (std::string token; tokens >> token;) {
            if (token == "stop") {
                worker_->stop();
            } else if (token.rfind("reload", 0) == 0) {
                // "reload:" takes 7 characters, so "reload:F5" stores "F5", while a bare "reload"
                // keeps the stored text and only has it read again.
                if (token.size() > 7)
                    store_hotkey(QString::fromStdString(token.substr(7)));
                worker_->update_hotkey();
            } else if (token[0] == '+') {
                hook_->press(key_named(token.substr(1)));
            } else {
                // A failed assertion leaves play only; the calling test still goes on to its own
                // checks.
                ASSERT_EQ(token[0], '-') << token;
                hook_->release(key_named(token.substr(1)));
            }
        }
    }

    MemoryLog log_;
    std::shared_ptr<FakeHook> hook_ = std::make_shared<FakeHook>();
    std::unique_ptr<KeyboardListenerWorker> worker_;
    std::thread listener_;
    std::string signals_;
};

struct MatchCase {
    const char* what;
    QString hotkey;
    std::string events;
    std::string emitted; // 'A' activate, 'D' deactivate, in order
};

TEST_F(WorkerTest, KeySequencesGiveSignals) {
    // The hotkey ends when its main key or a required modifier goes up, and it can start again
    // while the main key is still down. With both Ctrl keys, Space gives A, releasing the right
    // Ctrl gives D although the left is down, pressing the left again gives A, and releasing Space
    // gives D. A reload drops the active state without a D, hence AAD: one A before it and a full
    // pair after it.
    const MatchCase cases[] = {
        {"hold and auto-repeat", "Ctrl+Space", "+ctrl_l +space +space +space -space -ctrl_l", "AD"},
        {"main key first", "Ctrl+Space", "+space +ctrl_l -ctrl_l -space", "AD"},
        {"extra modifier", "Ctrl+Space", "+ctrl_l +shift +space -shift -space -ctrl_l", "AD"},
        {"too few modifiers", "Ctrl+Shift+Space", "+ctrl_l +space -space -ctrl_l", ""},
        {"Ctrl released and pressed again with Space held", "Ctrl+Space",
         "+ctrl_l +space -ctrl_l +ctrl_l -space -ctrl_l", "ADAD"},
        {"both Ctrl keys: names are not counted", "Ctrl+Space",
         "+ctrl_l +ctrl_r +space -ctrl_r -ctrl_l +ctrl_l -space -ctrl_l", "ADAD"},
        {"generic Ctrl code", "Ctrl+Space", "+ctrl +space -ctrl -space", "AD"},
        {"F5 alone, whatever is held", "F5", "+f5 -f5 +alt_l +shift +f5 -alt_l -shift -f5", "ADAD"},
        {"AltGr is alt", "Alt+Return", "+alt_gr +enter -enter -alt_gr", "AD"},
        {"right Windows key is cmd", "Meta+A", "+cmd_r +a -cmd_r -a", "AD"},
        {"a release never activates", "Ctrl+Space", "+space +ctrl_l -shift -ctrl_l +shift", "AD"},
        {"unconvertible keys are ignored", "Ctrl+Space", "+ctrl_l +none +space -none -space", "AD"},
        {"Meta+A by VK, whatever the layout's letter", "Meta+A", "+cmd +a_ru -a_ru -cmd", "AD"},
        {"Meta+A: another VK typing a", "Meta+A", "+cmd +q_azerty -q_azerty -cmd", ""},
        {"Meta+A: a packet never matches a VK", "Meta+A", "+cmd +packet_a -packet_a -cmd", ""},
        {"Ctrl+; by the table's character", "Ctrl+;", "+ctrl_l +colon -colon +zhe -zhe", "ADAD"},
        {"Ctrl+; by the event's character when the table has none", "Ctrl+;",
         "+ctrl_l +semicolon_untabled -semicolon_untabled", "AD"},
        {"Ctrl+;: the table's character wins", "Ctrl+;",
         "+ctrl_l +period_typing_semicolon -period_typing_semicolon", ""},
        {"Ctrl+; by packet", "Ctrl+;", "+ctrl_l +packet_semicolon -packet_semicolon", "AD"},
        {"character-only keys compare in lower case", "Ctrl+Ж", "+ctrl_l +packet_ZHE -packet_ZHE",
         "AD"},
        {"main-row digit, not the keypad's", "1", "+kp1 -kp1 +1 -1", "AD"},
        {"no hotkey", "", "+ctrl_l +space -space -ctrl_l +f5", ""},
        {"no hotkey: Ctrl++", "Ctrl++", "+ctrl_l +packet_semicolon -packet_semicolon", ""},
        {"after stop everything is ignored", "Ctrl+Space", "+ctrl_l +space stop -space -ctrl_l",
         "A"},
        {"stop before any key", "Ctrl+Space", "stop +ctrl_l +space", ""},
        {"own paste with hotkey Ctrl+V", "Ctrl+V", "+ctrl_l +v -v -ctrl_l", "AD"},
        {"own paste while Ctrl+Space is held", "Ctrl+Space", "+ctrl_l +space +ctrl_l +v -v -ctrl_l",
         "AD"},
        {"reload while held forgets the held keys", "Ctrl+Space",
         "+ctrl_l +space reload -space -ctrl_l +ctrl_l +space -space", "AAD"},
        {"reload to another hotkey while held", "Ctrl+Space",
         "+ctrl_l +space reload:F5 -space -ctrl_l +f5 -f5", "AAD"},
        {"a modifier held across a reload must be pressed again", "Ctrl+Space",
         "+ctrl_l reload +space -space -ctrl_l +ctrl_l +space", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own hook, since a stopped one stays stopped, and it has to be in
        // place before start creates the worker.
        hook_ = std::make_shared<FakeHook>();
        signals_.clear();
        start(c.hotkey);
        play(c.events);
        EXPECT_EQ(signals_, c.emitted) << c.events;
        worker_->stop();
        // run still uses the worker until the thread ends, so the join has to come before the
        // reset.
        listener_.join();
        worker_.reset();
    }
}

TEST_F(WorkerTest, StopStopsTheHookAndRunEndsWithItsRecord) {
    start(QStringLiteral("Ctrl+Space"));
    play("+ctrl_l +space");
    worker_->stop();
    worker_->stop(); // a second stop only asks the stopped hook again
    listener_.join();
    EXPECT_EQ(signals_, "A"); // no deactivate_signal from stop
    EXPECT_GE(hook_->stop_calls, 2);
    // Read after the join, when the record written at the end of run is certain to be there.
    const std::string log = log_.text();
    EXPECT_NE(log.find(" - INFO - Keyboard listener thread finished.\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // Tells TearDown that the thread has already been joined.
    worker_.reset();
}

// A stop that comes while run() is still inside the hook's start finds no
// hook stored yet; the hook must be stopped all the same once it has started.
TEST_F(WorkerTest, StopWhileTheHookStartsEndsTheListener) {
    hook_->hold_start();
    store_hotkey(QStringLiteral("Ctrl+Space"));
    KeyboardListenerWorker worker([this] { return hook_; });
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    std::thread listener([&] {
        worker.run();
        std::lock_guard lock(mutex);
        finished = true;
        finished_changed.notify_all();
    });
    hook_->wait_until_starting();
    worker.stop();
    hook_->release_start();
    bool ended = false;
    {
        std::unique_lock lock(mutex);
        ended = finished_changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished; });
    }
    EXPECT_TRUE(ended) << "run() did not return after a stop during the hook's start";
    if (!ended)
        hook_->stop(); // let the listener end, so the test can finish
    listener.join();
    const std::string log = log_.text();
    EXPECT_NE(log.find(" - INFO - Keyboard listener thread finished.\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

struct FailureCase {
    bool fail_start;
    bool fail_wait;
    // Text of the exception the hook throws, expected right after the error prefix in the log.
    const char* text;
};

TEST_F(WorkerTest, HookFailuresAreRecordedAndEndTheListener) {
    for (const FailureCase c :
         {FailureCase{true, false, "no display"}, FailureCase{false, true, "handler failed"}}) {
        SCOPED_TRACE(c.text);
        hook_ = std::make_shared<FakeHook>();
        hook_->fail_start = c.fail_start;
        hook_->fail_wait = c.fail_wait;
        store_hotkey(QStringLiteral("Ctrl+Space"));
        // A local worker, not worker_, so TearDown leaves it alone and the join has to happen in
        // this loop.
        KeyboardListenerWorker worker([this] { return hook_; });
        std::thread listener([&] { worker.run(); });
        // With a failed start run ends by itself. In the other case wait throws only after the
        // hook is stopped, so the test has to stop it.
        if (!c.fail_start) {
            hook_->wait_until_waiting();
            hook_->stop();
        }
        listener.join();
        worker.stop();
        const std::string log = log_.text();
        const auto error =
            log.find(std::string(" - ERROR - Error in keyboard listener: ") + c.text);
        // Searching from the error's position demands the order error first, finish record second.
        // If the error is missing, error is npos and this search fails as well.
        const auto finished = log.find(" - INFO - Keyboard listener thread finished.", error);
        EXPECT_NE(error, std::string::npos) << log;
        EXPECT_NE(finished, std::string::npos) << log;
        EXPECT_NE(log.find("Traceback:", error), std::string::npos) << log;
    }
}

} // namespace
} // namespace murvela
