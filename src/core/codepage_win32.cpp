// The log is written in the ANSI code page; what it cannot represent becomes
// an escape (codepage.h).
#include "core/codepage.h"

#include "core/win32_text.h"

namespace murvela {

namespace {

// Code pages for which WideCharToMultiByte takes neither WC_NO_BEST_FIT_CHARS
// nor the used-default flag.
bool takes_no_flags(unsigned cp) {
    return cp == CP_UTF7 || cp == CP_UTF8 || cp == 42 || (cp >= 50220 && cp <= 50229) ||
           cp == 52936 || cp == 54936 || (cp >= 57002 && cp <= 57011);
}

std::optional<std::string> encode_code_point(char32_t cp, unsigned code_page) {
    wchar_t units[2];
    int count = 1;
    if (cp >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(cp);
    }
    char bytes[16];
    int n = 0;
    if (takes_no_flags(code_page)) {
        n = ::WideCharToMultiByte(code_page, 0, units, count, bytes, sizeof bytes, nullptr,
                                  nullptr);
        if (n <= 0)
            return std::nullopt;
        // Without the flag the only test of a lossless conversion is the way back.
        wchar_t back[4];
        const int m = ::MultiByteToWideChar(code_page, 0, bytes, n, back, 4);
        if (m != count || back[0] != units[0] || (count == 2 && back[1] != units[1]))
            return std::nullopt;
    } else {
        BOOL used_default = FALSE;
        n = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, units, count, bytes,
                                  sizeof bytes, nullptr, &used_default);
        if (n <= 0 || used_default)
            return std::nullopt;
    }
    return std::string(bytes, static_cast<std::size_t>(n));
}

} // namespace

std::string encode_for_code_page(std::string_view utf8, unsigned code_page) {
    return encode_with(utf8, [code_page](char32_t cp) { return encode_code_point(cp, code_page); });
}

std::string encode_for_log(std::string_view utf8) {
    return encode_for_code_page(utf8, ::GetACP());
}

} // namespace murvela
