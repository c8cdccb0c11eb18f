// The inputs of the skeleton and packaging generators from arbitrary bytes, split at 0x1E into a module
// name, a factory name, a boiler text and a header text. Names are checked as the generators check them;
// for an accepted name the module's five texts and the factory's two are built, the project and filter files
// must parse as XML, and every file path stays below the source folder. The header text goes through the
// "Included in API:" decision line by line and as a file.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/generators/FactorySkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/ModuleSkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/PackageManifest.h"
#include "Modules/KALTOBuildTools/generators/SkeletonNames.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml2.h>
#include <unistd.h>

using namespace KALTO;

namespace
{
/// A private folder for the files of this process, made once.
std::string const& WorkFolder()
{
    static std::string const folder = []
    {
        std::string pattern = "/tmp/kalto-skeleton-fuzz-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

void WriteBytes(std::string const& path, String const& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(text.c_str(), 1, text.size(), file);
    std::fclose(file);
}

void CheckXml(String const& text)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        std::abort();
}

void CheckBelow(File const& file, String const& root)
{
    String const path = file.getPath();
    if (!path.beginsWith(root) || path.hasSubString("/../") || path.hasSubString("/./"))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    String const input(reinterpret_cast<char const*>(data), static_cast<unsigned>(size));
    StringBuffer parts = input.splitString('\x1e', true);
    while (parts.size() < 4)
        parts.add(String());
    String const& module_name = parts[0];
    String const& factory_name = parts[1];
    String const& project_folder = parts[0];
    std::string const root = WorkFolder() + "src/";
    String const source(root.c_str());

    std::string const boiler_path = WorkFolder() + "boiler.h";
    WriteBytes(boiler_path, parts[2]);

    try
    {
        if (!SkeletonNames::IsBlank(module_name) && SkeletonNames::IsIdentifierName(module_name))
        {
            for (bool const qt : {false, true})
            {
                ModuleSkeletonWriter writer;
                writer.project_name = module_name;
                writer.source_folder = File(source);
                writer.include_qt = qt;
                writer.boiler = BoilerText(File(boiler_path.c_str()));
                String const module = writer.moduleName();
                File const headers = File(source).appendPath(String(module).append("/Headers/"));
                File const dll_info = File(headers.getPath()).appendPath("DLLInfo.h");
                File const project =
                    File(source).appendPath(String("VS/").append(module).append("/").append(module).append(".vcxproj"));
                CheckBelow(dll_info, source);
                CheckBelow(project, source);
                (void)writer.dllInfoText(dll_info);
                (void)writer.moduleHeaderText(File(headers.getPath()).appendPath(String(module).append("Module.h")));
                (void)writer.moduleSourceText(File(source).appendPath(String(module).append("/Source/Module.cpp")));
                CheckXml(writer.vsProjectText(project));
                CheckXml(writer.vsFiltersText(project));
            }
        }
        if (!SkeletonNames::IsBlank(factory_name) && SkeletonNames::IsIdentifierName(factory_name) &&
            SkeletonNames::IsFolderName(project_folder))
        {
            FactorySkeletonWriter writer;
            writer.factory_name = factory_name;
            writer.project_name = project_folder;
            writer.source_folder = File(source);
            writer.boiler = BoilerText(File(boiler_path.c_str()));
            File const header = File(source).appendPath(
                String(project_folder).append("/Headers/").append(writer.className()).append(".h"));
            CheckBelow(header, source);
            if (header.getParentDirectory().getParentDirectory().getParentDirectory().getPath() != source)
                std::abort();
            (void)writer.boiler.textFor(header, nullptr);
            (void)writer.headerText();
            (void)writer.sourceText();
        }

        for (String const& line : parts[3].splitString('\n', true))
            (void)PackageManifest::ApiMarker(line);
        std::string const header_path = WorkFolder() + "header.h";
        WriteBytes(header_path, parts[3]);
        (void)PackageManifest::IsIncludedInApi(File(header_path.c_str()));
    }
    catch (Exception const&)
    {
        // A boiler or header that cannot be read is refused by the generators with a message.
    }
    return 0;
}
