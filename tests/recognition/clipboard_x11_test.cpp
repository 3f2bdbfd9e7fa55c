// The X11 clipboard backend on the private desktop (the application object
// comes from the pipeline tests' environment).
#include <QProcess>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "recognition/delivery.h"

// Last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>

using namespace murvela;

namespace {

std::string clipboard_of_another_program() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    return xclip.readAllStandardOutput().toStdString();
}

// The clipboard's owner as the X server sees it, asked on a connection of its
// own, so that nobody has to answer for the clipboard's content.
class ClipboardOwner {
  public:
    ClipboardOwner() : display_(XOpenDisplay(nullptr)) {
        if (display_)
            clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    }
    ~ClipboardOwner() {
        if (display_)
            XCloseDisplay(display_);
    }
    Window get() const { return display_ ? XGetSelectionOwner(display_, clipboard_) : None; }
    // Waits, without running this thread's event loop, until the owner is no
    // longer 'from'.
    bool changes_from(Window from) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (get() == from) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    Display* display_;
    Atom clipboard_ = None;
};

} // namespace

TEST(ClipboardX11, TextFromAnyThreadReachesOtherProgramsUnchanged) {
    const char* const texts[] = {"привет мир", "emoji 😀 outside the BMP", "line one\r\nline two\n",
                                 "x"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::atomic<bool> done{false};
        std::string failure;
        std::thread worker([&] {
            try {
                copy_to_clipboard(text);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        worker.join();
        EXPECT_EQ(failure, "");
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
    // process learns of it only together with the hand-over. (xclip takes
    // the clipboard in a child after its own process has ended.)
    const ClipboardOwner owner;
    const Window ours = owner.get();
    ASSERT_NE(ours, static_cast<Window>(None));
    ASSERT_EQ(std::system("printf other | xclip -selection clipboard -i"), 0);
    ASSERT_TRUE(owner.changes_from(ours));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(clipboard_of_another_program(), "ours after");
}
