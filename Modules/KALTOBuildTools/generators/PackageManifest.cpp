/*
 * Gathers the files of a package as pairs of relative destination and source, then copies them
 * below a target folder. The free functions supply fixed name lists; the gathering methods join
 * these names to a base folder, test the disk and append what exists to the lists by kind. Nothing
 * is written until copyTo walks those lists, so gathering must come first, and a gathering method
 * called twice adds its entries twice. Missing files are logged or skipped and do not make
 * gathering fail. Cancel requests are polled between steps, and what was gathered or copied by
 * then stays.
 */
#include "Modules/KALTOBuildTools/generators/PackageManifest.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"

namespace KALTO
{
namespace
{
/// The file's path below the base folder. Gathered files always lie below their base, so the relation is
/// taken from the text: links on the way are never resolved, which would give a destination outside the
/// target.
String RelativeTo(File const& file, File const& base)
{
    // The separator keeps a sibling with the same beginning from matching: base "C:/src" becomes
    // "C:/src/", which "C:/src2/a.h" does not begin with. For "C:/src/KALTO/Headers/a.h" the rest
    // is "KALTO/Headers/a.h", without a leading separator.
    String prefix = base.getPath();
    if (!prefix.isEmpty() && !File::isPathSep(prefix[prefix.size() - 1]))
        prefix.append(File::PathSepS);
    String const path = file.getPath();
    if (path.beginsWith(prefix))
        return path.substr(prefix.size());
    // Reached when the two texts differ in spelling although one folder lies below the other.
    return file.relativePathTo(base);
}

// Takes the text by value because append changes it. No separator is inserted, so either the text
// must end with one or the name must begin with one.
File Joined(String text, String const& name)
{
    return File(text.append(name));
}

bool Canceled(LogPtr const& log)
{
    return log.cancelRequested();
}
} // namespace

// Name lists -------------------------------------------------------------------------------------

Buffer<String> PlatformModuleNames(bool core_only)
{
    // The shared libraries come first: they are the core set.
    static char const* const libraries[] = {"Base",      "Database", "Design",      "Hardware",    "Widgets",
                                            "FormatHub", "KALTO",    "ScenePanels", "DevicePanels"};
    // These modules are searched for binaries but not for headers, since addHeaders asks for the
    // core set and addBinaries for both lists. A name must equal the DLL's file name without its
    // ending, because FindFileBelow matches it whole.
    static char const* const modules[] = {
        "KALTOBuildTools",   "KALTOGraphics", "GpuRenderer",  "KALTOBluetooth", "KALTONetworkProtocols",
        "KALTOCharts",       "MapImagery",    "KALTOPrint",   "KALTONetwork",   "KALTOImages",
        "KALTOSoundManager", "KALTOFonts",    "LanguagePacks"};
    Buffer<String> names;
    for (char const* name : libraries)
        names.add(String(name));
    if (!core_only)
        for (char const* name : modules)
            names.add(String(name));
    return names;
}

Buffer<String> RuntimeLibraryNames(bool debug)
{
    // Base names without an ending: "lz4" becomes "lz4d.dll" for debug and "lz4.dll" for release.
    // A library whose debug name is not formed by a final "d" cannot stand in this list.
    static char const* const bases[] = {"flann",
                                        "flann_cpp",
                                        "libusb-1.0",
                                        "lz4",
                                        "opencv_calib3d4",
                                        "opencv_core4",
                                        "opencv_features2d4",
                                        "opencv_flann4",
                                        "opencv_imgproc4",
                                        "pcl_common",
                                        "pcl_features",
                                        "pcl_filters",
                                        "pcl_io",
                                        "pcl_io_ply",
                                        "pcl_kdtree",
                                        "pcl_keypoints",
                                        "pcl_ml",
                                        "pcl_octree",
                                        "pcl_recognition",
                                        "pcl_registration",
                                        "pcl_sample_consensus",
                                        "pcl_search",
                                        "pcl_segmentation",
                                        "pcl_stereo",
                                        "pcl_surface",
                                        "pcl_tracking",
                                        "qhull_r"};
    Buffer<String> names;
    names.add(String("SetupComposer.exe"));
    for (char const* base : bases)
        names.add(String(base).append(debug ? "d.dll" : ".dll"));
    // Kept out of the list because the debug "d" stands before the digit: "zlibd1.dll", not
    // "zlib1d.dll".
    names.add(String(debug ? "zlibd1.dll" : "zlib1.dll"));
    return names;
}

Buffer<String> QtResourceNames()
{
    // The names are the same for debug and release. The words "translations" and "resources" in
    // them matter: addQtRuntime looks for them to keep the whole relative path. The entry ending
    // in a slash is a folder and becomes a single package entry.
    Buffer<String> names;
    for (char const* name : {"translations/", "resources/qtwebengine_resources.pak",
                             "resources/qtwebengine_resources_100p.pak", "resources/qtwebengine_resources_200p.pak",
                             "resources/qtwebengine_devtools_resources.pak", "resources/icudtl.dat"})
        names.add(String(name));
    return names;
}

Buffer<String> QtRuntimeNames(bool debug)
{
    // Each path needs its leading folder, because addQtRuntime cuts everything up to the first
    // slash to form the destination. The ending is added below, as for the other runtime
    // libraries.
    static char const* const paths[] = {"plugins/platforms/qwindows",
                                        "plugins/generic/qtuiotouchplugin",
                                        "bin/Qt6Bluetooth",
                                        "bin/Qt6Widgets",
                                        "bin/Qt6Core",
                                        "bin/Qt6Gui",
                                        "bin/Qt6Network",
                                        "bin/Qt6Positioning",
                                        "bin/Qt6Qml",
                                        "bin/Qt6Quick",
                                        "bin/Qt6QuickWidgets",
                                        "bin/Qt6QmlModels",
                                        "bin/Qt6SerialPort",
                                        "bin/Qt6WebChannel",
                                        "bin/Qt6WebEngineCore",
                                        "bin/Qt6WebEngineWidgets",
                                        "bin/Qt6Svg",
                                        "bin/Qt6TextToSpeech",
                                        "bin/Qt6Multimedia",
                                        "bin/Qt6PrintSupport",
                                        "bin/Qt6MultimediaWidgets",
                                        "bin/Qt6Charts",
                                        "bin/Qt6OpenGL",
                                        "bin/Qt6OpenGLWidgets",
                                        "plugins/texttospeech/qtexttospeech_sapi",
                                        "plugins/imageformats/qwbmp",
                                        "plugins/imageformats/qtiff",
                                        "plugins/imageformats/qsvg",
                                        "plugins/imageformats/qpdf",
                                        "plugins/imageformats/qjpeg",
                                        "plugins/imageformats/qicns",
                                        "plugins/imageformats/qico",
                                        "plugins/imageformats/qgif",
                                        "plugins/iconengines/qsvgicon",
                                        "plugins/styles/qwindowsvistastyle",
                                        "plugins/tls/qcertonlybackend",
                                        "plugins/tls/qopensslbackend",
                                        "plugins/tls/qschannelbackend"};
    Buffer<String> names;
    for (char const* path : paths)
        names.add(String(path).append(debug ? "d.dll" : ".dll"));
    return names;
}

Buffer<String> ApiSeedFiles()
{
    // addHeaders skips a seed file that does not exist without logging it.
    Buffer<String> names;
    for (char const* name : {"Resources/Models/prism.kto", "Include/KALTOConfig.h", "VS/Launcher/Launcher.sln",
                             "VS/Launcher/Launcher.vcxproj"})
        names.add(String(name));
    return names;
}

File FindFileBelow(String const& name, File const& folder, String const& suffix)
{
    // An empty File is the answer for "not found"; callers test its path for being empty.
    if (folder.getPath().isEmpty() || !folder.isDirectory() || !folder.exists())
        return File();
    // The separator before the name and the suffix right after it make the file name match as a
    // whole. For "KALTO" and ".dll" the file "KALTO.dll" fits, but "KALTOFonts.dll" does not,
    // although both names are in the module list.
    String const pattern = String("*").append(File::PathSepS).append(name).append(suffix);
    Buffer<File> const found = folder.getChildrenMatching(pattern, true, 1);
    return found.isEmpty() ? File() : found[0];
}

// Gathering --------------------------------------------------------------------------------------

int PackageManifest::ApiMarker(String const& line)
{
    if (!line.hasSubString("Included in API:"))
        return -1;
    // "True" may stand anywhere in the line, also before the marker. "Included in API: true" gives
    // 1 and "Included in API: False" gives 0, as does a marker with nothing after it.
    return line.hasSubString("True", true) ? 1 : 0;
}

bool PackageManifest::IsIncludedInApi(File const& header)
{
    Scanner scanner(header, '|', File::READ_TEXT);
    String line;
    while (scanner.nextLine(line, true))
    {
        // The first marker decides and ends the reading; a later one has no effect.
        int const marker = ApiMarker(line);
        if (marker >= 0)
            return marker == 1;
    }
    // Leaving a header out takes an explicit marker, so an empty file is included too.
    return true;
}

bool PackageManifest::addHeaders(File const& source, bool include_headers, LogPtr log)
{
    Buffer<String> const modules = PlatformModuleNames(true);
    log.addMessage("Finding Headers", 10);
    if (Canceled(log))
        return false;
    // Done before the test of include_headers, because GenerateOut calls with false just to get
    // these files.
    for (String const& seed : ApiSeedFiles())
    {
        File const file = Joined(source.getPath(), seed);
        if (file.exists())
            resource_files.add(PackageEntry{RelativeTo(file, source), file});
    }
    if (!include_headers)
        return true;
    for (String const& module : modules)
    {
        File const folder = Joined(source.getPath(), String(module).append("/Headers/"));
        if (!folder.exists())
        {
            log.addMessage(String("Could not find Headers: ").append(module), 50);
            continue;
        }
        // A work list instead of recursion: subfolders append their children to the end while the
        // loop runs. The size is therefore read anew on each turn, and the files of a subfolder
        // follow all direct children of its parent.
        Buffer<File> walk = folder.getChildren();
        for (unsigned int i = 0; i < walk.size(); ++i)
        {
            // A copy, not a reference: addAll below may move the buffer's elements while the entry
            // is still in use.
            File const entry = walk[i];
            if (entry.isDirectory())
            {
                walk.addAll(entry.getChildren());
                continue;
            }
            if (Canceled(log))
                return false;
            // Stays false when reading throws, so an unreadable header is logged and left out
            // while the walk goes on. File endings are not tested: each file found below the
            // folder is a candidate.
            bool taken = false;
            try
            {
                taken = IsIncludedInApi(entry);
            }
            catch (Exception const&)
            {
                log.addMessage(String("Could not read header: ").append(entry.getPath()), 50);
            }
            if (taken)
                header_files.add(PackageEntry{RelativeTo(entry, source), entry});
        }
    }
    return true;
}

bool PackageManifest::addBinaries(File const& output, bool include_libs, LogPtr log)
{
    Buffer<String> const modules = PlatformModuleNames(false);
    // Binds the folder texts and target lists of one build by reference, so that a single loop
    // body serves both builds and fills the manifest's own members.
    struct Pass
    {
        char const* title;
        String const& folder;
        bool debug;
        char const* config;
        Buffer<PackageEntry>& dlls;
        Buffer<PackageEntry>& libs;
    };
    Pass const passes[] = {{"Finding Debug DLLs", debug_folder, true, "Debug", debug_dlls, debug_libs},
                           {"Finding Release DLLs", release_folder, false, "Release", release_dlls, release_libs}};
    for (Pass const& pass : passes)
    {
        log.addMessage(pass.title, 10);
        if (Canceled(log))
            return false;
        // The folder texts begin and end with a separator: the first joins them to the output
        // path, the last lets file names be appended directly.
        String const dir = Joined(output.getPath(), pass.folder).getPath();
        for (String const& name : RuntimeLibraryNames(pass.debug))
        {
            // Runtime libraries are expected directly in the build folder, whereas module DLLs are
            // also searched for in its subfolders.
            File const file = Joined(dir, name);
            if (file.exists())
                resource_files.add(PackageEntry{RelativeTo(file, output), file});
            else
                log.addMessage(String("Could not find ").append(pass.config).append(" Resource: ").append(name), 50);
        }
        for (String const& module : modules)
        {
            File const dll = FindFileBelow(module, File(dir), ".dll");
            if (dll.getPath().isEmpty())
            {
                log.addMessage(String("Could not find ").append(pass.config).append(" DLL: ").append(module), 50);
                continue;
            }
            // The destination keeps the path below the output folder, for example
            // "VS/x64/Debug/KALTO.dll", so the package repeats the layout of the build tree and
            // debug and release files cannot replace each other.
            pass.dlls.add(PackageEntry{RelativeTo(dll, output), dll});
            if (!include_libs)
                continue;
            // A search of its own over the whole build folder, so the library need not lie beside
            // its DLL. A missing one leaves the DLL in the package.
            File const lib = FindFileBelow(module, File(dir), ".lib");
            if (lib.getPath().isEmpty())
                log.addMessage(String("Could not find ").append(pass.config).append(" Lib: ").append(module), 50);
            else
                pass.libs.add(PackageEntry{RelativeTo(lib, output), lib});
        }
    }
    return true;
}

bool PackageManifest::addQtRuntime(File const& qt_folder, LogPtr log)
{
    for (bool const debug : {true, false})
    {
        String const& folder = debug ? debug_folder : release_folder;
        // The resources are gathered in both passes, so each build folder of the package gets its
        // own copy of them.
        Buffer<String> entries = QtResourceNames();
        entries.addAll(QtRuntimeNames(debug));
        for (String const& entry : entries)
        {
            File source = Joined(qt_folder.getPath(), entry);
            source.expandEnvironmentalVars();
            String destination = folder;
            // Resources and translations keep their folder: "resources/icudtl.dat" goes to
            // "/VS/x64/Debug/resources/icudtl.dat". Other entries lose their first folder: in
            // "plugins/platforms/qwindowsd.dll" the slash is at index 7, so the text from index 8,
            // "platforms/qwindowsd.dll", is appended, and "bin/Qt6Cored.dll" ends up directly in
            // the build folder.
            if (entry.hasSubString("resources") || entry.hasSubString("translations"))
                destination.append(entry);
            else
                destination.append(entry.substr(entry.indexOf('/') + 1));
            if (source.exists())
                qt_files.add(PackageEntry{destination, source});
            else
                log.addMessage(String("Resource not found: ").append(source.getPath()), 1);
            // Asked after the entry was handled, so the current file is already in the list when a
            // cancel ends the gathering.
            if (Canceled(log))
                return false;
        }
    }
    return true;
}

bool PackageManifest::copyTo(String const& target, bool overwrite, LogPtr log) const
{
    // Fixes the copy order. The loop below counts to 7, so a list added here needs that number
    // changed in both places, and size() needs its own term.
    Buffer<PackageEntry> const* const lists[] = {&debug_dlls,   &debug_libs,     &release_libs, &release_dlls,
                                                 &header_files, &resource_files, &qt_files};
    bool all_copied = true;
    for (unsigned int i = 0; i < 7; ++i)
    {
        for (PackageEntry const& entry : *lists[i])
        {
            File const destination = Joined(target, entry.destination);
            // The try block surrounds a single file, so a failure costs just that entry; the flag
            // remembers it for the final answer.
            try
            {
                entry.source.copyTo(destination, overwrite, log);
            }
            catch (Exception const& error)
            {
                log.addMessage(error.message().translation(), 150);
                all_copied = false;
            }
        }
        // A cancel takes effect between lists, not between the files of one list, and files
        // already copied stay in the target. After the last list it is no longer asked for,
        // because a finished copy should not be reported as canceled.
        if (i + 1 < 7 && Canceled(log))
            return false;
    }
    return all_copied;
}

unsigned int PackageManifest::size() const
{
    // Counts entries, not files on disk: a folder such as "translations/" counts once per pass,
    // and a source gathered twice counts twice.
    return debug_dlls.size() + debug_libs.size() + release_libs.size() + release_dlls.size() + header_files.size() +
           resource_files.size() + qt_files.size();
}
} // namespace KALTO
