#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <cstddef>
#include <string>

namespace KALTO
{
class INIFactory;
class InfoPipe;

/// Rebuilds the English language file from the text-marking calls of a source tree and turns the hashed
/// files that come back from translators into readable language files. In `translation_folder` it writes
/// "en_US.tr" (id = English text), "en_US.hash" (hashed ids, placeholders as tokens) and, for every other
/// "<L>.hash" there, "<L>.tr", which keeps the texts of an earlier "<L>.tr".
///
/// A placeholder is a text part from a '[' to the next ']'; its token is "{" + the decimal hash of the
/// placeholder + "}". Entries keep the order in which their ids were first found. One object per run.
class TranslationExtractor
{
  public:
    TranslationExtractor();

    /// Gathers, scans and writes all files. False exactly when a level-150 message was logged (an
    /// unusable translation folder, a file that could not be written, a cancel).
    bool build();
    /// Adds every text found in the file to the English table; an unreadable file adds nothing.
    void scanFile(INIFactory& english, File const& file);
    /// The same for a text in memory, taken line by line.
    void scanText(INIFactory& english, char const* text, std::size_t size);
    /// Turns the escapes backslash + '\\', '"', 'n', 't', 'r' into their characters in one left-to-right
    /// pass; any other backslash stays.
    static void unescape(String& text);
    /// The position of the first '"' directly followed by ')' at or after `from` that is not escaped (an
    /// even number of backslashes before it, counted from `from`); npos when there is none.
    [[nodiscard]] static unsigned int FindClosingPair(String const& text, unsigned int from);

    File translation_folder;
    Buffer<String> source_roots;
    Buffer<String> extensions;
    Buffer<String> plain_markers;
    Buffer<String> id_markers;
    Buffer<String> form_markers;
    String utf8_prefix;
    InfoPipe* log = nullptr;

  private:
    /// Scans the files into the table in their order; false after a cancel (logged).
    bool scanFiles(INIFactory& english, Buffer<File> const& files);
    void message(String const& text, unsigned char level);
    bool m_failed = false;
    std::string m_read_buffer;
};

/// Replaces each placeholder in every text of the table by its token.
void HashPlaceholders(INIFactory& table);
/// Replaces, in every text of the translation whose id the English table also has, the tokens by the
/// placeholders of the English text.
void RestorePlaceholders(INIFactory& translation, INIFactory const& english);
/// The token of a placeholder (brackets included): "{" + its decimal hash + "}".
[[nodiscard]] String PlaceholderToken(String const& placeholder);
} // namespace KALTO
