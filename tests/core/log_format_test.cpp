#include <gtest/gtest.h>

#include "core/log_format.h"
#include "core/trace.h"

using namespace murvela;

TEST(LogFormat, TimeHasMillisecondsAfterAComma) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(format_log_time(t, 7), "2026-01-05 07:08:09,007");
    EXPECT_EQ(format_log_time(t, 999), "2026-01-05 07:08:09,999");
}

TEST(LogFormat, RecordLinesEndInCrLfAndTraceLinesCarryNoTime) {
    const std::string rec =
        format_record("2026-01-05 07:08:09,007", LogLevel::Critical, "boom", {"Traceback:", "  x"});
    EXPECT_EQ(rec, "2026-01-05 07:08:09,007 - CRITICAL - boom\r\nTraceback:\r\n  x\r\n");
}

TEST(LogFormat, LevelNames) {
    EXPECT_EQ(level_name(LogLevel::Info), "INFO");
    EXPECT_EQ(level_name(LogLevel::Warning), "WARNING");
    EXPECT_EQ(level_name(LogLevel::Error), "ERROR");
    EXPECT_EQ(level_name(LogLevel::Critical), "CRITICAL");
}

TEST(Trace, NamesWhereTheFailureWasRaisedAndCaught) {
    std::exception_ptr e;
    try {
        throw TracedError("Failed to create a model");
    } catch (...) {
        e = std::current_exception();
    }
    const auto lines = trace_lines(e, std::source_location::current());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Traceback:");
    EXPECT_NE(lines[1].find("raised at "), std::string::npos);
    EXPECT_NE(lines[1].find("log_format_test.cpp"), std::string::npos);
    EXPECT_NE(lines[2].find("caught at "), std::string::npos);
    EXPECT_EQ(lines[3], "  TracedError: Failed to create a model");
}

TEST(Trace, ForeignFailureHasKindAndText) {
    const auto lines = trace_lines(std::make_exception_ptr(std::runtime_error("x")),
                                   std::source_location::current());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  std::runtime_error: x");
}
