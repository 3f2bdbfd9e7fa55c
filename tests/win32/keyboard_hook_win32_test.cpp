// The WH_KEYBOARD_LL keyboard hook, fed by SendInput under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/log.h"
#include "core/log_file.h"
#include "hotkey/keyboard_hook.h"
#include "win32_test_support.h"

using namespace murvela;
using namespace std::chrono_literals;

namespace {

struct Seen {
    bool press;
    Key key;
};

// A started hook whose handlers record what they get (the probe key left out).
class HookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hook_ = make_keyboard_hook();
        hook_->start([this](const Key& k) { record(true, k); },
                     [this](const Key& k) { record(false, k); });
        // The hook is installed shortly after start returns.
        ASSERT_TRUE(test::eventually([&] {
            test::send_vk(test::PROBE_VK, false);
            test::send_vk(test::PROBE_VK, true);
            return test::eventually([&] { return probes_ > 0; }, 100ms);
        }));
    }
    void TearDown() override {
        if (hook_) {
            hook_->stop();
            ended_within(hook_, 10s);
        }
    }

    void record(bool press, const Key& k) {
        if (throw_on_ && k.kind == KeyKind::Named && k.name == *throw_on_)
            throw std::runtime_error("handler failed on " + k.name);
        std::lock_guard lock(mutex_);
        if (k.kind == KeyKind::Named && k.name == "f24")
            ++probes_;
        else
            seen_.push_back({press, k});
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    bool seen_count(std::size_t n) {
        return test::eventually([&] { return seen().size() >= n; });
    }
    // Waits for the hook's end on another thread, so a hook that never ends
    // fails the test instead of hanging it.
    static std::future<void> waiting(const std::unique_ptr<KeyboardHook>& hook) {
        KeyboardHook* h = hook.get();
        return std::async(std::launch::async, [h] { h->wait(); });
    }
    static bool ended_within(const std::unique_ptr<KeyboardHook>& hook,
                             std::chrono::milliseconds t) {
        return waiting(hook).wait_for(t) == std::future_status::ready;
    }

    std::unique_ptr<KeyboardHook> hook_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<int> probes_{0};
    std::optional<std::string> throw_on_;
};

std::string describe(const Key& k) {
    std::ostringstream s;
    switch (k.kind) {
    case KeyKind::None:
        s << "none";
        break;
    case KeyKind::Named:
        s << "named " << k.name << " vk " << k.vk;
        break;
    case KeyKind::Char:
        s << "char vk " << k.vk << " scan " << k.scan_code;
        break;
    case KeyKind::CharOnly:
        s << "packet";
        break;
    }
    if (k.ch)
        s << " ch " << static_cast<int>(*k.ch);
    return s.str();
}

} // namespace

TEST_F(HookTest, EventsReachTheHandlersInOrderAsTheirKinds) {
    struct Case {
        WORD vk; // 0: a Unicode packet of ch
        wchar_t packet_ch;
        Key expected;
    } cases[] = {
        {VK_LCONTROL, 0, Key::named("ctrl_l", VK_LCONTROL)},
        // Wine reports an injected generic Ctrl as such.
        {VK_CONTROL, 0, Key::named("ctrl", VK_CONTROL)},
        // Right Alt comes as WM_SYSKEYDOWN / WM_SYSKEYUP.
        {VK_RMENU, 0, Key::named("alt_gr", VK_RMENU)},
        {VK_SPACE, 0, Key::named("space", VK_SPACE)},
        {VK_F5, 0, Key::named("f5", VK_F5)},
        {'A', 0, Key::character('A', 0x1E, u'a')},
        {VK_OEM_1, 0, Key::character(VK_OEM_1, 0x27, u';')},
        {VK_NUMPAD1, 0, Key::character(VK_NUMPAD1, 0x4F, std::nullopt)},
        {0, L';', Key::packet(u';')},
        {0, L'\x0416', Key::packet(u'\x0416')},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        // One key at a time: the character depends on the modifiers held
        // when the event is converted.
        if (c.vk) {
            test::send_vk(c.vk, false);
            test::send_vk(c.vk, true);
        } else {
            test::send_unicode(c.packet_ch, false);
            test::send_unicode(c.packet_ch, true);
        }
        n += 2;
        ASSERT_TRUE(seen_count(n)) << describe(c.expected);
    }
    const auto got = seen();
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& want = cases[i / 2].expected;
        SCOPED_TRACE(describe(want));
        EXPECT_EQ(got[i].press, i % 2 == 0);
        EXPECT_EQ(describe(got[i].key), describe(want));
    }
}

TEST_F(HookTest, CharacterFollowsTheHeldShift) {
    // Shift is let go only after the key's press was converted.
    test::send_vk(VK_LSHIFT, false);
    ASSERT_TRUE(seen_count(1));
    test::send_vk(VK_OEM_1, false);
    ASSERT_TRUE(seen_count(2));
    test::send_vk(VK_OEM_1, true);
    test::send_vk(VK_LSHIFT, true);
    ASSERT_TRUE(seen_count(4));
    const auto got = seen();
    EXPECT_EQ(describe(got[0].key), describe(Key::named("shift", VK_LSHIFT)));
    EXPECT_EQ(describe(got[1].key), describe(Key::character(VK_OEM_1, 0x27, u':')));
}

TEST_F(HookTest, TableIsBuiltForTheUsLayout) {
    ASSERT_EQ(reinterpret_cast<UINT_PTR>(::GetKeyboardLayout(0)) & 0xFFFF, 0x0409u);
    const struct {
        int scan;
        std::optional<char16_t> ch;
    } cases[] = {
        {0x27, u';'},       {0x1E, u'a'},         {0x02, u'1'},
        {0x39, u' '},       {0x1D, std::nullopt}, // Ctrl
        {-1, std::nullopt}, {255, std::nullopt},  {1000, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hook_->base_character(c.scan), c.ch) << c.scan;
}

TEST_F(HookTest, StopEndsTheHookAndLaterKeysReachNoHandler) {
    hook_->stop();
    ASSERT_TRUE(ended_within(hook_, 10s));
    hook_->stop(); // a second stop does nothing
    EXPECT_TRUE(ended_within(hook_, 10s));

    // A recorder of the test's own sees the key, the stopped hook does not.
    test::KeyRecorder recorder;
    ASSERT_TRUE(recorder.wait_until_hooked());
    test::send_vk(VK_SPACE, false);
    test::send_vk(VK_SPACE, true);
    ASSERT_TRUE(test::eventually([&] { return recorder.events().size() >= 2; }));
    EXPECT_TRUE(seen().empty());
}

TEST_F(HookTest, FailingHandlerIsRecordedAndEndsTheHook) {
    namespace fs = std::filesystem;
    const fs::path log_path = fs::temp_directory_path() / "murvela-hook-test-log.txt";
    fs::remove(log_path);
    std::string error;
    auto file = LogFile::open(log_path.string(), error);
    ASSERT_TRUE(file) << error;
    set_log_file(file.get(), log_path.string());

    throw_on_ = "space";
    test::send_vk(VK_SPACE, false);
    test::send_vk(VK_SPACE, true);
    auto ended = waiting(hook_);
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    try {
        ended.get();
        ADD_FAILURE() << "wait() returned without the handler's failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed on space");
    }
    // The release after the failing press reached no handler.
    EXPECT_TRUE(seen().empty());
    set_log_file(nullptr, "");
    file.reset();

    const std::string log = test::read_file(log_path);
    EXPECT_NE(log.find(" - ERROR - Unhandled exception in listener callback\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("std::runtime_error: handler failed on space\r\n"), std::string::npos)
        << log;
    fs::remove(log_path);
}

TEST(KeyboardHook, PassesEveryEventOnToTheHooksBeforeIt) {
    test::KeyRecorder earlier; // installed first, so called after the hook
    ASSERT_TRUE(earlier.wait_until_hooked());
    std::atomic<int> spaces{0}, f23s{0};
    auto hook = make_keyboard_hook();
    hook->start(
        [&](const Key& k) {
            spaces += k.kind == KeyKind::Named && k.name == "space";
            f23s += k.kind == KeyKind::Named && k.name == "f23";
        },
        [](const Key&) {});
    ASSERT_TRUE(test::eventually([&] {
        test::send_vk(VK_SPACE, false);
        test::send_vk(VK_SPACE, true);
        return test::eventually([&] { return spaces > 0; }, 100ms);
    }));
    // Now that the hook is in place, a key it sees reaches the earlier hook too.
    auto f23_events = [&] {
        std::size_t n = 0;
        for (const auto& e : earlier.events())
            n += e.vk == VK_F23;
        return n;
    };
    test::send_vk(VK_F23, false);
    test::send_vk(VK_F23, true);
    ASSERT_TRUE(test::eventually([&] { return f23s == 1; }));
    EXPECT_TRUE(test::eventually([&] { return f23_events() == 2; })) << f23_events();
    hook->stop();
}
