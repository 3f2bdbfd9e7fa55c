// The recognition switch and the recognition thread: one background thread
// per activation that captures, feeds the recognizer while vosk_active is set,
// and delivers the final text by clipboard and Ctrl+V.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace murvela {

// A detached background thread that can be asked whether it still runs. It
// never keeps the process alive and is never waited for.
class BackgroundThread {
  public:
    // Starts body on a new detached thread; throws std::system_error when the
    // thread cannot be created.
    static std::unique_ptr<BackgroundThread> start(std::function<void()> body);
    bool is_alive() const { return alive_->load(std::memory_order_acquire); }

  private:
    BackgroundThread() = default;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// The current recognition thread, or none; GUI thread only.
extern std::unique_ptr<BackgroundThread> vosk_thread;

// GUI thread. Unless a recognition thread still runs: sets vosk_active,
// empties both queues and starts a new recognition thread. Otherwise nothing.
void start_recognition_thread();

// Any thread, any number of times: clears vosk_active; does not wait.
void stop_recognition_thread();

// The thread's body.
void recognition_thread_func();

// The "text" member of a final result (empty when absent). Throws when the
// result is not valid UTF-8, not a JSON object, or its "text" is no string.
std::string recognized_text_of(const char* final_result);

} // namespace murvela
