// The temporary directory is shared by every user of the machine, so the log
// is opened without following a symbolic link, created readable by its owner
// only, and refused when the existing file belongs to somebody else or is not
// a regular file. The open never blocks: a named pipe planted at the path
// would otherwise hold the process before its first record.
#include "core/log_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvela {

namespace {

class PosixLogFile : public LogFile {
  public:
    explicit PosixLogFile(int fd) : fd_(fd) {}
    ~PosixLogFile() override { ::close(fd_); }

    // Unbuffered: once write returns, the record is in the file.
    bool append(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_;
};

} // namespace

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string& error) {
    const std::string not_ours =
        "cannot open the log file " + path + ": it is not a regular file of this user";
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int code = errno;
        // A pipe without a reader, a socket or a device without its driver.
        error = code == ENXIO ? not_ours
                              : "cannot open the log file " + path + ": " + std::strerror(code);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        error = not_ours;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int code = errno;
        ::close(fd);
        error = "cannot open the log file " + path + ": " + std::strerror(code);
        return nullptr;
    }
    return std::make_unique<PosixLogFile>(fd);
}

} // namespace murvela
