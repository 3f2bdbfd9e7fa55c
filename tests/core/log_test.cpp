#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/log_file.h"
#include "core/platform.h"
#include "core/trace.h"

#ifndef _WIN32
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace murvela;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("murvela-log-test-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "murvela_log.txt";
    }
    void TearDown() override {
        set_log_file(nullptr, "");
        file_.reset(); // Windows removes no folder that holds an open file
        fs::remove_all(dir_);
    }
    void open_log_here() {
        std::string error;
        file_ = LogFile::open(path_.string(), error);
        ASSERT_TRUE(file_) << error;
        set_log_file(file_.get(), path_.string());
    }
    fs::path dir_, path_;
    std::unique_ptr<LogFile> file_;
};

class FailingFile : public LogFile {
  public:
    bool append(std::string_view) override { return false; }
};

} // namespace

TEST_F(LogTest, AppendsToAnEarlierRunAndWritesNoDebug) {
    { std::ofstream(path_, std::ios::binary) << "earlier run\r\n"; }
    open_log_here();
    log_info("-----------------------------------------");
    log_debug("never written");
    log_warning("w");
    const std::string text = read_file(path_);
    EXPECT_EQ(text.rfind("earlier run\r\n", 0), 0u);
    EXPECT_EQ(text.find("never written"), std::string::npos);
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - (INFO|WARNING) - [-w]+\r)");
    std::istringstream lines(text.substr(13));
    std::string l;
    int n = 0;
    while (std::getline(lines, l)) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST_F(LogTest, RecordWithTraceHasTimeOnlyOnItsFirstLine) {
    open_log_here();
    try {
        throw TracedError("Failed to create a model");
    } catch (...) {
        log_critical_trace("ERROR: Failed to load Vosk model: Failed to create a model",
                           std::current_exception());
    }
    const std::string text = read_file(path_);
    std::istringstream lines(text);
    std::string first, l;
    std::getline(lines, first);
    EXPECT_NE(
        first.find(" - CRITICAL - ERROR: Failed to load Vosk model: Failed to create a model\r"),
        std::string::npos);
    int trace = 0;
    while (std::getline(lines, l)) {
        EXPECT_FALSE(std::regex_search(l, std::regex(R"(^\d{4}-)"))) << l;
        ++trace;
    }
    EXPECT_GE(trace, 3);
}

TEST_F(LogTest, RecordsFromSeveralThreadsNeverInterleave) {
    open_log_here();
    constexpr int threads = 8, per_thread = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < per_thread; ++i)
                log_info(body);
        });
    for (auto& th : pool)
        th.join();
    std::istringstream lines(read_file(path_));
    std::string l;
    int n = 0;
    const std::regex whole(R"(.* - INFO - ([a-h])\1{299}\r)");
    while (std::getline(lines, l)) {
        ASSERT_TRUE(std::regex_match(l, whole)) << l.substr(0, 80);
        ++n;
    }
    EXPECT_EQ(n, threads * per_thread);
}

TEST_F(LogTest, UnwritableLogLosesTheRecordWithANoticeAndGoesOn) {
    FailingFile failing;
    set_log_file(&failing, "unwritable");
    ::testing::internal::CaptureStderr();
    log_error("lost record");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lost record"), std::string::npos);
    // Later records are tried again normally.
    open_log_here();
    log_info("next");
    EXPECT_NE(read_file(path_).find("INFO - next"), std::string::npos);
}

#ifndef _WIN32
// Anybody may plant something at the log path in the shared temporary
// directory. Whatever is not a regular file is refused at once, with a
// description, and nothing is written through it.
TEST_F(LogTest, RefusesWhatIsNotARegularFileInTheSharedTemporaryDirectory) {
    struct Case {
        const char* what;
        // Plants the thing at the path; returns a descriptor to close after
        // the case, or -1.
        int (*plant)(const fs::path& path, const fs::path& dir);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const fs::path& path, const fs::path& dir) {
             fs::create_symlink(dir / "elsewhere.txt", path);
             return -1;
         }},
        {"named pipe without a reader",
         [](const fs::path& path, const fs::path&) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return -1;
         }},
        {"named pipe with a reader",
         [](const fs::path& path, const fs::path&) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path_);
        const int keep = c.plant(path_, dir_);
        // The open runs on its own thread: one still blocked after a generous
        // wait is the fault, and a reader opened on the pipe then frees it.
        std::string error;
        std::promise<bool> opened;
        std::future<bool> result = opened.get_future();
        std::thread opener(
            [&] { opened.set_value(LogFile::open(path_.string(), error) != nullptr); });
        const bool blocked = result.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
        if (blocked) {
            const int release = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            opener.join();
            ::close(release);
        } else {
            opener.join();
        }
        if (keep >= 0)
            ::close(keep);
        EXPECT_FALSE(blocked) << "the open waited for a reader of the pipe";
        EXPECT_FALSE(result.get());
        EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere.txt"));
    }
}

TEST_F(LogTest, CreatesTheFileReadableByItsOwnerOnly) {
    open_log_here();
    const auto perms = fs::status(path_).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}
#endif
