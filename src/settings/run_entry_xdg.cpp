// The autostart entry as an XDG autostart file:
// $XDG_CONFIG_HOME/autostart/<name>.desktop (~/.config when the variable is
// unset, empty or not absolute). Like the Run key, the autostart folder is
// never created: without it writing fails and there is nothing to delete.
#include "settings/run_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace murvela {

namespace {

std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.config";
}

std::string autostart_dir() {
    return config_home() + "/autostart";
}

std::string entry_file(const std::string& name) {
    return autostart_dir() + "/" + name + ".desktop";
}

RunEntryResult failure(int err) {
    RunEntryResult r;
    r.status = err == ENOENT ? RunEntryResult::NotFound : RunEntryResult::SystemError;
    r.code = err;
    r.message = std::strerror(err);
    return r;
}

// The executable's path, taken out of the double quotes the caller put around
// it for the Run key.
std::string_view unquoted(std::string_view quoted) {
    if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"')
        return quoted.substr(1, quoted.size() - 2);
    return quoted;
}

// The Exec value that runs `path` with no arguments: one quoted argument in
// which '"', '`', '$' and '\' take a backslash, a literal '%' doubled (it
// would start a field code), and then the escapes of a string value, which
// double every backslash again and spell out newline, tab and carriage return.
std::string exec_value(std::string_view path) {
    std::string argument = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            argument += '\\';
        argument += c;
    }
    argument += '"';

    std::string value;
    for (const char c : argument) {
        switch (c) {
        case '%':
            value += "%%";
            break;
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

RunEntryResult write_run_entry(const std::string& name, const std::string& quoted_path) {
    const std::string contents = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Murvela\n"
                                 "Exec=" +
                                 exec_value(unquoted(quoted_path)) +
                                 "\n"
                                 "Terminal=false\n";

    // Written beside the entry and renamed over it, so that the entry is
    // always either the old file or the complete new one.
    std::string temp = autostart_dir() + "/." + name + ".desktop.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    if (!write_all(fd, contents) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return failure(err);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), entry_file(name).c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure(err);
    }
    return {};
}

RunEntryResult delete_run_entry(const std::string& name) {
    if (::unlink(entry_file(name).c_str()) != 0)
        return failure(errno);
    return {};
}

} // namespace murvela
