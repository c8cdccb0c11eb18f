#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Names the folders the system reads from and writes to. Every folder path ends with the
/// separator.
class FileResource
{
  public:
    FileResource() = delete;

    /// The per-user data folder of the application: <user data>/KALTO/<application name>/,
    /// created (owner only) at first use; the system temporary folder when it cannot be created.
    /// Computed once, unless set.
    static File PathToUserDynamicResources();
    /// Replaces the per-user data folder; an empty File makes the next call compute it again.
    static void SetPathToUserDynamicResources(File const& folder);
    /// The operating system's temporary folder ($TMPDIR, else /tmp/).
    static File OSTempFolder();

    /// The read-only resources shipped with the program: <executable folder>/Resources/, created at
    /// first use; the system temporary folder when it cannot be created. Computed once, unless set.
    static File PathToConstResources();
    /// Replaces the constant resources folder unchanged; an empty File makes the next call compute it again.
    static void setPathToConstResources(File const& folder);
    /// <user data folder>/application_settings/ (not created here).
    static File PathToProgramSettings();
    /// Translations/ in the program settings folder when writable, else in the constant resources.
    static File PathToProgramTranslations(bool writable);

    /// Path placeholders that File::expandEnvironmentalVars replaces, placeholder to text.
    static Dictionary<String, String> FileEnvVariables;

  private:
    static File s_path_to_user_dynamic_resources;
    static File s_path_to_const_resources;
};
} // namespace KALTO
