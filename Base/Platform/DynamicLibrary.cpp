/*
 * Wraps the dynamic loader and realpath(), turning their failures into a null or false result.
 */
#include "Base/Platform/DynamicLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

namespace KALTO::Platform
{

void* OpenDynamicLibrary(std::string const& absolute_path, std::string& error)
{
    error.clear();
    // dlerror() keeps its message per thread: clear a stale one first.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the symbols from libraries loaded later.
    void* handle = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        char const* text = dlerror();
        error = text != nullptr ? text : "unknown error";
    }
    return handle;
}

void* FindLibrarySymbol(void* handle, char const* name)
{
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

bool ResolveRealPath(std::string const& path, std::string& resolved)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return false;
    // realpath() allocated this text, so it is copied and then freed.
    resolved = real;
    std::free(real);
    return true;
}
} // namespace KALTO::Platform
