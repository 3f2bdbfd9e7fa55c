#include "core/shared_library.h"

#include <dlfcn.h>

namespace murvela {

namespace {
class PosixLibrary : public SharedLibrary {
  public:
    explicit PosixLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) override { return ::dlsym(handle_, name); }

  private:
    void* handle_;
};
} // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    return std::make_unique<PosixLibrary>(handle);
}

} // namespace murvela
