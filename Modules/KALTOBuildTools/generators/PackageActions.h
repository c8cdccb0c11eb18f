#pragma once
#include "Base/Files/File.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"

namespace KALTO
{
struct GenericOption;

/// The packaging steps of the workflow, each through one PackageManifest: the developer package
/// (generate_api: headers, binaries and seed files, then the zip beside the target), the output package
/// (generate_out: binaries, seed files and optionally the Qt runtime) and the Qt runtime added to a
/// downloaded package (download_api's "copy_qt").
///
/// Each answers false exactly when it sent a level-150 message of its own, a copy failed or a cancel was
/// requested. A target that is the source or output folder itself is refused before anything is gathered:
/// a file is never copied onto itself. The zip password is made clear text only right before the archive is
/// written and never reaches the log.
class PackageActions
{
  public:
    PackageActions() = delete;

    static bool GenerateApi(File const& source, File const& output, String const& target, bool overwrite,
                            GenericOption const& password, LogPtr log);
    static bool GenerateOut(File const& source, String const& target, bool copy_qt, bool overwrite, LogPtr log);
    /// Adds the Qt runtime (when QTDIR names a folder) to the target, always replacing.
    static bool CopyQtRuntime(String const& target, LogPtr log);

    /// The target text with a separator appended when it has none.
    [[nodiscard]] static String TargetFolder(String const& target);
    /// The zip beside a target folder: its text without the final separator, then ".zip".
    [[nodiscard]] static String ZipPath(String const& target_folder);
    /// The Qt installation folder: the current QTDIR value, environment references resolved.
    [[nodiscard]] static File QtFolder();
};
} // namespace KALTO
