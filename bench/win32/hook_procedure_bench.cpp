// How long the keyboard hook's procedure takes to return, for real SendInput
// events: a low-level hook of the bench's own calls the procedure and times
// it with QueryPerformanceCounter. For comparison, the same is measured for a
// procedure that only passes the event on (CallNextHookEx), the floor of any
// hook. Prints the figures; no pass or fail.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "hotkey/keyboard_hook_win32.h"
#include "win32_test_support.h"

namespace {

using Procedure = LRESULT(CALLBACK*)(int, WPARAM, LPARAM);

constexpr int events_per_run = 4000;
constexpr WORD key = VK_F23;
constexpr WORD probe = VK_F24;

Procedure measured = nullptr;
std::mutex samples_mutex;
std::vector<long long> samples; // QPC ticks
std::atomic<int> probes{0};
std::atomic<int> posted{0};

LRESULT CALLBACK timed(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && reinterpret_cast<const KBDLLHOOKSTRUCT*>(l)->vkCode == probe) {
        ++probes;
        return ::CallNextHookEx(nullptr, code, w, l);
    }
    LARGE_INTEGER t0, t1;
    ::QueryPerformanceCounter(&t0);
    const LRESULT r = measured(code, w, l);
    ::QueryPerformanceCounter(&t1);
    if (code == HC_ACTION) {
        std::lock_guard lock(samples_mutex);
        samples.push_back(t1.QuadPart - t0.QuadPart);
    }
    return r;
}

LRESULT CALLBACK pass_on(int code, WPARAM w, LPARAM l) {
    return ::CallNextHookEx(nullptr, code, w, l);
}

// Timings in nanoseconds, sorted; empty when the hook saw too few events.
std::vector<double> run(Procedure procedure) {
    measured = procedure;
    samples.clear();
    probes = 0;
    posted = 0;
    std::atomic<DWORD> thread_id{0};
    std::thread hook_thread([&] {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        const HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, timed, nullptr, 0);
        thread_id = ::GetCurrentThreadId();
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            if (msg.message == murvela::win32_hook::event_message)
                ++posted;
        ::UnhookWindowsHookEx(hook);
    });
    // Under a busy Wine server a round of events can take tens of seconds.
    constexpr auto patience = std::chrono::seconds(60);
    murvela::test::eventually([&] { return thread_id != 0; }, patience);
    murvela::test::eventually(
        [&] {
            murvela::test::send_vk(probe, false);
            murvela::test::send_vk(probe, true);
            return probes > 0;
        },
        patience);
    for (int i = 0; i < events_per_run; ++i)
        murvela::test::send_vk(key, i % 2 == 1);
    const bool all = murvela::test::eventually(
        [&] {
            std::lock_guard lock(samples_mutex);
            return samples.size() >= events_per_run;
        },
        patience);
    ::PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
    hook_thread.join();

    LARGE_INTEGER freq;
    ::QueryPerformanceFrequency(&freq);
    std::vector<double> ns;
    if (!all)
        return ns;
    for (long long t : samples)
        ns.push_back(static_cast<double>(t) * 1e9 / static_cast<double>(freq.QuadPart));
    std::sort(ns.begin(), ns.end());
    return ns;
}

void print(const char* what, const std::vector<double>& ns) {
    if (ns.empty()) {
        std::printf("%-44s: too few events reached the hook\n", what);
        return;
    }
    auto at = [&](double q) { return ns[static_cast<std::size_t>(q * (ns.size() - 1))]; };
    std::printf("%-44s: median %8.0f ns, p90 %8.0f ns, p99 %8.0f ns (%zu events)\n", what, at(0.5),
                at(0.9), at(0.99), ns.size());
}

} // namespace

int main() {
    // Alternating rounds, so that a change in the machine's load shows up in
    // both figures alike.
    constexpr int rounds = 3;
    bool complete = true;
    for (int round = 1; round <= rounds; ++round) {
        const auto hook = run(murvela::win32_hook::procedure);
        const int hook_posts = posted;
        const auto floor = run(pass_on);
        std::printf("round %d of %d\n", round, rounds);
        print("hook procedure (post + CallNextHookEx)", hook);
        print("floor: procedure that only calls CallNextHookEx", floor);
        std::printf("messages posted by the hook procedure: %d for %d events\n", hook_posts,
                    events_per_run);
        if (!hook.empty() && !floor.empty())
            std::printf("median ratio hook/floor: %.2f, difference %.0f ns\n",
                        hook[hook.size() / 2] / floor[floor.size() / 2],
                        hook[hook.size() / 2] - floor[floor.size() / 2]);
        complete = complete && !hook.empty() && !floor.empty();
    }
    std::fflush(stdout);
    return complete ? 0 : 1;
}
