// Collects the log's records in memory, as "LEVEL - message" (the time cut
// off), for tests that check what was logged and in which order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/log_file.h"

namespace murvela::test {

class LogCapture : public LogFile {
  public:
    explicit LogCapture(std::string path = "/nonexistent/murvela_log.txt") {
        set_log_file(this, std::move(path));
    }
    ~LogCapture() override { set_log_file(nullptr, ""); }

    bool append(std::string_view bytes) override {
        std::lock_guard guard(lock_);
        // "YYYY-MM-DD HH:MM:SS,mmm - " is 26 characters; records end in CR LF.
        std::string record(bytes.substr(26));
        while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
            record.pop_back();
        records_.push_back(std::move(record));
        return true;
    }

    std::vector<std::string> records() const {
        std::lock_guard guard(lock_);
        return records_;
    }

    void clear() {
        std::lock_guard guard(lock_);
        records_.clear();
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> records_;
};

} // namespace murvela::test
