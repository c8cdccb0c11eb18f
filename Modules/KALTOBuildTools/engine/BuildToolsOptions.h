#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"

namespace KALTO
{
class EnvironmentalVariable;

/// The machine-wide settings of the build tools: the user options of the group "Build Actions" (registered
/// while the library is loaded), the watchers of the platform's folder variables (made by Load, dropped by
/// Unload), the Visual Studio build sub-folders and the folder patterns of the source-tree scanners.
///
/// The watchers only read: a change of their value goes to the user's environment through the watcher
/// itself. Without Load the folder values are read from the environment at each call.
class BuildToolsOptions
{
  public:
    BuildToolsOptions() = delete;

    // --- User options --------------------------------------------------------------------------------
    static ApplicationOption<bool> build_from_source;
    static ApplicationOption<String> build_profile;
    static ApplicationOption<String> boiler_file;
    static ApplicationOption<String> git_command;
    static ApplicationOption<String> msbuild_location;
    /// Where the SDK archive of `download_api` comes from (`https://` or `file://`); empty when not set.
    static ApplicationOption<String> api_download_address;

    /// The group's label, "Build Actions".
    [[nodiscard]] static TranslatedString GroupName();

    // --- Folder variables ----------------------------------------------------------------------------
    /// Makes the five watchers (KALTO_SOURCE_DIR, KALTO_API_DIR, KALTO_OUT_DIR, KALTO_PKG_DIR, QTDIR) from
    /// the current environment; a second call makes them anew.
    static void Load();
    /// Drops the watchers.
    static void Unload();
    /// The watcher of the variable; null before Load, after Unload, or for another name.
    [[nodiscard]] static EnvironmentalVariable* Watcher(String const& name);
    /// The current value of a folder variable: its watcher's value, or the environment's without one.
    [[nodiscard]] static String FolderVariable(String const& name);
    [[nodiscard]] static String SourceDir() { return FolderVariable("KALTO_SOURCE_DIR"); }
    [[nodiscard]] static String ApiDir() { return FolderVariable("KALTO_API_DIR"); }
    /// The option "Build KALTO From Source" is on and the KALTO_SOURCE_DIR folder exists.
    [[nodiscard]] static bool SourceTreeAvailable();
    /// The KALTO_API_DIR folder exists.
    [[nodiscard]] static bool ApiFolderAvailable();
    /// A text names an existing folder or file (taken unchanged; the empty text and texts that are no possible
    /// path do not).
    [[nodiscard]] static bool FolderExists(String const& path);

    // --- Fixed names ---------------------------------------------------------------------------------
    /// The sub-folders of a project tree that hold its x64 debug and release builds.
    [[nodiscard]] static String DebugFolder() { return "/VS/x64/Debug/"; }
    [[nodiscard]] static String ReleaseFolder() { return "/VS/x64/Release/"; }
    /// Folder-name patterns of the source-tree scanners.
    [[nodiscard]] static String HeaderFolderPattern() { return "Headers"; }
    [[nodiscard]] static String SourceFolderPattern() { return "Source"; }
    /// The name of the embedded icon and its resource path.
    [[nodiscard]] static String VisualStudioIcon() { return "visual_studio"; }
    [[nodiscard]] static String VisualStudioIconResource() { return ":/Resources/KALTO Icons/visual_studio.svg"; }

    // --- Source-tree walkers -------------------------------------------------------------------------
    /// The folder and every folder below it, depth-first pre-order, leaving out folders named exactly
    /// "Resources", "Bin", "libraries" or "ThirdParty" with everything under them. A missing folder adds
    /// nothing; linked folders are not entered.
    static void CollectSourceFolders(File const& folder, Buffer<File>& folders);
    /// The files below the root (or the root itself when it is a file) whose extension, dot included, equals
    /// one of the extensions exactly.
    static void CollectFilesByExtension(Buffer<String> const& extensions, File const& root, Buffer<File>& files);
};
} // namespace KALTO
