/*
 * Finds font files by name through an index that is built on first need and then kept. Folders and
 * FindFile take the mutex and call Build, which picks the folder list and lets IndexFolder walk
 * each tree; SetFolders only stores a new list and drops the index. The scan runs with the mutex
 * held, so other callers wait until it is finished. Files added after the scan are not seen until
 * SetFolders is called again. CanonicalPath uses none of this state.
 */
#include "Base/Platform/SystemFonts.h"

#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace KALTO::Platform::SystemFonts
{
namespace
{
// Deeper trees are not font folders anyone made on purpose.
constexpr unsigned MaxDepth = 32;

// The mutex guards all other fields. set_folders is what a caller chose and may be empty; folders
// is the list in effect and, like index, is valid only while built is true. The index maps a
// lower-case file name to its full path.
struct State
{
    std::mutex mutex;
    std::vector<std::string> set_folders;
    std::vector<std::string> folders;
    std::unordered_map<std::string, std::string> index;
    bool built = false;
};

State& Shared()
{
    // Never destroyed: lookups may come from threads that outlive static destruction.
    static State* state = new State();
    return *state;
}

// Folder paths end with '/' throughout, so that a name can be appended directly. An empty path
// stays empty instead of turning into the root folder.
std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string LowerASCII(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

// The order matters: the user's own folders come before the system's, so their files win when
// names collide.
std::vector<std::string> EnvironmentFolders()
{
    std::vector<std::string> folders;
    std::string const data = Folders::UserData();
    if (!data.empty())
        folders.push_back(data + "fonts/");
    std::string const home = Folders::Home();
    if (!home.empty())
        folders.push_back(home + ".fonts/");
    std::string dirs = EnvironmentValue("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // With <= an empty last entry, as in "/a:", is still visited and then dropped by the check
    // below; start = end + 1 passes the size after the last entry and ends the loop.
    while (start <= dirs.size())
    {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string const entry = dirs.substr(start, end - start);
        // Relative entries are invalid by the XDG rules and would depend on the working folder.
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(WithSlash(entry) + "fonts/");
        start = end + 1;
    }
    return folders;
}

void IndexFolder(std::string const& root, std::unordered_map<std::string, std::string>& index)
{
    // A stack of folders still to visit, each with its depth below the root, takes the place of
    // recursion.
    std::vector<std::pair<std::string, unsigned>> pending{{root, 0u}};
    std::vector<DirectoryEntry> entries;
    while (!pending.empty())
    {
        // Copied rather than referenced, because pop_back destroys the element.
        auto const [folder, depth] = pending.back();
        pending.pop_back();
        entries.clear();
        // A folder that cannot be listed, such as a default one that does not exist, is skipped
        // without ending the scan.
        if (ListFolder(folder.c_str(), entries, false) != 0)
            continue;
        // Pushed in reverse so that subfolders are visited in name order.
        std::vector<std::string> subfolders;
        for (DirectoryEntry const& entry : entries)
        {
            std::string const path = folder + entry.name;
            bool regular = entry.status.is_regular;
            if (entry.status.is_symlink)
            {
                // A link counts when it leads to a regular file. A link to a folder is neither
                // indexed nor entered, so linked folders cannot send the scan in circles.
                FileStatus target;
                regular = QueryFile(path.c_str(), target, true) == 0 && target.is_regular;
            }
            else if (entry.status.is_directory)
            {
                // The root has depth 0; files at depth 32 are still indexed, but folders below
                // that are not entered.
                if (depth < MaxDepth)
                    subfolders.push_back(path + "/");
                continue;
            }
            // emplace keeps an existing entry, so the first file found under a name wins: after
            // "Arial.ttf", a later "arial.TTF" changes nothing.
            if (regular)
                index.emplace(LowerASCII(entry.name), path);
        }
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
}

// Called with the mutex held.
void Build(State& state)
{
    if (state.built)
        return;
    // Chosen folders replace the environment's list entirely; the two are not merged.
    state.folders = state.set_folders.empty() ? EnvironmentFolders() : state.set_folders;
    state.index.clear();
    for (std::string const& folder : state.folders)
        IndexFolder(folder, state.index);
    state.built = true;
}
} // namespace

std::vector<std::string> Folders()
{
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    Build(state);
    return state.folders;
}

void SetFolders(std::vector<std::string> const& folders)
{
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.set_folders.clear();
    for (std::string const& folder : folders)
        if (!folder.empty())
            state.set_folders.push_back(WithSlash(folder));
    // Only marks the index as out of date; the next Folders or FindFile call does the scan.
    state.folders.clear();
    state.index.clear();
    state.built = false;
}

std::string FindFile(std::string const& name)
{
    if (name.empty())
        return std::string();
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    Build(state);
    // The name is lowered just as the index keys were, and must be a bare file name: keys hold no
    // folder part.
    auto const found = state.index.find(LowerASCII(name));
    return found == state.index.end() ? std::string() : found->second;
}

std::string CanonicalPath(std::string const& path)
{
    // c_str() would end at an embedded zero byte, and realpath would then resolve a shorter path
    // than the one given.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::string();
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}
} // namespace KALTO::Platform::SystemFonts
