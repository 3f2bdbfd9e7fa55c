#include <gtest/gtest.h>

#include "core/codepage.h"

using namespace murvela;

TEST(CodePage, EscapesByRange) {
    struct Case {
        char32_t cp;
        const char* expected;
    } cases[] = {
        {0xE9, "\\xe9"},          {0x41F, "\\u041f"},        {0x20AC, "\\u20ac"},
        {0x1F600, "\\U0001f600"}, {0x10FFFF, "\\U0010ffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_code_point(c.cp), c.expected) << static_cast<unsigned>(c.cp);
}

TEST(CodePage, EncodeWithEscapesOnlyWhatTheTargetLacks) {
    // An ASCII-only target.
    auto ascii = [](char32_t cp) -> std::optional<std::string> {
        if (cp < 0x80)
            return std::string(1, static_cast<char>(cp));
        return std::nullopt;
    };
    EXPECT_EQ(encode_with("a\xD0\x9F\xF0\x9F\x98\x80z", ascii), "a\\u041f\\U0001f600z");
    // Broken UTF-8 becomes U+FFFD, one per bad byte.
    EXPECT_EQ(encode_with("a\xFF"
                          "b",
                          ascii),
              "a\\ufffdb");
    EXPECT_EQ(encode_with("\xE2\x82", ascii), "\\ufffd\\ufffd");
}

#ifndef _WIN32
TEST(CodePage, LinuxLogIsUtf8) {
    EXPECT_EQ(encode_for_log("Привет \xF0\x9F\x98\x80"), "Привет \xF0\x9F\x98\x80");
}
#endif
