#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// One file or folder of a package: where it goes below the target folder and where it comes from.
struct PackageEntry
{
    /// Relative to the target folder; appended to the target's text without a separator added.
    String destination;
    /// The existing file or folder to copy.
    File source;
};
KALTO_RELOCATABLE(PackageEntry);

/// The files of a developer (SDK) or output package, gathered from a built source tree and then copied into
/// a target folder: public headers, module binaries, runtime libraries, seed files and the Qt runtime. Made
/// empty for one action run and dropped after it. Every list keeps the order things were found in and may
/// hold a source twice. The names it looks for are Windows file names; a tree without them gathers nothing
/// and logs each miss.
///
/// The gathering operations answer false only when a cancel was requested (the manifest then holds what was
/// gathered so far). Folder texts are joined to names by plain concatenation.
class PackageManifest
{
  public:
    String debug_folder = "/VS/x64/Debug/";
    String release_folder = "/VS/x64/Release/";
    Buffer<PackageEntry> debug_dlls;
    Buffer<PackageEntry> debug_libs;
    Buffer<PackageEntry> release_libs;
    Buffer<PackageEntry> release_dlls;
    Buffer<PackageEntry> header_files;
    /// Seed files, then the debug runtime libraries, then the release ones.
    Buffer<PackageEntry> resource_files;
    /// The Qt runtime, debug pass then release pass.
    Buffer<PackageEntry> qt_files;

    /// The seed files found below the source (a folder path ending with a separator) and, when asked, the
    /// headers of each core library's "<M>/Headers/" folder: all of them but those whose first line holding
    /// "Included in API:" lacks "True" (any case). A missing header folder is logged (50).
    bool addHeaders(File const& source, bool include_headers, LogPtr log);
    /// The runtime libraries, module DLLs and (when asked) import libraries of the debug and the release
    /// build below the output folder. Each miss is logged (50); a module without a DLL is not searched for
    /// its library.
    bool addBinaries(File const& output, bool include_libs, LogPtr log);
    /// The Qt runtime files and folders of a Qt installation folder (ending with a separator), debug pass
    /// then release pass; a missing one is logged at level 1.
    bool addQtRuntime(File const& qt_folder, LogPtr log);
    /// Copies every entry to target + destination, list by list; existing files are replaced only with
    /// overwrite. A failed copy is logged (150) and the others still go. False when a cancel was requested
    /// between lists or any copy failed.
    bool copyTo(String const& target, bool overwrite, LogPtr log) const;

    /// The number of entries of all lists.
    [[nodiscard]] unsigned int size() const;

    /// Reads a header's lines up to its first "Included in API:" line: false when that line lacks "True"
    /// (any case); true when it has it or no such line exists. Throws FileException when it cannot be read.
    [[nodiscard]] static bool IsIncludedInApi(File const& header);
    /// The decision of one line: -1 no marker, 0 left out, 1 taken.
    [[nodiscard]] static int ApiMarker(String const& line);
};

/// The first file in the folder or below it (breadth-first, in listing order) whose path ends with the
/// separator, the name and the suffix; an empty File when the folder does not exist or nothing matches.
[[nodiscard]] File FindFileBelow(String const& name, File const& folder, String const& suffix);

/// This system's libraries and modules in gathering order: the libraries (the core set) then the modules.
[[nodiscard]] Buffer<String> PlatformModuleNames(bool core_only);
/// The installer tool and the open-source runtime libraries shipped beside the binaries.
[[nodiscard]] Buffer<String> RuntimeLibraryNames(bool debug);
/// Qt's translation folder and web-engine resources.
[[nodiscard]] Buffer<String> QtResourceNames();
/// Qt's libraries and plug-ins, relative to the Qt folder.
[[nodiscard]] Buffer<String> QtRuntimeNames(bool debug);
/// The seed files of a package, relative to the source folder.
[[nodiscard]] Buffer<String> ApiSeedFiles();
} // namespace KALTO
