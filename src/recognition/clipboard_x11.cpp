// The clipboard on X11 through Qt's clipboard, which belongs to the GUI
// thread: the text is handed over by a queued call and the caller waits for
// it, bounded, so a GUI thread that no longer runs its loop (at shutdown)
// cannot hang the caller. The text stays on the clipboard as long as this
// process owns it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "core/trace.h"
#include "recognition/delivery.h"

namespace murvela {

namespace {

constexpr auto gui_thread_wait = std::chrono::seconds(2);
constexpr auto retry_period = std::chrono::milliseconds(500);
constexpr auto retry_interval = std::chrono::milliseconds(10);

struct Handover {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool abandoned = false;
    bool ok = false;
};

// On the GUI thread.
bool set_clipboard_text(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == text;
}

// On the GUI thread. The X server refuses the clipboard to a request whose
// time is older than the last owner change, which happens when another
// program took the clipboard and this process has not yet handled the notice
// (it comes with the X events, after the hand-over). So a refused attempt is
// tried again once the event loop has run, every 10 ms for up to 0.5 s.
void take_clipboard(const std::shared_ptr<Handover>& handover, const QString& text,
                    std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard lock(handover->mutex);
        if (handover->abandoned)
            return; // the caller gave up; a late copy would never be pasted
    }
    const bool ok = set_clipboard_text(text);
    if (!ok && std::chrono::steady_clock::now() < deadline) {
        QTimer::singleShot(
            retry_interval, QCoreApplication::instance(),
            [handover, text, deadline] { take_clipboard(handover, text, deadline); });
        return;
    }
    std::lock_guard lock(handover->mutex);
    handover->ok = ok;
    handover->done = true;
    handover->done_cv.notify_all();
}

} // namespace

void copy_to_clipboard(const std::string& text) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        throw TracedError("Error setting the clipboard: no GUI application is running");
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));

    if (QThread::currentThread() == app->thread()) {
        if (!set_clipboard_text(qtext))
            throw TracedError("Error setting the clipboard: the clipboard did not take the text");
        return;
    }

    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        app,
        [handover, qtext] {
            take_clipboard(handover, qtext, std::chrono::steady_clock::now() + retry_period);
        },
        Qt::QueuedConnection);

    std::unique_lock lock(handover->mutex);
    if (!handover->done_cv.wait_for(lock, gui_thread_wait, [&] { return handover->done; })) {
        handover->abandoned = true;
        throw TracedError("Error setting the clipboard: the GUI thread did not take the text "
                          "within 2 s");
    }
    if (!handover->ok)
        throw TracedError("Error setting the clipboard: the clipboard did not take the text");
}

} // namespace murvela
