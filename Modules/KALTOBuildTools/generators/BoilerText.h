#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
class InfoPipe;

/// The file header ("boiler") that generated sources begin with, read from a template file once per
/// generator run. While reading, "[included_in_api]" becomes "True" and "[authors]" the user's name; for each
/// file "[file_name]" becomes the file's name without extension and "[library]" the folder holding its
/// Headers or Source folder.
///
/// The file is read by load() before a generator writes anything, so a missing or unreadable boiler stops
/// the run with nothing written; its lines reach the log only with the first textFor(), as part of writing.
class BoilerText
{
  public:
    BoilerText() = default;
    explicit BoilerText(File const& file) : boiler_file(file) {}

    /// The template file.
    File boiler_file;
    /// The prepared text: empty until the first textFor(), then kept for the rest of the run.
    String text;

    /// Reads the template file's lines (environment references resolved) when not yet read. On failure
    /// sends the file error, which names the path, to the log at level 150 and answers false.
    bool load(InfoPipe* log);
    /// The boiler text prepared for the target file; reads the file first when load() was not called
    /// (a read failure then throws FileException).
    [[nodiscard]] String textFor(File const& target, InfoPipe* log);

  private:
    /// Reads the lines; throws FileException.
    void readLines();

    Buffer<String> m_lines;
    bool m_loaded = false;
};
} // namespace KALTO
