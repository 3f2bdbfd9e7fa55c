// Short fixed progress lines on standard output (not log records). Writing
// one never fails the writer, also when the process has no console.
#pragma once

#include <string_view>

namespace murvela {

void progress(std::string_view line);

} // namespace murvela
