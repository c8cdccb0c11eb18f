#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
class InfoPipe;

/// Measures the sources of a tree: the ".h", ".hpp", ".c" and ".cpp" files directly inside every folder
/// named like the header or source pattern (folders whose name holds "thirdparty" in any letter case are
/// left out with their subtree), counted with simple line rules, the totals written to the log as an
/// eleven-line report. Writes no file. One object per run; the counters start at zero.
///
/// Invariants: `empty_lines` and `statement_lines` never exceed `lines`; `max_indent_file` is the first
/// file that reached `max_indent`.
class CodeStatistics
{
  public:
    CodeStatistics() = default;
    CodeStatistics(File const& root, InfoPipe* log) : root(root), log(log) {}

    /// Searches the tree breadth-first, counts and reports. False, with a level-150 message, when the
    /// root is missing or empty or the run was cancelled (no report then).
    bool collect();
    /// Counts the source files directly inside the folder; an unreadable file is skipped with a
    /// level-50 message.
    void countFolder(File const& folder);
    /// Counts one line; `in_doc` carries the state of a "/**" comment from line to line.
    void countLine(String const& line, File const& file, bool& in_doc);

    String header_pattern = "Headers";
    String source_pattern = "Source";
    File root;
    InfoPipe* log = nullptr;
    std::uint32_t lines = 0;
    std::uint32_t classes = 0;
    std::uint32_t comments = 0;
    std::uint32_t templates = 0;
    std::uint32_t asserts = 0;
    std::uint32_t empty_lines = 0;
    std::uint32_t statement_lines = 0;
    std::uint32_t tabs = 0;
    std::uint32_t spaces = 0;
    std::uint32_t max_indent = 0;
    File max_indent_file;

  private:
    void message(String const& text, unsigned char level) const;
    bool m_cancelled = false;
};
} // namespace KALTO
