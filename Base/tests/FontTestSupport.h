#pragma once
#include "Base/Application/FileResource.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Platform/SystemFonts.h"
#include "FileTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace KALTO::Testing
{
/// Opens the font engine's tables to the tests.
struct FontEngineProbe : FontEngine
{
    using FontEngine::TryFontName;

    static void Clear()
    {
        std::unique_lock<std::shared_mutex> const lock(s_lock);
        s_font_files.clear();
        s_font_indices.clear();
        s_application_fonts.clear();
        s_app_font_listener.clear();
        s_settings_file = File();
    }
};

inline String Str(std::string const& text)
{
    return String(text.c_str(), static_cast<unsigned int>(text.size()));
}

inline std::string Std(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// The user's and the program's resource folders and one system font folder in a scratch folder, and empty
/// font tables.
class FontSandbox : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (char const* folder : {"user/Fonts", "const/Fonts", "system"})
            std::filesystem::create_directories(dir / folder);
        FileResource::SetPathToUserDynamicResources(File(Str(dir / "user/")));
        FileResource::setPathToConstResources(File(Str(dir / "const/")));
        Platform::SystemFonts::SetFolders({dir / "system/"});
        FontEngineProbe::Clear();
    }
    void TearDown() override
    {
        FontEngineProbe::Clear();
        Platform::SystemFonts::SetFolders({});
        FileResource::SetPathToUserDynamicResources(File());
        FileResource::setPathToConstResources(File());
    }

    /// Writes a file (and its folders) below the scratch folder and returns its full path.
    std::string put(std::string const& relative)
    {
        std::string const path = dir / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path, "font");
        Platform::SystemFonts::SetFolders({dir / "system/"});
        return path;
    }

    ScratchFolder dir;
};
} // namespace KALTO::Testing
