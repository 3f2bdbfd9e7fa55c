#include "core/progress.h"

#include <cstdio>
#include <mutex>

namespace murvela {

void progress(std::string_view line) {
    static std::mutex* m = new std::mutex();
    std::lock_guard guard(*m);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace murvela
