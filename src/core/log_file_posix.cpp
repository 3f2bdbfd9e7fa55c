// The temporary directory is shared by every user of the machine, so the log
// is opened without following a symbolic link, created readable by its owner
// only, and refused when the existing file belongs to somebody else.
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
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        error = "cannot open the log file " + path + ": it is not a regular file of this user";
        return nullptr;
    }
    return std::make_unique<PosixLogFile>(fd);
}

} // namespace murvela
