// The clipboard on X11 through Qt's clipboard, which belongs to the GUI
// thread: the text (or the question whether the clipboard still holds it) is
// handed over by a queued call and the caller waits for it, bounded, so a GUI
// thread that no longer runs its loop (at shutdown) cannot hang the caller.
// The text stays on the clipboard as long as this process owns it; another
// program that takes the clipboard serves it from then on.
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

// On the GUI thread. Qt asks the X server for the owner and, when that is
// another program, fetches the text from it.
bool clipboard_text_is(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->text(QClipboard::Clipboard) == text;
}

// On the GUI thread.
bool set_clipboard_text(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard_text_is(text);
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

// Waits at most gui_thread_wait for the GUI thread to finish the hand-over;
// false, with the hand-over abandoned, when it does not.
bool wait_for(Handover& handover) {
    std::unique_lock lock(handover.mutex);
    if (handover.done_cv.wait_for(lock, gui_thread_wait, [&] { return handover.done; }))
        return true;
    handover.abandoned = true;
    return false;
}

QGuiApplication* gui_application() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void copy_to_clipboard(const std::string& text) {
    auto* app = gui_application();
    if (!app)
        throw TracedError("Error setting the clipboard: no GUI application is running");
    const QString qtext = from_utf8(text);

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

    if (!wait_for(*handover))
        throw TracedError("Error setting the clipboard: the GUI thread did not take the text "
                          "within 2 s");
    std::lock_guard lock(handover->mutex);
    if (!handover->ok)
        throw TracedError("Error setting the clipboard: the clipboard did not take the text");
}

bool clipboard_holds(const std::string& text) {
    auto* app = gui_application();
    if (!app)
        return false;
    const QString qtext = from_utf8(text);
    if (QThread::currentThread() == app->thread())
        return clipboard_text_is(qtext);

    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        app,
        [handover, qtext] {
            {
                std::lock_guard lock(handover->mutex);
                if (handover->abandoned)
                    return;
            }
            // Outside the lock: another owner may take its time to answer.
            const bool holds = clipboard_text_is(qtext);
            std::lock_guard lock(handover->mutex);
            handover->ok = holds;
            handover->done = true;
            handover->done_cv.notify_all();
        },
        Qt::QueuedConnection);
    if (!wait_for(*handover))
        return false;
    std::lock_guard lock(handover->mutex);
    return handover->ok;
}

} // namespace murvela
