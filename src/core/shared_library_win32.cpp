#include "core/shared_library.h"

#include "core/win32_text.h"

namespace murvela {

namespace {
class Win32Library : public SharedLibrary {
  public:
    explicit Win32Library(HMODULE module) : module_(module) {}
    void* symbol(const char* name) override {
        return reinterpret_cast<void*>(::GetProcAddress(module_, name));
    }

  private:
    HMODULE module_;
};
} // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& path, std::string& error) {
    const std::wstring wide = win32::widen(path);
    // A library given by its full path finds its own dependencies beside it;
    // a bare file name is looked for in the usual places.
    const bool has_dir = path.find_first_of("\\/") != std::string::npos;
    const HMODULE module =
        ::LoadLibraryExW(wide.c_str(), nullptr, has_dir ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!module) {
        error = "cannot load " + path + ": " + win32::error_description(::GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32Library>(module);
}

} // namespace murvela
