/*
 * Defines the build tools' user options, the table of folder-variable watchers, and two recursive
 * folder walkers. Load fills the table and Unload empties it; FolderVariable asks the table first
 * and falls back to the environment, and the source and API folder checks build on that value. The
 * table's lock covers filling, emptying and reading. The walkers list folders through one helper
 * that turns a listing error into an empty list, so one unreadable folder does not stop a walk.
 */
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/EnvironmentalVariable.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <iterator>
#include <memory>
#include <mutex>

namespace KALTO
{
namespace
{
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// The position in this array is also the slot in Watchers::variables, so both are sized and
// searched by the same index.
constexpr char const* FolderVariables[] = {"KALTO_SOURCE_DIR", "KALTO_API_DIR", "KALTO_OUT_DIR", "KALTO_PKG_DIR",
                                           "QTDIR"};

struct Watchers
{
    std::mutex lock;
    // A slot is null until Load and again after Unload; readers must test it.
    std::unique_ptr<EnvironmentalVariable> variables[std::size(FolderVariables)];
};

Watchers& TheWatchers()
{
    // Never destroyed: workers may still read a folder value while the program exits.
    static Watchers* const watchers = new Watchers;
    return *watchers;
}

/// The children of an existing folder; none for anything else (never throws).
FileBuffer ChildrenOf(File const& folder)
{
    if (!folder.isDirectory() || !folder.exists())
        return FileBuffer();
    try
    {
        return folder.getChildren();
    }
    catch (Exception const&)
    {
        return FileBuffer();
    }
}
} // namespace

ApplicationOption<bool> BuildToolsOptions::build_from_source(GroupName(), Label("Build KALTO From Source"), false);
ApplicationOption<String> BuildToolsOptions::build_profile(GroupName(), Label("Build Profile"), String());
// The folder reference is stored as text here; this definition does not resolve it.
ApplicationOption<String> BuildToolsOptions::boiler_file(GroupName(), Label("Boiler File"),
                                                         String("$(KALTO_SOURCE_DIR)\\VS\\StubWriter\\Boiler.h"));
ApplicationOption<String> BuildToolsOptions::git_command(GroupName(), Label("Git Command"), String("git"));
ApplicationOption<String> BuildToolsOptions::msbuild_location(GroupName(), Label("Location of msbuild.exe"), String());
ApplicationOption<String> BuildToolsOptions::api_download_address(GroupName(), Label("API Download Address"), String());

// The option definitions above call this during static initialisation, so it must not read any of
// those options.
TranslatedString BuildToolsOptions::GroupName()
{
    return Label("Build Actions");
}

void BuildToolsOptions::Load()
{
    Watchers& watchers = TheWatchers();
    std::lock_guard guard(watchers.lock);
    // Replacing a slot destroys the watcher that was there, so a second Load ends every pointer
    // obtained earlier.
    for (std::size_t i = 0; i < std::size(FolderVariables); ++i)
        watchers.variables[i] = std::make_unique<EnvironmentalVariable>(String(FolderVariables[i]));
}

void BuildToolsOptions::Unload()
{
    Watchers& watchers = TheWatchers();
    std::lock_guard guard(watchers.lock);
    for (auto& variable : watchers.variables)
        variable.reset();
}

// The caller gets a borrowed pointer and the lock ends on return: the next Load or Unload destroys
// the watcher behind it.
EnvironmentalVariable* BuildToolsOptions::Watcher(String const& name)
{
    Watchers& watchers = TheWatchers();
    std::lock_guard guard(watchers.lock);
    for (std::size_t i = 0; i < std::size(FolderVariables); ++i)
        if (name == FolderVariables[i])
            return watchers.variables[i].get();
    return nullptr;
}

String BuildToolsOptions::FolderVariable(String const& name)
{
    {
        // The value is read while the lock is held, so Unload cannot destroy the watcher midway. A
        // name outside the table, or one with an empty slot, goes on to the environment below.
        Watchers& watchers = TheWatchers();
        std::lock_guard guard(watchers.lock);
        for (std::size_t i = 0; i < std::size(FolderVariables); ++i)
            if (name == FolderVariables[i] && watchers.variables[i])
                return watchers.variables[i]->value.get();
    }
    return ApplicationResource::GetEnvironmentalVariable(name);
}

bool BuildToolsOptions::FolderExists(String const& path)
{
    if (path.isEmpty())
        return false;
    try
    {
        return File(path).exists();
    }
    catch (Exception const&)
    {
        // A text that is no possible path names nothing that exists.
        return false;
    }
}

bool BuildToolsOptions::SourceTreeAvailable()
{
    // With the option off the folder is not looked up at all.
    return build_from_source.value.get() && FolderExists(SourceDir());
}

bool BuildToolsOptions::ApiFolderAvailable()
{
    return FolderExists(ApiDir());
}

void BuildToolsOptions::CollectSourceFolders(File const& folder, Buffer<File>& folders)
{
    // Children may be files as well as folders; this test drops them and ends the recursion there.
    if (!folder.isDirectory() || !folder.exists())
        return;
    String const name = folder.getFolderName();
    // The names are compared for the starting folder too, so a walk that begins at a folder named
    // "Bin" collects nothing.
    if (name == "Resources" || name == "Bin" || name == "libraries" || name == "ThirdParty")
        return;
    // Added before its children, which gives the parent-first order. A root holding "Source" and
    // "Bin" yields the root, then "Source" and what lies below it.
    folders.add(folder);
    for (File const& child : ChildrenOf(folder))
        CollectSourceFolders(child, folders);
}

void BuildToolsOptions::CollectFilesByExtension(Buffer<String> const& extensions, File const& root, Buffer<File>& files)
{
    if (root.isDirectory())
    {
        // No folder name is skipped here, unlike in CollectSourceFolders: files under "Bin" or
        // "ThirdParty" are collected too.
        for (File const& child : ChildrenOf(root))
            CollectFilesByExtension(extensions, child, files);
        return;
    }
    String const extension = root.getPath(8);
    for (String const& wanted : extensions)
    {
        if (extension == wanted)
        {
            files.add(root);
            // Stopping at the first match adds the file once even when the list names its
            // extension twice.
            return;
        }
    }
}
} // namespace KALTO
