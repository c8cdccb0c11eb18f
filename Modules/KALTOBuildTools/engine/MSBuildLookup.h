#pragma once
#include "Base/Logging/LogStream.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Picks the installation folder out of the Visual Studio locator's report: each line holding
/// "installationPath:" replaces the folder with the text from two characters after the line's first ':'.
/// The last such line wins.
class VSWhereOutputReader : public LogStream
{
  public:
    VSWhereOutputReader() = default;
    ~VSWhereOutputReader() override;

    void setProgress(float) override {}
    void addMessage(LogMessage const& message) override;

    /// Empty until a line named one.
    String installation_path;
};

/// Points the option "Location of msbuild.exe" at the 64-bit MSBuild of the installation the locator
/// reports last, when that file exists and differs from the option. Runs the locator only when its path
/// resolves fully and the file exists; a locator that has not ended after 10 s is ended and nothing
/// changes. Reports nothing.
void LocateMSBuild();
/// The same with another locator path text (references are resolved the same way).
void LocateMSBuild(String const& locator);
} // namespace KALTO
