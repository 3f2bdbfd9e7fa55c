// Run-time loading of a shared library. Qt-free; backends
// shared_library_posix.cpp (dlopen) and shared_library_win32.cpp
// (LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH).
#pragma once

#include <memory>
#include <string>

namespace murvela {

class SharedLibrary {
  public:
    virtual ~SharedLibrary() = default;
    // Address of an exported symbol, or null.
    virtual void* symbol(const char* name) = 0;

    // Loads the library at path (UTF-8). Returns null and fills error when it
    // cannot be loaded. The library is never unloaded by the program.
    static std::unique_ptr<SharedLibrary> open(const std::string& path, std::string& error);
};

} // namespace murvela
