#pragma once
// One library scan of untrusted bytes: the bytes become an object file named by an id and one named "x.kto" in
// a sandbox library, which is scanned, read through every getter and loaded object by object. Shared by the
// fuzz target and the test that replays its seeds.
#include "Base/Files/File.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/LibraryManager.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace KALTO::Fuzzing
{
inline void WriteInput(std::string const& path, std::uint8_t const* data, std::size_t size)
{
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
}

/// Scans the bytes in the sandbox folder (a path ending with '/'), which is emptied before and after.
inline void ScanLibraryInput(std::uint8_t const* data, std::size_t size, std::string const& sandbox)
{
    static bool const registered = []
    {
        ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        return true;
    }();
    (void)registered;
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    std::filesystem::create_directories(sandbox, ignored);
    WriteInput(sandbox + "5d1a6c0e-2f4b-4c8e-9a37-0b6f1e2d3c4a.kto", data, size);
    WriteInput(sandbox + "x.kto", data, size);
    {
        LibraryManager library(nullptr, File(sandbox.c_str()));
        // Only the project format's own errors may end a read, and the scan swallows those.
        library.updateFromArchive();
        (void)library.modelCount();
        (void)library.getTypes();
        (void)library.getCategories();
        for (UUID const& id : library.getIDs())
        {
            if (library.hasID(id))
            {
                (void)library.getName(id).translation();
                (void)library.getType(id);
                (void)library.getSearchTerms(id).translation();
                (void)library.getIDsByCategory(TranslatedString(""));
            }
            (void)library.getIcon(id);
            (void)library.loadObject(id, true);
        }
    }
    std::filesystem::remove_all(sandbox, ignored);
}
} // namespace KALTO::Fuzzing
