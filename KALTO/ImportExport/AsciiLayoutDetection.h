#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "FormatHub/Options/AsciiOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>

namespace KALTO
{
class Unit;

/// The rules by which the delimited-text dialog reads the head of a file: its first lines, the delimiter,
/// first data line and column count it guesses, whether the first line of the data is a header, and which
/// fields a cell's text suits. No widgets; every rule looks at a bounded number of lines.
///
/// Bounds: a line is held to at most MaxLineBytes (the rest of a longer line is passed over unread into
/// memory) and split into at most MaxColumns values, so a hostile file costs a fixed amount of memory.
class AsciiLayoutDetection
{
  public:
    /// The most bytes of one line that are held.
    static constexpr std::uint32_t MaxLineBytes = 1u << 20;
    /// The most values of one line that are shown.
    static constexpr std::uint32_t MaxColumns = 1024;
    /// The delimiters tried, in order of preference.
    static constexpr char Candidates[4] = {',', ' ', '\t', ';'};

    // Reading -----------------------------------------------------------------------------------------

    /// At most `count` lines of the file from line `first` on, each without its line break and a trailing
    /// carriage return, cut at MaxLineBytes (`clipped` is then set). FileException when it cannot be opened.
    [[nodiscard]] static Buffer<String> ReadLines(File const& file, std::uint32_t first, std::uint32_t count,
                                                  bool* clipped = nullptr);
    /// The values of a line split at the delimiter (no quoting), at most `max` of them; with
    /// `ignore_white_space` blanks and tabs before each value are passed over. `clipped` is set when values
    /// were left out.
    [[nodiscard]] static Buffer<String> SplitLine(String const& line, char delimiter, bool ignore_white_space,
                                                  std::uint32_t max = MaxColumns, bool* clipped = nullptr);
    /// The number of values on a line, plus one when the last is empty (an empty line counts 1).
    [[nodiscard]] static std::uint32_t FieldCount(String const& line, char delimiter);

    // Detection ---------------------------------------------------------------------------------------

    /// Over the first `preview_rows` + 1 lines: the candidate whose last run of equal field counts starts
    /// earliest (with more than one field) wins, a later run only with more fields; ties keep the earlier
    /// candidate. Sets `delimiter`, `start_line` (the run's first line) and sizes `parameters` to the count
    /// (appended entries are default parameters). Without a winner the delimiter and start line stay and
    /// `parameters` empties. The header test is not applied here.
    static void DetectFileLayout(Buffer<String> const& lines, AsciiOptions& fields, std::uint32_t preview_rows);
    /// Line `first` (of the held lines, counted from the file's start) holds no number and a later one
    /// (at most `preview_rows` + 1 after it) does.
    [[nodiscard]] static bool HasHeaderLine(Buffer<String> const& lines, std::uint32_t first, char delimiter,
                                            std::uint32_t preview_rows);

    // Cells -------------------------------------------------------------------------------------------

    /// The fields a cell's text suits for points or stations; `wgs84` non-null adds Latitude and
    /// Longitude in that unit.
    [[nodiscard]] static Buffer<DesignParameter> FieldsAcceptingValue(String const& text, bool station,
                                                                      ConstPointer<Unit> const* wgs84);
    /// An optional sign, at least one digit and nothing else, within the range of a signed 64-bit value.
    /// Linear in the length, without recursion.
    [[nodiscard]] static bool IsIntegerText(char const* text);
};
} // namespace KALTO
