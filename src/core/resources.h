// Where the program finds what is installed beside it.
#pragma once

#include <string>
#include <string_view>

namespace murvela {

// The directory of the running executable, the platform's separator (left out
// when the directory already ends in one) and relative_path as given.
std::string resource_path(std::string_view relative_path);

// True when the running executable's file name ends in ".exe" (any case).
bool is_frozen();

// Pure forms of the two, on a given executable path.
std::string resource_path_for(std::string_view executable_path, char separator,
                              std::string_view relative_path);
bool path_is_frozen(std::string_view executable_path);

} // namespace murvela
