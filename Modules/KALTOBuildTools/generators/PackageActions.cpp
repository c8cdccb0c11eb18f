/*
 * Fills a target folder from built source and output trees, and for the API package also packs
 * that folder into a zip. Each run checks the target first, gathers entries into a PackageManifest
 * of its own and then copies them, so no state outlives a call. GenerateApi stops at the first
 * step that answers false, because its zip has to hold a complete copy. The other two carry a
 * result flag along and may still copy after an earlier step has failed.
 */
#include "Modules/KALTOBuildTools/generators/PackageActions.h"

#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Text/PasswordString.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/generators/PackageManifest.h"

#include <filesystem>

namespace KALTO
{
namespace
{
bool FolderPresent(File const& folder)
{
    return !folder.getPath().isEmpty() && folder.exists();
}

/// Whether the target names the folder itself: the same path, or the same folder reached another way.
bool SameFolder(String const& target_folder, File const& folder)
{
    if (folder.getPath().isEmpty())
        return false;
    // The text comparison also works for a target that does not exist yet. TargetFolder gives the
    // folder's path its final separator, so "D:/out" and "D:/out/" do not count as different
    // merely for that.
    if (File(target_folder).getPath() == PackageActions::TargetFolder(folder.getPath()))
        return true;
    std::error_code error;
    // Catches the same folder spelled differently or reached through a link. The overload with an
    // error code does not throw: a target still to be created sets the error and counts as
    // different.
    return std::filesystem::equivalent(std::filesystem::path(target_folder.c_str()),
                                       std::filesystem::path(folder.getPath().c_str()), error) &&
           !error;
}

/// Refuses an empty target and a target that is one of the folders it is filled from.
bool TargetAccepted(String const& target, File const& source, File const* output, LogPtr& log)
{
    // Has to come before TargetFolder, which turns an empty text into a lone separator, a path
    // that is no longer empty.
    if (target.isEmpty())
    {
        log.addMessage("target folder must be specified", 150);
        return false;
    }
    String const folder = PackageActions::TargetFolder(target);
    if (SameFolder(folder, source) || (output != nullptr && SameFolder(folder, *output)))
    {
        log.addMessage(String("target folder is a folder it is filled from: ").append(folder), 150);
        return false;
    }
    return true;
}

void MissingFolder(char const* parameter, File const& folder, LogPtr& log)
{
    log.addMessage(String(parameter).append(" folder does not exist: ").append(folder.getPath()), 150);
}
} // namespace

String PackageActions::TargetFolder(String const& target)
{
    String folder = target;
    if (folder.isEmpty() || !File::isPathSep(folder[folder.size() - 1]))
        folder.append(File::PathSepS);
    return folder;
}

String PackageActions::ZipPath(String const& target_folder)
{
    // Drops the last character unseen, so the text must come from TargetFolder: "D:/pkg/" gives
    // "D:/pkg.zip", while "D:/pkg" would give "D:/pk.zip". An empty text gives just ".zip".
    String zip = target_folder.substr(0, target_folder.isEmpty() ? 0 : target_folder.size() - 1);
    return zip.append(".zip");
}

File PackageActions::QtFolder()
{
    File folder(BuildToolsOptions::FolderVariable("QTDIR"));
    folder.expandEnvironmentalVars();
    return folder;
}

bool PackageActions::GenerateApi(File const& source, File const& output, String const& target, bool overwrite,
                                 GenericOption const& password, LogPtr log)
{
    bool const has_source = FolderPresent(source);
    bool const has_output = FolderPresent(output);
    if (!has_source && !has_output)
    {
        // Nothing to package: an empty package is no success.
        MissingFolder("source", source, log);
        MissingFolder("output", output, log);
        return false;
    }
    if (!TargetAccepted(target, source, &output, log))
        return false;
    PackageManifest manifest;
    // One of the two folders may be absent; its half of the package is then skipped without a
    // message.
    if (has_source && !manifest.addHeaders(source, true, log))
        return false;
    if (has_output && !manifest.addBinaries(output, true, log))
        return false;
    String const folder = TargetFolder(target);
    if (!manifest.copyTo(folder, overwrite, log))
        return false;

    // The archive lies beside the folder it packs, not inside it, so it cannot become part of its
    // own input.
    String const zip = ZipPath(folder);
    log.addMessage(String("Writing to Zip: ").append(zip), 10);
    try
    {
        Compressor::ZLibCompressFile(File(folder), File(zip),
                                     PasswordString::Encode(BuildActionDefinition::ClearPassword(password)));
    }
    catch (Exception const& error)
    {
        log.addMessage(String("Zip Error: ").append(error.message().translation()), 150);
        return false;
    }
    log.addMessage(String("Finished writing to Zip: ").append(zip), 10);
    return true;
}

bool PackageActions::GenerateOut(File const& source, String const& target, bool copy_qt, bool overwrite, LogPtr log)
{
    if (!TargetAccepted(target, source, nullptr, log))
        return false;
    PackageManifest manifest;
    bool result = true;
    bool const has_source = FolderPresent(source);
    if (has_source)
    {
        // Without headers this call gathers just the seed files. Its answer is not used;
        // addBinaries asks for a cancel itself before each pass.
        manifest.addHeaders(source, false, log);
        result = manifest.addBinaries(source, true, log);
    }
    else
        MissingFolder("source", source, log);
    if (result && copy_qt)
    {
        File const qt = QtFolder();
        if (FolderPresent(qt))
            result = manifest.addQtRuntime(qt, log);
    }
    // A missing source does not stop the copy: a requested Qt runtime still reaches the target,
    // and the final line turns the answer to false.
    if (result && !manifest.copyTo(TargetFolder(target), overwrite, log))
        result = false;
    return result && has_source;
}

bool PackageActions::CopyQtRuntime(String const& target, LogPtr log)
{
    // The empty File matches no target, so just the test for an empty target can refuse here.
    if (!TargetAccepted(target, File(), nullptr, log))
        return false;
    PackageManifest manifest;
    bool result = true;
    File const qt = QtFolder();
    if (FolderPresent(qt))
        result = manifest.addQtRuntime(qt, log);
    // Also reached after a canceled gathering. The Qt files are the last list copied, so while the
    // cancel stands, the check between lists ends the copy before one of them is written.
    if (!manifest.copyTo(TargetFolder(target), true, log))
        result = false;
    return result;
}
} // namespace KALTO
