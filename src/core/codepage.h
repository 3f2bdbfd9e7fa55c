// The log's text encoding. On Windows the log is written in the ANSI code
// page, characters it lacks becoming backslash escapes; on Linux it is UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murvela {

// The escape written for a character the code page cannot represent:
// \xhh below U+0100, \uhhhh below U+10000, \Uhhhhhhhh above; lower-case hex.
std::string escape_code_point(char32_t cp);

// Encodes UTF-8 text character by character: encode_one returns the bytes of
// one code point in the target encoding, or nothing when it has none, in which
// case the escape is written. Bytes that are not valid UTF-8 count as U+FFFD.
std::string encode_with(std::string_view utf8,
                        const std::function<std::optional<std::string>(char32_t)>& encode_one);

// The platform's encoding of log text (backends codepage_posix.cpp,
// codepage_win32.cpp).
std::string encode_for_log(std::string_view utf8);

#ifdef _WIN32
// Encoding into an explicit Windows code page (GetACP() for the log).
std::string encode_for_code_page(std::string_view utf8, unsigned code_page);
#endif

} // namespace murvela
