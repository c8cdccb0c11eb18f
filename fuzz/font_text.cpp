// Reads the input as a font's text form and as a font settings file, resolves the files of the fonts it
// makes and writes them back. The resource and system font folders lie in a scratch sandbox; every font
// file handed out must be an existing file inside them, whatever family or path the text names.
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Fonts/Font.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Platform/SystemFonts.h"
#include "Base/Text/StringStreamFont.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
struct Probe : FontEngine
{
    static std::vector<Font> ApplicationFonts()
    {
        std::shared_lock<std::shared_mutex> const lock(s_lock);
        std::vector<Font> fonts;
        for (auto const& entry : s_application_fonts)
            fonts.push_back(entry.second);
        return fonts;
    }
    static void Clear()
    {
        std::unique_lock<std::shared_mutex> const lock(s_lock);
        s_application_fonts.clear();
    }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Root()
{
    return Fuzzing::ScratchFolder::Path();
}

void Touch(std::string const& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "font";
}

std::vector<std::string> FontFolders()
{
    return {Root() + "user/Fonts/", Root() + "const/Fonts/", Root() + "system/"};
}

void SetUpSandbox()
{
    std::string const root = Root();
    Touch(root + "user/Fonts/sans.ttf");
    Touch(root + "user/Fonts/sans bold.ttf");
    Touch(root + "const/Fonts/Open-Sans.ttf");
    Touch(root + "system/liberation2/LiberationSans-Regular.ttf");
    Touch(root + "system/dejavu/DejaVuSans.ttf");
    // Files the text may name that are no font files: outside the font folders.
    Touch(root + "work/x");
    Touch(root + "work/passwd");
    Touch(root + "secret/key.ttf");
    std::filesystem::create_symlink(root + "secret/key.ttf", root + "system/link.ttf");
    FileResource::SetPathToUserDynamicResources(File(String((root + "user/").c_str())));
    FileResource::setPathToConstResources(File(String((root + "const/").c_str())));
    Platform::SystemFonts::SetFolders({root + "system/"});
}

void CheckFontFile(File const& file)
{
    std::string const path = file.c_str();
    if (path.empty())
        return;
    std::error_code error;
    std::string const real = std::filesystem::canonical(path, error).string();
    Check(!error);
    for (std::string const& folder : FontFolders())
    {
        std::string const base = std::filesystem::canonical(folder).string() + "/";
        if (real.compare(0, base.size(), base) == 0)
            return;
    }
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::once_flag once;
    std::call_once(once, SetUpSandbox);
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    // Relative paths in the text resolve inside the sandbox; the fuzzer's own paths need the old folder back.
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(Root() + "work/");

    Font font;
    StringStream<Font>::fromString(text, font);
    CheckFontFile(font.file);
    CheckFontFile(font.getFile());
    String written;
    StringStream<Font>::toString(font, written);
    Font again;
    StringStream<Font>::fromString(written, again);
    CheckFontFile(again.getFile());

    std::string const settings = Root() + "settings.txt";
    std::ofstream(settings, std::ios::binary).write(reinterpret_cast<char const*>(data), std::streamsize(size));
    FontEngine::SetSettingsFile(File(String(settings.c_str())));
    try
    {
        FontEngine::ReadFontSettings();
        for (Font const& read : Probe::ApplicationFonts())
        {
            CheckFontFile(read.getFile());
            FontEngine::SetApplicationFont(String("Default"), read);
            CheckFontFile(FontEngine::ApplicationFont(String("Default")).file);
        }
        FontEngine::SaveFontSettings();
        FontEngine::ReadFontSettings();
    }
    catch (Exception const&)
    {
        // A settings file the reader cannot open is reported to the caller; nothing more to check.
    }
    Probe::Clear();
    std::filesystem::current_path(previous);
    return 0;
}
