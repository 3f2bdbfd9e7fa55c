// Cost of one key event on the hook thread: conversion of the X event into
// the key model and the matcher (lock, modifier sets, emission of the
// worker's unconnected signals). Needs an X display (run it inside
// tests/desktop/harness.py); prints median and tail figures in nanoseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "hotkey/keyboard_listener_worker.h"
#include "hotkey/x11_key_converter.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace murvela;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double median, p90, p99;
};

// Takes a copy because it sorts. Each quantile is the element at q * (n - 1), truncated, with no
// interpolation: for 220000 samples p99 is the element at index 217799. The samples must not be
// empty, since size() - 1 would wrap around.
Figures figures(std::vector<long long> ns) {
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) {
        return static_cast<double>(ns[static_cast<std::size_t>(q * (ns.size() - 1))]);
    };
    return {at(0.5), at(0.9), at(0.99)};
}

void print(const char* what, const Figures& f, std::size_t count) {
    std::printf("%-46s median %7.0f ns  p90 %7.0f ns  p99 %7.0f ns  (%zu events)\n", what, f.median,
                f.p90, f.p99, count);
}

// state holds the modifiers in force before the event, as X reports them: the press of Ctrl
// carries 0, its release ControlMask. Two presses of one key without a release between them stand
// for auto-repeat.
struct Event {
    int keycode;
    unsigned state;
    bool press;
};

} // namespace

int main(int argc, char** argv) {
    // Qt reads the variable when the application object is constructed, so it has to be set first.
    // The X connection below is opened separately and still needs a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("MyCompany"));
    QGuiApplication::setApplicationName(QStringLiteral("Murvela"));
    QTemporaryDir config;
    // Affects only QSettings objects made afterwards, hence its place before the worker: user
    // settings are then looked up in the temporary directory, not in the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    x11::KeyConverter converter;
    converter.rebuild(display);
    KeyboardListenerWorker worker; // the default hotkey Ctrl+Space

    // Keycodes depend on the display's keyboard map, so they are looked up instead of written as
    // numbers.
    const int ctrl = XKeysymToKeycode(display, XK_Control_L);
    const int space = XKeysymToKeycode(display, XK_space);
    const int a = XKeysymToKeycode(display, XK_a);
    const int shift = XKeysymToKeycode(display, XK_Shift_L);
    // One dictation and some typing: named keys, modifiers, character keys.
    const std::vector<Event> round = {
        {ctrl, 0, true},
        {space, ControlMask, true},
        {space, ControlMask, true},
        {space, ControlMask, false},
        {ctrl, ControlMask, false},
        {a, 0, true},
        {a, 0, false},
        {shift, 0, true},
        {a, ShiftMask, true},
        {a, ShiftMask, false},
        {shift, ShiftMask, false},
    };

    constexpr int rounds = 20000;
    std::vector<long long> convert_match;
    std::vector<long long> clock_only;
    // 20000 rounds of 11 events make 220000 samples. The push falls between t1 and t2, so a
    // reallocation here would show up in clock_only.
    convert_match.reserve(rounds * round.size());
    for (int r = 0; r < rounds; ++r) {
        for (const Event& e : round) {
            const auto t0 = Clock::now();
            const Key key = converter.convert(e.keycode, e.state);
            if (e.press)
                worker._on_press(key);
            else
                worker._on_release(key);
            const auto t1 = Clock::now();
            convert_match.push_back(std::chrono::nanoseconds(t1 - t0).count());
            const auto t2 = Clock::now();
            clock_only.push_back(std::chrono::nanoseconds(t2 - t1).count());
        }
    }
    print("conversion + matcher, per key event", figures(convert_match), convert_match.size());
    print("  (clock reading alone)", figures(clock_only), clock_only.size());

    // The hook also looks for keyboard-map notices before each event.
    std::vector<long long> map_check;
    for (int i = 0; i < 100000; ++i) {
        const auto t0 = Clock::now();
        // QueuedAfterReading also reads what has arrived on the connection, without flushing the
        // output buffer. The volatile keeps the otherwise unused result.
        volatile int queued = XEventsQueued(display, QueuedAfterReading);
        (void)queued;
        map_check.push_back(std::chrono::nanoseconds(Clock::now() - t0).count());
    }
    print("keyboard-map notice check, per key event", figures(map_check), map_check.size());
    XCloseDisplay(display);
    return 0;
}
