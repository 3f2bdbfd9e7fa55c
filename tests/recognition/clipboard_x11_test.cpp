// The X11 clipboard backend on the private desktop (the application object
// comes from the pipeline tests' environment).
#include <QProcess>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "another_x_client.h"
#include "recognition/delivery.h"

using namespace murvela;
using namespace murvela::testing;

namespace {

std::string clipboard_of_another_program() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    return xclip.readAllStandardOutput().toStdString();
}

// Runs body on a thread of its own while this thread runs its event loop,
// which serves the clipboard; the text of its failure, or "".
std::string off_the_gui_thread(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::string failure;
    std::thread worker([&] {
        try {
            body();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    return failure;
}

} // namespace

TEST(ClipboardX11, TextFromAnyThreadReachesOtherProgramsUnchanged) {
    const char* const texts[] = {"привет мир", "emoji 😀 outside the BMP", "line one\r\nline two\n",
                                 "x"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(off_the_gui_thread([&] { copy_to_clipboard(text); }), "");
        EXPECT_EQ(clipboard_of_another_program(), text);
    }
    // On the GUI thread itself the text is set directly.
    copy_to_clipboard("от главного потока");
    EXPECT_EQ(clipboard_of_another_program(), "от главного потока");
}

TEST(ClipboardX11, TakesTheClipboardBackRightAfterAnotherProgramTookIt) {
    copy_to_clipboard("ours before");
    ASSERT_EQ(clipboard_of_another_program(), "ours before");
    std::atomic<bool> done{false};
    std::string failure;
    std::thread worker([&] {
        try {
            copy_to_clipboard("ours after");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    // While this thread runs no event loop, another program copies: this
    // process learns of it only together with the hand-over.
    ASSERT_TRUE(another_program_copies("other"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(clipboard_of_another_program(), "ours after");
}

TEST(ClipboardX11, HoldsOnlyTheWholeTextWhoeverServesIt) {
    const struct {
        const char* name;
        const char* other; // what another program copies afterwards, or none
        bool holds;
    } cases[] = {
        {"ours", nullptr, true},
        {"another program's text", "something else", false},
        // A clipboard manager that takes over what it just saw changes nothing.
        {"another program with the same text", "наш текст", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(off_the_gui_thread([] { copy_to_clipboard("наш текст"); }), "");
        if (c.other) {
            ASSERT_TRUE(another_program_copies(c.other));
        }
        bool holds = !c.holds;
        EXPECT_EQ(off_the_gui_thread([&] { holds = clipboard_holds("наш текст"); }), "");
        EXPECT_EQ(holds, c.holds);
        EXPECT_EQ(clipboard_holds("наш текст"), c.holds) << "on the GUI thread";
    }
    ASSERT_EQ(off_the_gui_thread([] { copy_to_clipboard("наш текст"); }), "");
    EXPECT_FALSE(clipboard_holds("наш"));
    EXPECT_FALSE(clipboard_holds("наш текст и ещё"));
}
