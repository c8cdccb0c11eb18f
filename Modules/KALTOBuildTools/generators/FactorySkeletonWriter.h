#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Modules/KALTOBuildTools/generators/BoilerText.h"

namespace KALTO
{
class InfoPipe;

/// One Create Factory run: adds a format factory class (derived from FormatHub, every virtual operation
/// stubbed, a DefaultFactory() singleton) to an existing library or module of the source tree:
/// <project>/Headers/<Name>Factory.h, starting with the boiler text, and <project>/Source/<Name>Factory.cpp.
///
/// Nothing is written unless both names are valid, both folders exist and, without override_files, neither
/// file exists. A file that exists is replaced whole (written beside it and renamed over it); a new file is
/// created only while absent. Both files end without a line break.
class FactorySkeletonWriter
{
  public:
    /// The root of the source tree; environment references are resolved before use.
    File source_folder;
    /// The format's name as typed: ASCII letters, digits and blanks beginning with a letter ("Point Cloud").
    String factory_name;
    /// The library or module folder the factory joins, blanks kept ("Scan Tools"); one folder name.
    String project_name;
    /// The generated class name; empty until className() is first asked.
    String class_name;
    BoilerText boiler;
    /// The action's log; may be null.
    InfoPipe* log = nullptr;
    /// Whether existing files may be replaced.
    bool override_files = false;

    /// Runs the whole generation. False when it refused or failed: every such case sent a level-150
    /// message to the log.
    bool createFactory();

    /// "PointCloudFactory": the factory name without blanks, then "Factory"; computed once.
    [[nodiscard]] String className();
    /// "Scan Tools/Headers/PointCloudFactory.h": the include line of the source.
    [[nodiscard]] String headerPath();
    /// The two templates with the names filled in.
    [[nodiscard]] String headerText();
    [[nodiscard]] String sourceText();

    /// Each writes one file at the full path; throws FileException when it cannot.
    void writeFactoryHeader(File const& file);
    void writeFactorySource(File const& file);

  private:
    void send(String const& text, unsigned char level) const;
    /// The project's Headers or Source folder below the resolved source folder.
    [[nodiscard]] File projectFolder(char const* name) const;
};
} // namespace KALTO
