#include "core/resources.h"

#include <algorithm>
#include <cctype>

#include "core/platform.h"

namespace murvela {

std::string resource_path_for(std::string_view executable_path, char separator,
                              std::string_view relative_path) {
    // The directory is everything before the executable's name; joined with the
    // separator it is the text up to and including the last separator, which
    // also covers a root such as "C:\\" that already ends in one.
    const auto cut = executable_path.find_last_of(separator);
    std::string out = cut == std::string_view::npos
                          ? std::string(1, separator)
                          : std::string(executable_path.substr(0, cut + 1));
    out.append(relative_path);
    return out;
}

bool path_is_frozen(std::string_view executable_path) {
    if (executable_path.size() < 4)
        return false;
    std::string tail(executable_path.substr(executable_path.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".exe";
}

std::string resource_path(std::string_view relative_path) {
    return resource_path_for(platform::executable_path(), platform::path_separator(),
                             relative_path);
}

bool is_frozen() {
    return path_is_frozen(platform::executable_path());
}

} // namespace murvela
