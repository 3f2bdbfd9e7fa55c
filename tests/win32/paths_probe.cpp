// Writes what the path functions give for this executable, one per line
// (UTF-8), into the file named by its argument. The path tests copy it to
// other places and run it there.
#include <cstdio>

#include "app/platform.h"
#include "app/resources.h"
#include "app/win32_text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out)
        return 3;
    using namespace murvela;
    std::fprintf(out, "%s\n%s\n%s\n%s\n", platform::executable_path().c_str(),
                 resource_path("model").c_str(), resource_path("assets/icon.svg").c_str(),
                 is_frozen() ? "True" : "False");
    std::fclose(out);
    return 0;
}
