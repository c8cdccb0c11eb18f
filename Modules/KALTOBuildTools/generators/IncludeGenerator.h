#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
class InfoPipe;

/// Gives every exported class of a source tree a short header of its own: walks the tree for folders named
/// like `folder_pattern`, learns each one's export macro from its "DLLInfo.h", reads its headers for
/// exported class, struct and enum declarations and writes, below `output_location`, "<Class>.h" (one
/// include of the real header by a relative path, never rewritten), "+<Library>.h" per header folder and
/// "+.h" for all (both rewritten on every run). One object per run.
///
/// Only names of the form [A-Z][A-Za-z0-9]* are taken as class names, so no written file lies outside the
/// output folder.
class IncludeGenerator
{
  public:
    IncludeGenerator() = default;
    IncludeGenerator(File const& source_folder, File const& output_location, InfoPipe* log)
        : output_location(output_location), source_folder(source_folder), log(log)
    {
    }

    /// Walks the tree and writes every file; logs "FINISHED". False exactly when a level-150 message was
    /// logged (an unusable folder, a DLLInfo.h without an export macro, a file that could not be
    /// written, a cancel).
    bool run();
    /// Writes the folder's class headers and its list header; appends the folder's class names.
    void scanHeaderFolder(File const& folder, Buffer<String>& all_names);
    /// The export macro defined as __declspec(dllexport) in the file; empty when none.
    [[nodiscard]] String findExportMacro(File const& file);
    /// Writes the class header unless it exists.
    void writeClassInclude(String const& name, File const& header);
    /// Writes the list header "+<list name>.h", replacing an earlier one.
    void writeIncludeList(String const& list_name, Buffer<String> const& names);

    /// The class name candidate of one header line (empty when the line declares no exported class).
    [[nodiscard]] static String ClassNameOfLine(String const& line, String const& macro);
    /// Whether a text is usable as a class name and file name: [A-Z][A-Za-z0-9]*.
    [[nodiscard]] static bool IsClassName(String const& name);

    String folder_pattern = "Headers";
    File output_location;
    File source_folder;
    InfoPipe* log = nullptr;

  private:
    void message(String const& text, unsigned char level);
    bool m_failed = false;
};
} // namespace KALTO
