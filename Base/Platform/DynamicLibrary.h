#pragma once
#include <string>

namespace KALTO::Platform
{
/// Loads a shared library by its absolute path (dlopen, RTLD_NOW | RTLD_LOCAL), so the system's
/// search path is never used. Null on failure, with the loader's text in error.
void* OpenDynamicLibrary(std::string const& absolute_path, std::string& error);

/// The address of an exported symbol (dlsym); null for a null handle or a missing symbol.
void* FindLibrarySymbol(void* handle, char const* name);

/// The path with every link and "." or ".." resolved (realpath); false when it does not resolve.
bool ResolveRealPath(std::string const& path, std::string& resolved);
} // namespace KALTO::Platform
