// The keyboard hook on X11: a RECORD context observes every key press and
// release of the display without grabbing anything. Three connections: the
// control one creates, disables and frees the context; the data one receives
// the recorded events on the hook thread; the query one reads the keyboard
// map and hears of its changes.
//
// Keys are converted through the keysym the key has at the first level of
// the first group: modifiers and named keys give the VKs of the named-key
// table, other keys are character keys with the VK of that keysym (so a
// layout switch keeps the VK; a key whose first group gives no VK takes the
// one of the first later group that does) and the X keycode as scan code. Their
// characters come from a table per keycode, modifier state and group, made
// from the keyboard map in advance and made again when the map changes; the
// group of each event picks the table in use.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/trace.h"
#include "hotkey/keyboard_hook.h"
#include "hotkey/x11_key_converter.h"

// The X headers come last: they define macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace murvela {

namespace {

class X11KeyboardHook : public KeyboardHook {
  public:
    ~X11KeyboardHook() override {
        stop();
        join();
        if (context_)
            XRecordFreeContext(control_, context_);
        for (Display* display : {data_, query_, control_})
            if (display)
                XCloseDisplay(display);
        for (int fd : wake_)
            if (fd >= 0)
                close(fd);
    }

    void start(Handler on_press, Handler on_release) override {
        {
            std::lock_guard lock(mutex_);
            if (started_)
                throw TracedError("the keyboard hook was started already");
            started_ = true;
        }
        // Opened before mutex_ is taken: the hook thread takes mutex_ while it
        // holds the data connection's lock (on_record runs inside
        // XRecordProcessReplies), so that lock is never taken under mutex_.
        // No other thread uses the connections before the hook thread runs.
        control_ = open_display();
        data_ = open_display();
        query_ = open_display();
        std::unique_lock lock(mutex_);
        on_press_ = std::move(on_press);
        on_release_ = std::move(on_release);
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(control_, &major, &minor))
            throw TracedError("the X server has no RECORD extension");
        int opcode = 0, event = 0, error = 0, xkb_major = XkbMajorVersion,
            xkb_minor = XkbMinorVersion;
        if (!XkbQueryExtension(query_, &opcode, &event, &error, &xkb_major, &xkb_minor))
            throw TracedError("the X server has no XKEYBOARD extension");
        XkbSelectEvents(query_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        build_tables();

        XRecordRange* range = XRecordAllocRange();
        if (!range)
            throw TracedError("cannot allocate a RECORD range");
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        if (!context_)
            throw TracedError("cannot create a RECORD context");
        XSync(control_, False);
        if (pipe(wake_) != 0)
            throw TracedError("cannot create the hook's wake-up pipe");

        thread_ = std::thread([this] { loop(); });
        running_ = true;
        // Return once the hook thread runs and the server records.
        state_changed_.wait(lock, [this] { return recording_ || ended_; });
        if (!recording_ && failure_)
            std::rethrow_exception(failure_);
    }

    void wait() override {
        join();
        std::lock_guard lock(mutex_);
        if (failure_)
            std::rethrow_exception(failure_);
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        request_stop();
    }

    std::optional<char16_t> base_character(int scan_code) const override {
        return converter_.base_character(scan_code);
    }

  private:
    static Display* open_display() {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            throw TracedError("cannot open the X display for the keyboard hook");
        return display;
    }

    void build_tables() { converter_.rebuild(query_); }

    // With mutex_ held. Ends the loop; the recording stops once the server
    // has the disable request, hence the flush.
    void request_stop() {
        if (!running_ || stop_requested_ || ended_)
            return;
        stop_requested_ = true;
        XRecordDisableContext(control_, context_);
        XFlush(control_);
        const char byte = 1;
        [[maybe_unused]] auto written = write(wake_[1], &byte, 1);
    }

    void join() {
        std::lock_guard lock(join_mutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

    void loop() {
        try {
            if (!XRecordEnableContextAsync(data_, context_, &X11KeyboardHook::on_record,
                                           reinterpret_cast<XPointer>(this)))
                throw TracedError("cannot enable the RECORD context");
            XFlush(data_);
            pollfd fds[3] = {{ConnectionNumber(data_), POLLIN, 0},
                             {ConnectionNumber(query_), POLLIN, 0},
                             {wake_[0], POLLIN, 0}};
            while (!stop_requested_) {
                XRecordProcessReplies(data_);
                if (stop_requested_)
                    break;
                if (XPending(query_)) {
                    drain_query_events();
                    continue;
                }
                if (poll(fds, 3, -1) < 0 && errno != EINTR)
                    throw TracedError("waiting for X events failed");
                if (fds[2].revents)
                    break;
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        state_changed_.notify_all();
    }

    // Any keyboard-map notice makes the tables again, once for a burst.
    void drain_query_events() {
        while (XPending(query_)) {
            XEvent event;
            XNextEvent(query_, &event);
        }
        build_tables();
    }

    static void on_record(XPointer closure, XRecordInterceptData* data) {
        auto* self = reinterpret_cast<X11KeyboardHook*>(closure);
        if (data->category == XRecordStartOfData) {
            std::lock_guard lock(self->mutex_);
            self->recording_ = true;
            self->state_changed_.notify_all();
        } else if (data->category == XRecordFromServer && data->data && !self->stop_requested_) {
            self->handle(reinterpret_cast<const xEvent*>(data->data));
        }
        XRecordFreeData(data);
    }

    void handle(const xEvent* event) {
        const int type = event->u.u.type & 0x7F;
        if (type != KeyPress && type != KeyRelease)
            return;
        // A keyboard-map notice sent before this event is already readable:
        // the server flushes it no later than the event.
        if (XEventsQueued(query_, QueuedAfterReading))
            drain_query_events();
        const Key key = converter_.convert(event->u.u.detail, event->u.keyButtonPointer.state);
        try {
            (type == KeyPress ? on_press_ : on_release_)(key);
        } catch (...) {
            log_error_trace("Unhandled exception in listener callback", std::current_exception());
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            request_stop();
        }
    }

    std::mutex mutex_; // the connections' control, the thread's state
    std::condition_variable state_changed_;
    std::mutex join_mutex_;
    std::thread thread_;
    Handler on_press_;
    Handler on_release_;
    Display* control_ = nullptr;
    Display* data_ = nullptr;
    Display* query_ = nullptr;
    XRecordContext context_ = 0;
    int wake_[2] = {-1, -1};
    bool started_ = false; // start was called
    bool running_ = false; // the hook thread was made
    std::atomic<bool> stop_requested_{false};
    bool recording_ = false;
    bool ended_ = false;
    std::exception_ptr failure_;
    x11::KeyConverter converter_;
};

} // namespace

std::unique_ptr<KeyboardHook> make_keyboard_hook() {
    return std::make_unique<X11KeyboardHook>();
}

} // namespace murvela
