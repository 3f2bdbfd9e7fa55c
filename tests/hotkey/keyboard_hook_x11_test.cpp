// The X11 keyboard hook on a private X server: keys sent through XTest reach
// the handlers as the key model's keys.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/log_file.h"
#include "hotkey/keyboard_hook.h"
#include "memory_log.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace murvela {
namespace {

using namespace std::chrono_literals;

struct Event {
    bool press;
    Key key;
};

// The handlers' events, waited for one at a time.
class EventQueue {
  public:
    void push(bool press, const Key& key) {
        std::lock_guard lock(mutex_);
        events_.push_back({press, key});
        changed_.notify_all();
    }
    std::optional<Event> next() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 10s, [this] { return !events_.empty(); }))
            return std::nullopt;
        Event event = events_.front();
        events_.pop_front();
        return event;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
};

using test::MemoryLog;

// Waits for the hook's end on another thread, so a hook that never ends fails
// the test instead of hanging it.
bool ends_within_seconds(KeyboardHook& hook, int seconds, std::exception_ptr* failure = nullptr) {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::exception_ptr caught;
    std::thread waiter([&] {
        try {
            hook.wait();
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        done_changed.notify_all();
    });
    std::unique_lock lock(mutex);
    const bool ended =
        done_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; });
    lock.unlock();
    if (!ended) {
        waiter.detach();
        return false;
    }
    waiter.join();
    if (failure)
        *failure = caught;
    return true;
}

class X11HookTest : public ::testing::Test {
  protected:
    // One connection for the whole program: an X server resets itself when
    // its last client leaves, and refuses connections while it does.
    static void SetUpTestSuite() { display_ = XOpenDisplay(nullptr); }

    void SetUp() override {
        ASSERT_NE(display_, nullptr) << "no X display";
        set_log_file(&log_, "memory");
    }
    void TearDown() override {
        if (hook_) {
            hook_->stop();
            EXPECT_TRUE(ends_within_seconds(*hook_, 30));
        }
        if (display_) {
            XkbLockGroup(display_, XkbUseCoreKbd, 0);
            XkbLockModifiers(display_, XkbUseCoreKbd, Mod2Mask, 0);
            XSync(display_, False);
        }
        set_log_file(nullptr, "");
    }

    void start_hook() {
        hook_ = make_keyboard_hook();
        hook_->start([this](const Key& key) { events_.push(true, key); },
                     [this](const Key& key) { events_.push(false, key); });
    }

    void send(KeySym sym, bool press) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        ASSERT_NE(code, 0) << sym;
        XTestFakeKeyEvent(display_, code, press, CurrentTime);
        XSync(display_, False);
    }
    void tap(KeySym sym) {
        send(sym, true);
        send(sym, false);
    }

    // The next event is a press or release of a named key.
    void expect_named(bool press, const std::string& name, int vk) {
        const auto event = events_.next();
        ASSERT_TRUE(event) << "no event for " << name;
        EXPECT_EQ(event->press, press) << name;
        EXPECT_EQ(event->key.kind, KeyKind::Named) << name;
        EXPECT_EQ(event->key.name, name);
        EXPECT_EQ(event->key.vk, vk) << name;
    }
    // The next event is a press or release of a character key.
    void expect_character(bool press, int vk, int scan_code, std::optional<char16_t> ch) {
        const auto event = events_.next();
        ASSERT_TRUE(event) << "no event for VK " << vk;
        EXPECT_EQ(event->press, press) << vk;
        EXPECT_EQ(event->key.kind, KeyKind::Char) << vk;
        EXPECT_EQ(event->key.vk, vk);
        EXPECT_EQ(event->key.scan_code, scan_code) << vk;
        EXPECT_EQ(event->key.ch, ch) << vk;
    }
    void expect_tap_character(int vk, int scan_code, std::optional<char16_t> ch) {
        expect_character(true, vk, scan_code, ch);
        expect_character(false, vk, scan_code, ch);
    }

    static inline Display* display_ = nullptr;
    MemoryLog log_;
    EventQueue events_;
    std::unique_ptr<KeyboardHook> hook_;
};

TEST_F(X11HookTest, ModifiersAndNamedKeysArriveInOrder) {
    start_hook();
    send(XK_Control_L, true);
    send(XK_space, true);
    send(XK_space, false);
    send(XK_Control_L, false);
    expect_named(true, "ctrl_l", 0xA2);
    expect_named(true, "space", 0x20);
    expect_named(false, "space", 0x20);
    expect_named(false, "ctrl_l", 0xA2);

    const std::tuple<KeySym, const char*, int> keys[] = {
        {XK_Control_R, "ctrl_r", 0xA3}, {XK_Shift_L, "shift", 0xA0},
        {XK_Shift_R, "shift_r", 0xA1},  {XK_Alt_L, "alt_l", 0xA4},
        {XK_Alt_R, "alt_gr", 0xA5},     {XK_Super_L, "cmd", 0x5B},
        {XK_Super_R, "cmd_r", 0x5C},    {XK_Return, "enter", 0x0D},
        {XK_KP_Enter, "enter", 0x0D},   {XK_F5, "f5", 0x74},
        {XK_Escape, "esc", 0x1B},       {XK_Next, "page_down", 0x22},
        {XK_KP_End, "end", 0x23},       {XK_Pause, "pause", 0x13},
    };
    for (const auto& [sym, name, vk] : keys) {
        tap(sym);
        expect_named(true, name, vk);
        expect_named(false, name, vk);
    }
}

TEST_F(X11HookTest, CharacterKeysCarryVkScanCodeAndCharacter) {
    start_hook();
    const int a = XKeysymToKeycode(display_, XK_a);
    const int semicolon = XKeysymToKeycode(display_, XK_semicolon);
    const int one = XKeysymToKeycode(display_, XK_1);
    tap(XK_a);
    expect_tap_character('A', a, u'a');
    tap(XK_semicolon);
    expect_tap_character(0xBA, semicolon, u';');
    tap(XK_1);
    expect_tap_character('1', one, u'1');

    // With Shift held the character changes, the VK and the base character do not.
    send(XK_Shift_L, true);
    expect_named(true, "shift", 0xA0);
    tap(XK_semicolon);
    expect_tap_character(0xBA, semicolon, u':');
    tap(XK_a);
    expect_tap_character('A', a, u'A');
    send(XK_Shift_L, false);
    expect_named(false, "shift", 0xA0);
    EXPECT_EQ(hook_->base_character(semicolon), u';');
    EXPECT_EQ(hook_->base_character(a), u'a');
    EXPECT_EQ(hook_->base_character(-1), std::nullopt);
    EXPECT_EQ(hook_->base_character(100000), std::nullopt);

    // The keypad's 1 is End with Num Lock off and the VK_NUMPAD1 key with it on.
    const int kp1 = XKeysymToKeycode(display_, XK_KP_End);
    tap(XK_KP_End);
    expect_named(true, "end", 0x23);
    expect_named(false, "end", 0x23);
    XkbLockModifiers(display_, XkbUseCoreKbd, Mod2Mask, Mod2Mask);
    XSync(display_, False);
    XTestFakeKeyEvent(display_, kp1, True, CurrentTime);
    XTestFakeKeyEvent(display_, kp1, False, CurrentTime);
    XSync(display_, False);
    expect_tap_character(0x61, kp1, u'1');
}

// Another layout keeps the VK; the characters follow the group in use, and a
// new keyboard map gives new tables.
TEST_F(X11HookTest, LayoutGroupAndKeymapChangesReachTheCharacters) {
    ASSERT_EQ(std::system("setxkbmap -layout us,ru"), 0);
    start_hook();
    const int a = XKeysymToKeycode(display_, XK_a);
    XkbLockGroup(display_, XkbUseCoreKbd, 1);
    XSync(display_, False);
    tap(XK_a);
    expect_tap_character('A', a, u'ф');
    EXPECT_EQ(hook_->base_character(a), u'ф');
    XkbLockGroup(display_, XkbUseCoreKbd, 0);
    XSync(display_, False);
    tap(XK_a);
    expect_tap_character('A', a, u'a');
    EXPECT_EQ(hook_->base_character(a), u'a');

    // German: the key left of U is Z; the map is read again when it changes.
    const int y_key = XKeysymToKeycode(display_, XK_y);
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
    XTestFakeKeyEvent(display_, y_key, True, CurrentTime);
    XTestFakeKeyEvent(display_, y_key, False, CurrentTime);
    XSync(display_, False);
    expect_tap_character('Z', y_key, u'z');

    // Russian listed first: the letter keys take their VK from the Latin group.
    ASSERT_EQ(std::system("setxkbmap -layout ru,us"), 0);
    XTestFakeKeyEvent(display_, a, True, CurrentTime);
    XTestFakeKeyEvent(display_, a, False, CurrentTime);
    XSync(display_, False);
    expect_tap_character('A', a, u'ф');
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
}

TEST_F(X11HookTest, StopEndsTheHookAndIsIdempotent) {
    start_hook();
    hook_->stop();
    hook_->stop();
    EXPECT_TRUE(ends_within_seconds(*hook_, 30));
    tap(XK_a); // after the end nothing more arrives, and nothing breaks
    hook_->stop();
    hook_.reset();

    // A hook never started stops and ends at once as well.
    auto idle = make_keyboard_hook();
    idle->stop();
    EXPECT_TRUE(ends_within_seconds(*idle, 30));
}

TEST_F(X11HookTest, AThrowingHandlerIsRecordedAndEndsTheHook) {
    hook_ = make_keyboard_hook();
    hook_->start([](const Key&) { throw std::runtime_error("boom"); }, [](const Key&) {});
    tap(XK_a);
    std::exception_ptr failure;
    ASSERT_TRUE(ends_within_seconds(*hook_, 30, &failure));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    const std::string log = log_.text();
    EXPECT_NE(log.find(" - ERROR - Unhandled exception in listener callback\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
}

} // namespace
} // namespace murvela
