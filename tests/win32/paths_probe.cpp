// A small program the path tests copy to other places and run there.
//   probe OUT       writes what the path functions give for this executable,
//                   one per line (UTF-8), into the file OUT
//   probe --stderr  writes three lines to standard error, the middle one
//                   while standard error is silenced
#include <cstdio>
#include <cwchar>

#include "core/platform.h"
#include "core/resources.h"
#include "core/win32_text.h"

int wmain(int argc, wchar_t** argv) {
    using namespace murvela;
    if (argc < 2)
        return 2;
    if (std::wcscmp(argv[1], L"--stderr") == 0) {
        std::fprintf(stderr, "before\n");
        platform::with_stderr_silenced([] {
            std::fprintf(stderr, "silenced\n");
            std::fflush(stderr);
        });
        std::fprintf(stderr, "after\n");
        return 0;
    }
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out)
        return 3;
    std::fprintf(out, "%s\n%s\n%s\n%s\n", platform::executable_path().c_str(),
                 resource_path("model").c_str(), resource_path("assets/icon.svg").c_str(),
                 is_frozen() ? "True" : "False");
    std::fclose(out);
    return 0;
}
