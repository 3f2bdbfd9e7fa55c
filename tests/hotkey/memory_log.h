// The log's whole text kept in memory, for tests that look at its records.
#pragma once

#include <mutex>
#include <string>

#include "core/log_file.h"

namespace murvela::test {

class MemoryLog : public LogFile {
  public:
    bool append(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        text_ += bytes;
        return true;
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

} // namespace murvela::test
