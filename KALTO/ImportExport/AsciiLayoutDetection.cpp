/*
 * Reads a range of lines from a text file, guesses the delimiter and the line where the data
 * starts, splits lines into values and lists the fields a value could belong to. Splitting,
 * counting and the header test all go through ForEachValue(), so they agree on where a value ends.
 * Detection writes its result into the caller's AsciiOptions; the other functions return theirs,
 * and no state is kept between calls.
 */
#include "KALTO/ImportExport/AsciiLayoutDetection.h"

#include "Base/Errors/FileException.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace KALTO
{
namespace
{
using Special = DesignParameter::SpecialParameter;
constexpr std::uint32_t NoIndex = DesignParameter::AllComponents;

/// Calls `each(start, length)` for the values of a line as the scanner passes them: a value ends at the
/// delimiter or the line's end; a line's end right after a delimiter adds no value. Returns the length + 1
/// of the last value passed (0 when there was none).
template <class Each>
std::uint32_t ForEachValue(String const& line, char delimiter, bool ignore_white_space, Each const& each)
{
    // For "a,,b" with a comma, the callback gets (0, 1), (2, 0) and (3, 1), and the result is 2.
    // For "a," it gets just (0, 1).
    char const* const text = line.c_str();
    std::uint32_t const length = line.size();
    std::uint32_t position = 0;
    std::uint32_t last = 0;
    while (position < length)
    {
        // The delimiter is tested before the blanks so that a tab used as the delimiter is not
        // skipped as white space. Only blanks in front of a value are dropped; those behind it
        // stay part of it.
        if (ignore_white_space)
            while (position < length && text[position] != delimiter &&
                   (text[position] == ' ' || text[position] == '\t'))
                ++position;
        void const* const found = std::memchr(text + position, delimiter, length - position);
        std::uint32_t const end =
            found != nullptr ? static_cast<std::uint32_t>(static_cast<char const*>(found) - text) : length;
        // The added 1 lets the caller tell an empty last value (1) from no value at all (0). It is
        // set before the callback runs, so a value at which the callback stops is included.
        last = end - position + 1;
        if (!each(position, end - position))
            break;
        position = found != nullptr ? end + 1 : length;
    }
    return last;
}

// Relies on fromString() storing NaN for text it cannot read: if it left the number untouched, the
// initial 0.0 would count as a number.
bool ReadsAsNumber(char const* text, std::uint32_t length)
{
    String const value(text, length);
    double number = 0.0;
    StringStream<double>::fromString(value, number);
    return !std::isnan(number);
}

/// Whether a non-empty value of the line reads as a number.
bool LineHoldsNumber(String const& line, char delimiter)
{
    bool found = false;
    ForEachValue(line, delimiter, false,
                 [&](std::uint32_t start, std::uint32_t length)
                 {
                     if (length > 0 && ReadsAsNumber(line.c_str() + start, length))
                         found = true;
                     // Returning false ends the scan at the first number found.
                     return !found;
                 });
    return found;
}

TranslatedString DetectionText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Both parameters are taken by value, so the unit and the display name are set on copies and the
// caller's parameters stay as they were.
void AddLatitudeLongitude(Buffer<DesignParameter>& fields, DesignParameter latitude, DesignParameter longitude,
                          ConstPointer<Unit> const& unit)
{
    latitude.setUnit(unit);
    latitude.setCustomDisplayName(DetectionText("Latitude"));
    fields.add(latitude);
    longitude.setUnit(unit);
    longitude.setCustomDisplayName(DetectionText("Longitude"));
    fields.add(longitude);
}
} // namespace

// --- Reading -----------------------------------------------------------------------------------------

Buffer<String> AsciiLayoutDetection::ReadLines(File const& file, std::uint32_t first, std::uint32_t count,
                                               bool* clipped)
{
    Buffer<String> lines;
    if (count == 0)
        return lines;
    // The stream is opened on a copy because the caller's File is const.
    File reader(file);
    std::FILE* const stream = reader.open(File::READ_TEXT);
    if (stream == nullptr)
        throw FileException(file, FileException::FILE_DOES_NOT_EXIST);
    // Closes the file on every way out, including an exception thrown while a line grows. It is
    // declared after the null test, so a failed open is not closed.
    struct Closer
    {
        File& file;
        ~Closer() { file.close(); }
    } const closer{reader};

    std::uint64_t index = 0;
    char block[4096];
    while (lines.size() < count)
    {
        // Lines before the first wanted one are still read to find where they end, but none of
        // their bytes are stored.
        bool const keep = index >= first;
        String line;
        bool any = false;
        bool ended = false;
        std::uint32_t held = 0;
        // Byte by byte, so that NUL bytes stay in the line; a line longer than the cap is passed over unheld.
        std::uint32_t used = 0;
        // The unlocked read is enough because the stream belongs to this call alone. The result is
        // kept as an int so that EOF stays distinct from a byte of 0xFF.
        for (int c = getc_unlocked(stream); c != EOF; c = getc_unlocked(stream))
        {
            any = true;
            if (c == '\n')
            {
                ended = true;
                break;
            }
            if (!keep)
                continue;
            // Bytes past the cap are dropped, but reading goes on to the newline so that the next
            // line starts in the right place. The held count covers the whole line, while the used
            // count covers just the current block: a 10000-byte line below the cap is appended as
            // 4096, 4096 and 1808 bytes.
            if (held == MaxLineBytes)
            {
                if (clipped != nullptr)
                    *clipped = true;
                continue;
            }
            block[used++] = static_cast<char>(c);
            ++held;
            if (used == sizeof(block))
            {
                line.append(block, used);
                used = 0;
            }
        }
        line.append(block, used);
        // Nothing was read before the end of the file, so there is no further line: "a\n" gives
        // one line, while "a\n\n" gives two, the second one empty.
        if (!any)
            break;
        if (keep)
        {
            // Removes the carriage return of a CR LF line end, which would otherwise become part
            // of the last value.
            if (!line.isEmpty() && line[line.size() - 1] == '\r')
                line.removeRange(line.size() - 1, line.size());
            lines.add(std::move(line));
        }
        ++index;
        // The line was ended by the end of the file and not by a newline, so it was the last one.
        if (!ended)
            break;
    }
    return lines;
}

Buffer<String> AsciiLayoutDetection::SplitLine(String const& line, char delimiter, bool ignore_white_space,
                                               std::uint32_t max, bool* clipped)
{
    Buffer<String> values;
    ForEachValue(line, delimiter, ignore_white_space,
                 [&](std::uint32_t start, std::uint32_t length)
                 {
                     // The limit is tested when a further value turns up, so a line with exactly
                     // the maximum number of values is not reported as clipped. The flag is only
                     // ever set to true here; the caller has to clear it beforehand.
                     if (values.size() >= max)
                     {
                         if (clipped != nullptr)
                             *clipped = true;
                         return false;
                     }
                     values.add(String(line.c_str() + start, length));
                     return true;
                 });
    return values;
}

std::uint32_t AsciiLayoutDetection::FieldCount(String const& line, char delimiter)
{
    std::uint32_t count = 0;
    std::uint32_t const last = ForEachValue(line, delimiter, false,
                                            [&](std::uint32_t, std::uint32_t)
                                            {
                                                ++count;
                                                return true;
                                            });
    // One is added when the line had no value or its last value was empty. An empty line counts as
    // 1; "a,b" counts as 2; "a,," passes two values, the second one empty, and counts as 3.
    return last <= 1 ? count + 1 : count;
}

// --- Detection ---------------------------------------------------------------------------------------

void AsciiLayoutDetection::DetectFileLayout(Buffer<String> const& lines, AsciiOptions& fields,
                                            std::uint32_t preview_rows)
{
    constexpr std::uint32_t None = 0xFFFFFFFFu;
    // Starting at the preview limit lets a candidate whose run begins within the preview win with
    // two or more fields.
    std::uint32_t best_start = preview_rows;
    std::uint32_t best_count = 0;
    std::uint32_t const scanned = lines.size() < preview_rows + 1 ? lines.size() : preview_rows + 1;
    for (char const candidate : Candidates)
    {
        std::uint32_t current = 0;
        std::uint32_t run_start = None;
        for (std::uint32_t i = 0; i < scanned; ++i)
        {
            String const& line = lines[i];
            if (line.isEmpty())
                continue;
            std::uint32_t const count = FieldCount(line, candidate);
            if (count != current)
            {
                current = count;
                run_start = i;
            }
        }
        bool wins = false;
        // An earlier start wins if the line really splits, that is, into more than one field;
        // otherwise the candidate needs more fields than the best so far. On a full tie the
        // earlier candidate stays. If all scanned lines are empty, the count is 0 and no candidate
        // wins.
        if (run_start != None && run_start < best_start)
            wins = current > 1;
        else
            wins = current > best_count;
        if (wins)
        {
            best_start = run_start;
            best_count = current;
            fields.start_line = run_start;
            fields.delimiter = candidate;
        }
    }
    // Fits the column list to the detected count while keeping the leading entries already chosen.
    // If no candidate won, the list ends up empty, and the start line and delimiter keep the
    // caller's values.
    while (fields.parameters.size() > best_count)
        fields.parameters.removeLast();
    while (fields.parameters.size() < best_count)
        fields.parameters.add(DesignParameter());
}

// A header is a line without any number that is followed by a line with one: "x,y,z" before
// "1,2,3" qualifies, while a file of text alone does not.
bool AsciiLayoutDetection::HasHeaderLine(Buffer<String> const& lines, std::uint32_t first, char delimiter,
                                         std::uint32_t preview_rows)
{
    if (first >= lines.size())
        return false;
    if (LineHoldsNumber(lines[first], delimiter))
        return false;
    // Computed in 64 bits so that a large start line plus the preview size cannot wrap around.
    std::uint64_t const last = static_cast<std::uint64_t>(first) + preview_rows + 1;
    for (std::uint32_t i = first + 1; i < lines.size() && i <= last; ++i)
        if (LineHoldsNumber(lines[i], delimiter))
            return true;
    return false;
}

// --- Cells -------------------------------------------------------------------------------------------

Buffer<DesignParameter> AsciiLayoutDetection::FieldsAcceptingValue(String const& text, bool station,
                                                                   ConstPointer<Unit> const* wgs84)
{
    Buffer<DesignParameter> fields;
    // Added first and unconditionally, so a column can be skipped whatever its cell holds.
    fields.add(AsciiFactory::NoneParameter());
    float number = 0.0f;
    StringStream<float>::fromString(text, number);
    bool const is_number = !text.isEmpty() && !std::isnan(number);
    // An empty cell rules out no numeric field, so it is offered the same ones as a number, apart
    // from those that depend on the value.
    if (text.isEmpty() || is_number)
    {
        if (!station)
        {
            for (std::uint32_t c = 0; c < 3; ++c)
                fields.add(DesignParameter(VertexProperty::POSITION, c));
            fields.add(DesignParameter(String("intensity")));
            fields.add(DesignParameter(String("distance")));
            fields.add(DesignParameter(Special::ROTATION, 0));
            fields.add(DesignParameter(Special::ROTATION, 1));
            // These are the same two position components as above, told apart by their unit and
            // display name; without a unit they are not offered.
            if (wgs84 != nullptr)
                AddLatitudeLongitude(fields, DesignParameter(VertexProperty::POSITION, 0),
                                     DesignParameter(VertexProperty::POSITION, 1), *wgs84);
        }
        else
        {
            for (std::uint32_t c = 0; c < 3; ++c)
                fields.add(DesignParameter(Special::POSITION, c));
            fields.add(DesignParameter(Special::ROTATION, 2));
            fields.add(DesignParameter(Special::ROTATION, 1));
            fields.add(DesignParameter(Special::LENGTH, NoIndex));
            for (std::uint32_t c = 0; c < 3; ++c)
                fields.add(DesignParameter(Special::DEPLOYMENT_BOTTOM, c));
            if (wgs84 != nullptr)
                AddLatitudeLongitude(fields, DesignParameter(Special::POSITION, 0),
                                     DesignParameter(Special::POSITION, 1), *wgs84);
        }
        // Colour components are offered for fractions from 0 to 1 here and for whole numbers from
        // 0 to 255 below: 0.5 and 128 qualify, 300 does not.
        if (is_number && number >= 0.0f && number <= 1.0f)
            for (std::uint32_t c = 0; c < 4; ++c)
                fields.add(DesignParameter(VertexProperty::COLOR, c));
    }
    // The check comes before Parse(), so only text that is a whole number within range is parsed.
    // A value of -5 gets no colour but still gets the code, index and group fields.
    if (IsIntegerText(text.c_str()))
    {
        long const value = StringStream<long>::Parse(text.c_str());
        if (value >= 0 && value < 256)
            for (std::uint32_t c = 0; c < 4; ++c)
                fields.add(DesignParameter(VertexProperty::COLOR, c));
        fields.add(DesignParameter(String("code")));
        fields.add(DesignParameter(String("index")));
        fields.add(DesignParameter(String("group")));
    }
    // Text fields accept any value, so they are added whether or not the cell is numeric.
    if (!station)
        fields.add(DesignParameter(String("LINEWORK_NAME")));
    else
    {
        fields.add(DesignParameter(DesignProperty::NAME, NoIndex));
        fields.add(DesignParameter(DesignProperty::DESCRIPTION, NoIndex));
        fields.add(DesignParameter(Special::PARENT_NAME, NoIndex));
    }
    return fields;
}

bool AsciiLayoutDetection::IsIntegerText(char const* text)
{
    if (text == nullptr)
        return false;
    char const* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    // At least one digit is required before the zeros are skipped. "0" therefore passes, although
    // no digits are left to count afterwards, while "" and "+" fail.
    if (*p < '0' || *p > '9')
        return false;
    while (*p == '0')
        ++p;
    // The digits after leading zeros against the largest value, 9223372036854775807.
    static constexpr char Largest[] = "9223372036854775807";
    constexpr std::size_t LargestDigits = sizeof(Largest) - 1;
    char const* const digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p != '\0')
        return false;
    std::size_t const count = static_cast<std::size_t>(p - digits);
    // With leading zeros gone, fewer than 19 digits always fit and more never do.
    if (count != LargestDigits)
        return count < LargestDigits;
    // For equal lengths, byte order is numeric order, so 9223372036854775807 passes and
    // 9223372036854775808 does not. The sign was skipped earlier, so the same limit holds for
    // negative numbers.
    return std::memcmp(digits, Largest, LargestDigits) <= 0;
}
} // namespace KALTO
