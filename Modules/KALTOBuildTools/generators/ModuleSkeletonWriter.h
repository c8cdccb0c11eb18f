#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Modules/KALTOBuildTools/generators/BoilerText.h"

namespace KALTO
{
class InfoPipe;

/// One Create Module run: writes the source skeleton of a new plug-in module below the source folder:
/// <M>/Headers/DLLInfo.h and <M>Module.h, <M>/Source/<M>Module.cpp (each the boiler text followed by its
/// template) and VS/<M>/<M>.vcxproj with its .vcxproj.filters, where <M> is the project name without blanks.
///
/// Nothing is written unless the name is valid, none of the module folder, the VS folder and the five files
/// exists and the boiler file could be read; the files are then created new, never replacing one. Sources
/// are written with LF line ends, the project files with CR LF.
class ModuleSkeletonWriter
{
  public:
    /// The name as typed: ASCII letters, digits and blanks beginning with a letter ("My Tool").
    String project_name;
    /// The root of the source tree; environment references are resolved before use.
    File source_folder;
    /// Whether the module uses Qt widgets (its interface hooks, the Qt project settings, the "UI" filter).
    bool include_qt = false;
    BoilerText boiler;
    /// The action's log; may be null.
    InfoPipe* log = nullptr;

    /// Runs the whole generation. False when it refused or failed: every such case sent a level-150
    /// message to the log.
    bool createModule();

    // --- Single files (full paths) -----------------------------------------------------------------
    /// Each writes one file, creating it new; throws FileException when it cannot.
    void writeDLLInfo(File const& file);
    void writeModuleHeader(File const& file);
    void writeModuleSource(File const& file);
    void writeVSProject(File const& file);
    void writeVSFilters(File const& file);

    // --- Names and texts ---------------------------------------------------------------------------
    /// "MyTool": the project name without blanks.
    [[nodiscard]] String moduleName() const;
    /// "MY_TOOL": upper case, blanks made '_'.
    [[nodiscard]] String defineName() const;
    /// The complete text of each file; the boiler text is read when not yet read.
    [[nodiscard]] String dllInfoText(File const& file);
    [[nodiscard]] String moduleHeaderText(File const& file);
    [[nodiscard]] String moduleSourceText(File const& file);
    [[nodiscard]] String vsProjectText(File const& file) const;
    [[nodiscard]] String vsFiltersText(File const& file) const;

  private:
    void send(String const& text, unsigned char level) const;
    /// Fills the placeholders the two project files share.
    [[nodiscard]] String projectFileText(String text, File const& file) const;
};
} // namespace KALTO
