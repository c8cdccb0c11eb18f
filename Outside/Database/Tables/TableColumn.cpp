/*
 * Stores one column of cells, either as texts or as packed bytes, and converts between the stored
 * type and the one a caller asks for. The set and get overloads lead to setValue and getValue, or
 * to storeBytes and cell for identifiers and colours; writing past the end adds rows through
 * ensureRow. Writes are reported to recordChange, which moves the modified time and the revision.
 * Another column's updateFrom replays those records, and compressIfNeeded compares the revision to
 * see whether its kept copy is current. Whoever writes through rawData must report it with
 * updateRows or updateAll.
 */
#include "Outside/Database/Tables/TableColumn.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Math/Matrix.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/ValueConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>

namespace KALTO
{
namespace
{
using namespace ValueConversion;

/// Beyond this many recorded changes the list becomes one whole-column change: a copy then copies the whole
/// column once instead of replaying an ever longer list.
constexpr std::uint32_t MaxRecordedChanges = 1024;
// Compared with the mode as a plain number. CompressBlock allots and keeps no payload bytes for
// this mode.
constexpr std::uint8_t StringIndexMode = 14;

[[noreturn]] void ThrowTableError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Table Error"), "Table Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}

template <class T> String TextOf(T const& value)
{
    String text;
    StringStream<T>::toString(value, text);
    return text;
}

// Lets ParseText tell a NaN that was really written from the NaN a reader gives for unreadable
// text. It works on a trimmed lower-case copy, so the case and outer blanks do not matter.
bool IsNaNText(String const& text)
{
    String const lower = String(text).trimWhiteSpace().toLower();
    return lower == "nan" || lower == "-nan" || lower == "+nan";
}

/// Reads the text as T; false when it does not read. The readers give an invalid value for text they cannot
/// read, so that value counts only when the text is its own text form.
template <class T> bool ParseText(String const& text, T& out)
{
    T value{};
    StringStream<T>::fromString(text, value);
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::isnan(value) && !IsNaNText(text))
            return false;
    }
    else if constexpr (std::is_same_v<T, UUID>)
    {
        // The default identifier is also the result of a failed read, so it counts only when the
        // text spells exactly that identifier, in either case.
        if (value == UUID() && TextOf(value) != String(text).toLower())
            return false;
    }
    else if constexpr (!std::is_same_v<T, bool>)
    {
        // The lowest value for signed types and the highest for unsigned ones: -128 for a signed
        // byte, 255 for an unsigned byte.
        T const invalid = std::is_signed_v<T> ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        // The invalid value is also what a number that does not fit gives: it counts when the text is its
        // text form or its decimal digits (and no further digit follows them).
        if (value == invalid && TextOf(value) != text)
        {
            String digits;
            digits.append(invalid);
            unsigned int const length = digits.size();
            // For an unsigned byte the digits are 255. The text "255" passes, "2550" fails because
            // a digit follows, and "300" fails the comparison. The length is tested first so that
            // memcmp never reads past a shorter text.
            bool const written = text.size() >= length && std::memcmp(text.c_str(), digits.c_str(), length) == 0 &&
                                 (text.size() == length || text[length] < '0' || text[length] > '9');
            if (!written)
                return false;
        }
    }
    // The only write to out, so a failed read leaves the caller's value as it was.
    out = value;
    return true;
}

// WithStored picks the C++ type that matches the cell's TypeInfo and calls the lambda with a tag
// of it. Only the tag's type is used; the value comes from the bytes. A text result is the text
// form of the stored type, any other result goes through Convert.
template <class V> bool ReadAs(void const* bytes, TypeInfo const& type, V& out)
{
    return WithStored(type,
                      [&](auto tag)
                      {
                          using S = decltype(tag);
                          S const stored = Load<S>(bytes);
                          if constexpr (std::is_same_v<V, String>)
                              out = TextOf(stored);
                          else
                              out = Convert<V>(stored);
                          return true;
                      });
}

// The counterpart of ReadAs. The bytes are touched only by the final Store, so a text that does
// not parse leaves them unchanged.
template <class V> bool WriteAs(void* bytes, TypeInfo const& type, V const& value)
{
    return WithStored(type,
                      [&](auto tag)
                      {
                          using S = decltype(tag);
                          S stored{};
                          if constexpr (std::is_same_v<V, String>)
                          {
                              // The text is read directly as the stored type and not through a
                              // double, so a 64-bit integer cell keeps all its digits:
                              // 9007199254740993 would become 9007199254740992 on the way through
                              // a double.
                              if (!ParseText(value, stored))
                                  return false;
                          }
                          else
                              stored = Convert<S>(value);
                          Store(bytes, stored);
                          return true;
                      });
}

/// A text cell read as a number, bool or text.
template <class V> bool FromText(String const& text, V& out)
{
    if constexpr (std::is_same_v<V, String>)
    {
        out = text;
        return true;
    }
    else
        return ParseText(text, out);
}

template <class V> String ToText(V const& value)
{
    if constexpr (std::is_same_v<V, String>)
        return value;
    else
        return TextOf(value);
}

// Tells compressIfNeeded which modes depend on the string table of the file being written, so that
// their payloads are not reused.
bool IsStringMode(CompressionMode mode)
{
    return mode == CompressionMode::STRING_COMPRESSION || static_cast<std::uint8_t>(mode) == StringIndexMode;
}

using ByteBuffer = Buffer<std::uint8_t, std::uint64_t>;

/// One block of count elements compressed in the mode of `shape` (which also gives the string table) into
/// `payload`, which the result points into. The result refers to no string table and chains no block.
BinaryCompressionObject CompressBlock(BinaryCompressionObject const& shape, void const* data, std::uint64_t count,
                                      std::uint64_t elementSize, ByteBuffer& payload)
{
    BinaryCompressionObject block;
    block.mode = shape.mode;
    block.string_index = shape.string_index;
    block.string_bounds = shape.string_bounds;
    block.string_data = shape.string_data;
    // The cast only fits the pointer's type. The pointer is cleared again below, so the finished
    // block does not keep pointing at the column's rows, which may move at the next insertion.
    block.uncompressed_data = const_cast<void*>(data);
    block.uncompressed_size = count * elementSize;
    block.element_count = count;
    if (count > 0)
    {
        // The capacity offered to the compressor: eight bytes for string compression, none for the
        // string index mode, and otherwise the uncompressed size, so a result in those other modes
        // is given no more room than the raw data took.
        std::uint64_t const capacity = shape.mode == CompressionMode::STRING_COMPRESSION ? 8
                                       : static_cast<std::uint8_t>(shape.mode) == StringIndexMode
                                           ? 0
                                           : block.uncompressed_size;
        ByteBuffer scratch;
        scratch.setSize(capacity);
        block.compressed_data = scratch.data();
        block.compressed_size = capacity;
        Compressor::CompressData(block);
        // The column keeps the payload for a long time: hold no more than it needs.
        std::uint64_t const kept = static_cast<std::uint8_t>(block.mode) == StringIndexMode ? 0 : block.compressed_size;
        // When the result fills the scratch buffer exactly it is taken over without a copy.
        // Otherwise a buffer of the exact size is filled: a result of 300 bytes from 1000 bytes of
        // rows keeps 300 bytes, and the scratch buffer of 1000 goes at the end of the block.
        if (kept == scratch.size())
            payload.swap(scratch);
        else
        {
            payload.setSize(kept);
            if (kept > 0)
                std::memcpy(payload.data(), scratch.data(), kept);
        }
    }
    else
        payload.clear();
    // Set only now, because the compressor wrote into the scratch buffer, which is gone or swapped
    // by this point. The payload buffer must outlive the block and must not be resized while the
    // block is in use.
    block.compressed_data = payload.data();
    block.uncompressed_data = nullptr;
    block.string_index = nullptr;
    block.string_bounds = nullptr;
    block.string_data = nullptr;
    return block;
}
} // namespace

TableColumn::TableColumn(String label, TypeInfo type) : m_label(std::move(label)), m_type(type) {}

// The kept compressed copy is not taken over, so the new column has to compress for itself. The
// modified time, the revision and the recorded changes are, so the copy can go on being brought up
// to date from the point the other one had reached.
TableColumn::TableColumn(TableColumn const& other)
    : m_label(String::Refer(other.m_label)), m_type(other.m_type), m_modified(other.m_modified),
      m_changes(other.m_changes), m_bytes(other.m_bytes), m_texts(other.m_texts), m_revision(other.m_revision),
      m_rows(other.m_rows), m_whole_change(other.m_whole_change)
{
}

TableColumn::~TableColumn() = default;

bool TableColumn::isText() const
{
    return m_type == ColumnTypes::Text;
}

// Rows -------------------------------------------------------------------------------------------------------

std::uint32_t TableColumn::size() const
{
    return m_rows;
}

void TableColumn::resize(std::uint32_t rows)
{
    if (isText())
        m_texts.setSize(rows);
    else
    {
        // The old size is read before the buffer changes, so that only the added bytes are
        // cleared. Going from 3 to 5 rows of 4 bytes gives 12 and 20: the 8 bytes from offset 12
        // on become zero and the existing rows stay.
        std::uint64_t const old = m_bytes.size();
        std::uint64_t const bytes = std::uint64_t(rows) * m_type.size;
        m_bytes.setSize(bytes);
        if (bytes > old)
            std::memset(m_bytes.data() + old, 0, bytes - old);
    }
    m_rows = rows;
    // Recorded as a change of the whole column even when the row count stays the same, so every
    // copy that replays it copies everything.
    recordChange(TableChange::WholeColumn, 0, rows);
}

void TableColumn::insertRow(std::uint32_t at)
{
    insertRows(at, 1);
}

void TableColumn::insertRows(std::uint32_t at, std::uint32_t count)
{
    if (count == 0)
        return;
    // Written as a subtraction because m_rows + count could wrap round in 32 bits and pass the
    // test.
    if (count > std::numeric_limits<std::uint32_t>::max() - m_rows)
        ThrowTableError("A table column cannot hold that many rows");
    // Has to come before m_rows grows: the pending whole-column change is written into the list
    // with the row count it had until now.
    keepWholeChangeInList();
    // A position past the end means appending, so no gap can arise between the old rows and the
    // new ones.
    if (at > m_rows)
        at = m_rows;
    if (isText())
    {
        // The texts are moved into a new buffer in three steps: the rows before the position,
        // count new texts made by setSize, then the rest. With rows A, B, C and two rows inserted
        // at 1, the result is A, two new texts, B, C. References to texts of this column do not
        // survive this.
        Buffer<String> texts;
        texts.setCapacity(m_rows + count);
        for (std::uint32_t i = 0; i < at; ++i)
            texts.add(std::move(m_texts[i]));
        texts.setSize(at + count);
        for (std::uint32_t i = at; i < m_rows; ++i)
            texts.add(std::move(m_texts[i]));
        m_texts.swap(texts);
    }
    else
    {
        std::uint64_t const rowSize = m_type.size;
        std::uint64_t const old = m_bytes.size();
        std::uint64_t const added = std::uint64_t(count) * rowSize;
        // Rows added one at a time (a reader appending vertices) grow the storage by half at a time.
        if (old + added > m_bytes.capacity())
            m_bytes.setCapacity(std::max<std::uint64_t>(old + added, m_bytes.capacity() + m_bytes.capacity() / 2));
        m_bytes.setSize(old + added);
        // With 4 rows of 4 bytes and two rows inserted at 1, old is 16, added is 8 and start is at
        // offset 4. The 12 bytes from offset 4 move to offset 12, then offsets 4 to 11 are
        // cleared. The pointer is taken after setSize because that may move the storage.
        std::uint8_t* const start = m_bytes.data() + std::uint64_t(at) * rowSize;
        if (added > 0)
        {
            // The two ranges overlap whenever more bytes move than are added, which memcpy does
            // not allow.
            std::memmove(start + added, start, old - std::uint64_t(at) * rowSize);
            std::memset(start, 0, added);
        }
    }
    m_rows += count;
    recordChange(TableChange::RowsInserted, at, count);
}

std::uint32_t TableColumn::addRow()
{
    std::uint32_t const row = size();
    insertRows(row, 1);
    return row;
}

// Points at String objects for a text column and at packed bytes for any other type. The pointer
// holds only until the row count changes, and values written through it are neither recorded nor
// counted in the revision until updateRows or updateAll is called.
void* TableColumn::rawData()
{
    if (isText())
        return m_texts.data();
    return m_bytes.data();
}

void const* TableColumn::rawData() const
{
    if (isText())
        return m_texts.data();
    return m_bytes.data();
}

// The end of the component must lie within the row. A matrix row of 64 bytes with 4-byte
// components has component 15 (16 * 4 = 64) but not 16 (68). The product is formed in 64 bits so
// that a huge component number cannot wrap round. A component size of zero has no components at
// all.
bool TableColumn::hasComponent(std::uint32_t component) const
{
    return m_type.componentSize > 0 &&
           (std::uint64_t(component) + 1) * m_type.componentSize <= std::uint64_t(m_type.size);
}

// Null for a row or component that does not exist. It reads the byte storage only, so callers deal
// with text columns before they come here.
std::uint8_t const* TableColumn::cell(std::uint32_t row, std::uint32_t component) const
{
    if (row >= m_rows || !hasComponent(component))
        return nullptr;
    return m_bytes.data() + std::uint64_t(row) * m_type.size + std::uint64_t(component) * m_type.componentSize;
}

// Makes the row exist by appending as many rows as needed: with 3 rows and row 5 asked for, rows 3
// to 5 are added. The highest 32-bit index is refused, since a column with that row would need one
// row more than the count can hold.
bool TableColumn::ensureRow(std::uint32_t row)
{
    std::uint32_t const old = size();
    if (row < old)
        return true;
    if (row == std::numeric_limits<std::uint32_t>::max())
        return false;
    std::uint32_t const added = row + 1 - old;
    insertRows(old, added);
    // The new rows hold their zero values from now on: a copy must take them over, not only make room.
    recordChange(TableChange::RowsChanged, old, added);
    return true;
}

void TableColumn::storeText(std::uint32_t row, String const& text)
{
    m_texts[row] = text;
    recordChange(TableChange::RowsChanged, row, 1);
}

// Checks nothing itself: the row must exist, which callers ensure with ensureRow, and offset +
// count must stay within the row's size.
void TableColumn::storeBytes(std::uint32_t row, std::uint32_t offset, void const* bytes, std::uint32_t count)
{
    std::memcpy(m_bytes.data() + std::uint64_t(row) * m_type.size + offset, bytes, count);
    recordChange(TableChange::RowsChanged, row, 1);
}

// Typed access ---------------------------------------------------------------------------------------------------

template <class V> bool TableColumn::setValue(std::uint32_t row, std::uint32_t component, V const& value)
{
    if (isText())
    {
        if (component != 0)
            return false;
        // Made before ensureRow on purpose. The value may be a reference to a text of this same
        // column, and adding rows moves those texts to another buffer.
        String const text = ToText(value);
        if (!ensureRow(row))
            return false;
        storeText(row, text);
        return true;
    }
    if (!hasComponent(component))
        return false;
    std::uint8_t bytes[8];
    // The value is converted into a local buffer first, so a value that does not convert adds no
    // rows and records no change. Only then is the row made and the component stored.
    if (!WriteComponent(bytes, m_type, value) || !ensureRow(row))
        return false;
    storeBytes(row, component * m_type.componentSize, bytes, m_type.componentSize);
    return true;
}

template <class V> bool TableColumn::getValue(std::uint32_t row, std::uint32_t component, V& out) const
{
    if (isText())
    {
        // A text cell counts as a single component, so any component other than 0 reads as
        // missing.
        if (row >= m_rows || component != 0)
            return false;
        return FromText(m_texts[row], out);
    }
    std::uint8_t const* bytes = cell(row, component);
    return bytes && ReadComponent(bytes, m_type, out);
}

// Matrices go through the component operations, so a column whose rows live elsewhere gets them right.
template <class T> bool TableColumn::setMatrix(std::uint32_t row, T const* values)
{
    // Component 15 existing means that the row has room for all sixteen entries. The highest row
    // index is refused here because ensureRow would refuse it at the first entry.
    if (isText() || !hasComponent(15) || row == std::numeric_limits<std::uint32_t>::max())
        return false;
    std::uint8_t bytes[8];
    // A trial run into a scratch buffer: every entry must convert before the first one is stored,
    // so a failing value does not leave half a matrix in the row.
    for (unsigned int i = 0; i < 16; ++i)
        if (!WriteComponent(bytes, m_type, values[i]))
            return false;
    for (unsigned int i = 0; i < 16; ++i)
        if (!set(row, i, values[i]))
            return false;
    return true;
}

template <class T> bool TableColumn::getMatrix(std::uint32_t row, T* values) const
{
    if (isText() || !hasComponent(15) || row >= size())
        return false;
    // Collected locally and copied out at the end, so the caller's matrix stays unchanged when an
    // entry cannot be read.
    T read[16];
    for (unsigned int i = 0; i < 16; ++i)
        if (!get(row, i, read[i]))
            return false;
    std::memcpy(values, read, sizeof(read));
    return true;
}

// Defines the ordinary overloads for one value type on top of the templates. Supporting another
// scalar type takes a line in the list below and matching declarations in the class.
#define KALTO_TABLE_COLUMN_VALUE(V)                                                                                    \
    bool TableColumn::set(std::uint32_t row, std::uint32_t component, V const& value)                                  \
    {                                                                                                                  \
        return setValue(row, component, value);                                                                        \
    }                                                                                                                  \
    bool TableColumn::get(std::uint32_t row, std::uint32_t component, V& out) const                                    \
    {                                                                                                                  \
        return getValue(row, component, out);                                                                          \
    }                                                                                                                  \
    bool TableColumn::ReadComponent(void const* bytes, TypeInfo const& type, V& out)                                   \
    {                                                                                                                  \
        return ReadAs(bytes, type, out);                                                                               \
    }                                                                                                                  \
    bool TableColumn::WriteComponent(void* bytes, TypeInfo const& type, V const& value)                                \
    {                                                                                                                  \
        return WriteAs(bytes, type, value);                                                                            \
    }
// String is listed here but not among the row-level types below: its row-level set and get are
// written out further down, because colour and identifier cells are read and written as one text
// and not as component 0.
KALTO_TABLE_COLUMN_VALUE(String)
KALTO_TABLE_COLUMN_VALUE(double)
KALTO_TABLE_COLUMN_VALUE(float)
KALTO_TABLE_COLUMN_VALUE(std::int64_t)
KALTO_TABLE_COLUMN_VALUE(std::int32_t)
KALTO_TABLE_COLUMN_VALUE(std::int16_t)
KALTO_TABLE_COLUMN_VALUE(std::int8_t)
KALTO_TABLE_COLUMN_VALUE(std::uint64_t)
KALTO_TABLE_COLUMN_VALUE(std::uint32_t)
KALTO_TABLE_COLUMN_VALUE(std::uint16_t)
KALTO_TABLE_COLUMN_VALUE(std::uint8_t)
KALTO_TABLE_COLUMN_VALUE(bool)
#undef KALTO_TABLE_COLUMN_VALUE

// Row-level access of the scalar types is component 0.
#define KALTO_TABLE_COLUMN_ROW_VALUE(V)                                                                                \
    bool TableColumn::set(std::uint32_t row, V const& value)                                                           \
    {                                                                                                                  \
        return set(row, 0u, value);                                                                                    \
    }                                                                                                                  \
    bool TableColumn::get(std::uint32_t row, V& out) const                                                             \
    {                                                                                                                  \
        return get(row, 0u, out);                                                                                      \
    }
KALTO_TABLE_COLUMN_ROW_VALUE(double)
KALTO_TABLE_COLUMN_ROW_VALUE(float)
KALTO_TABLE_COLUMN_ROW_VALUE(std::int64_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::int32_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::int16_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::int8_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::uint64_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::uint32_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::uint16_t)
KALTO_TABLE_COLUMN_ROW_VALUE(std::uint8_t)
KALTO_TABLE_COLUMN_ROW_VALUE(bool)
KALTO_TABLE_COLUMN_ROW_VALUE(Time)
KALTO_TABLE_COLUMN_ROW_VALUE(File)
KALTO_TABLE_COLUMN_ROW_VALUE(TranslatedString)
#undef KALTO_TABLE_COLUMN_ROW_VALUE

namespace
{
// Colour cells are handled as four consecutive bytes, so the row must have at least four of them.
bool IsColorType(TypeInfo const& type)
{
    return type.isColor && type.componentSize == 1 && type.size >= 4;
}

bool IsIdentifierType(TypeInfo const& type)
{
    return type.componentSize == 16 && type.size >= 16;
}

/// Sixteen or more one-byte integer components: an identifier is stored byte by byte.
bool IsByteVectorType(TypeInfo const& type)
{
    return type.componentSize == 1 && !type.isFloat && !type.isBool && !type.isColor && type.size >= 16;
}

/// "r,g,b" or "r,g,b,a" with every part a number 0 to 255; the colour reader itself makes white of anything.
bool ParseColor(String const& text, RGBColor& color)
{
    // Each part is parsed as an unsigned byte only to validate it; the colour itself is then read
    // from the whole text. "10,20,30" has three good parts and passes, while "10,20,300" fails
    // because 300 does not fit a byte, and "10,20" has too few parts.
    StringBuffer const parts = text.splitString(',', true);
    if (parts.size() < 3 || parts.size() > 4)
        return false;
    for (String const& part : parts)
    {
        std::uint8_t channel = 0;
        if (!ParseText(String(part).trimWhiteSpace(), channel))
            return false;
    }
    StringStream<RGBColor>::fromString(text, color);
    return true;
}
} // namespace

// Colours and identifiers are parsed whole and handed to their own overloads, and a text that does
// not parse leaves the row alone. Other types take the text as component 0, which for a text
// column is the entire cell.
bool TableColumn::set(std::uint32_t row, String const& value)
{
    if (IsColorType(m_type))
    {
        RGBColor color;
        if (!ParseColor(value, color))
            return false;
        return set(row, color);
    }
    if (IsIdentifierType(m_type))
    {
        UUID id;
        if (!ParseText(value, id))
            return false;
        return set(row, id);
    }
    return set(row, 0u, value);
}

// Mirrors the String set: a whole colour or identifier is read through its own overload and turned
// into text, and out is written only when that read succeeds.
bool TableColumn::get(std::uint32_t row, String& out) const
{
    if (IsColorType(m_type))
    {
        RGBColor color;
        if (!get(row, color))
            return false;
        out = TextOf(color);
        return true;
    }
    if (IsIdentifierType(m_type))
    {
        UUID id;
        if (!get(row, id))
            return false;
        out = TextOf(id);
        return true;
    }
    return get(row, 0u, out);
}

// A text column stores the time's text form. Otherwise the raw count goes through the unsigned
// 64-bit overload, so it is converted to whatever the column stores.
bool TableColumn::set(std::uint32_t row, std::uint32_t component, Time const& value)
{
    if (isText())
        return component == 0 && setValue(row, 0, TextOf(value));
    return set(row, component, value.time());
}

bool TableColumn::get(std::uint32_t row, std::uint32_t component, Time& out) const
{
    if (isText())
    {
        String text;
        if (component != 0 || !getValue(row, 0, text))
            return false;
        Time read;
        StringStream<Time>::fromString(text, read);
        // "NaN" is the text of the invalid time; any other text that gives it did not read.
        if (!read.isValid() && text != "NaN")
            return false;
        out = read;
        return true;
    }
    // Read as an unsigned 64-bit number, whatever the column's own type is, and then made into a
    // time.
    std::uint64_t count = 0;
    if (!get(row, component, count))
        return false;
    out = Time(count);
    return true;
}

// Files are stored as their text form through the component overload of String. In a column of
// numbers the call therefore succeeds only when that text reads as a number.
bool TableColumn::set(std::uint32_t row, std::uint32_t component, File const& value)
{
    return set(row, component, TextOf(value));
}

bool TableColumn::get(std::uint32_t row, std::uint32_t component, File& out) const
{
    String text;
    if (!get(row, component, text))
        return false;
    StringStream<File>::fromString(text, out);
    return true;
}

bool TableColumn::set(std::uint32_t row, std::uint32_t component, TranslatedString const& value)
{
    return set(row, component, TextOf(value));
}

bool TableColumn::get(std::uint32_t row, std::uint32_t component, TranslatedString& out) const
{
    String text;
    if (!get(row, component, text))
        return false;
    StringStream<TranslatedString>::fromString(text, out);
    return true;
}

// There are three ways to store an identifier: as text, as sixteen separate byte components, or as
// one block of sixteen bytes. The get overload below makes the same choice in the same order, so
// the two have to be changed together.
bool TableColumn::set(std::uint32_t row, UUID const& value)
{
    if (isText())
        return setValue(row, 0, TextOf(value));
    if (IsByteVectorType(m_type))
    {
        if (row == std::numeric_limits<std::uint32_t>::max())
            return false;
        for (unsigned int i = 0; i < 16; ++i)
            if (!set(row, i, value.bytes[i]))
                return false;
        return true;
    }
    if (!IsIdentifierType(m_type) || !ensureRow(row))
        return false;
    storeBytes(row, 0, value.bytes, 16);
    return true;
}

bool TableColumn::get(std::uint32_t row, UUID& out) const
{
    if (isText())
    {
        String text;
        return getValue(row, 0, text) && ParseText(text, out);
    }
    if (IsByteVectorType(m_type))
    {
        if (row >= size())
            return false;
        // Gathered locally first, so a component that cannot be read leaves out unchanged.
        std::uint8_t read[16];
        for (unsigned int i = 0; i < 16; ++i)
            if (!get(row, i, read[i]))
                return false;
        std::memcpy(out.bytes, read, 16);
        return true;
    }
    std::uint8_t const* bytes = IsIdentifierType(m_type) ? cell(row, 0) : nullptr;
    if (!bytes)
        return false;
    std::memcpy(out.bytes, bytes, 16);
    return true;
}

bool TableColumn::set(std::uint32_t row, RGBColor const& value)
{
    if (isText())
        return setValue(row, 0, TextOf(value));
    // The type is tested before ensureRow runs, so calling this on a column of another type adds
    // no rows.
    if (!IsColorType(m_type) || !ensureRow(row))
        return false;
    // Spelled out channel by channel, so that the stored order is r, g, b, a whatever the layout
    // of RGBColor is.
    std::uint8_t const bytes[4] = {value.r, value.g, value.b, value.a};
    storeBytes(row, 0, bytes, 4);
    return true;
}

bool TableColumn::get(std::uint32_t row, RGBColor& out) const
{
    if (isText())
    {
        String text;
        if (!getValue(row, 0, text))
            return false;
        StringStream<RGBColor>::fromString(text, out);
        return true;
    }
    std::uint8_t const* bytes = IsColorType(m_type) ? cell(row, 0) : nullptr;
    if (!bytes)
        return false;
    out.r = bytes[0];
    out.g = bytes[1];
    out.b = bytes[2];
    out.a = bytes[3];
    return true;
}

bool TableColumn::set(std::uint32_t row, Matrix<float, 4, 4> const& value)
{
    return setMatrix(row, value.data());
}

bool TableColumn::set(std::uint32_t row, Matrix<double, 4, 4> const& value)
{
    return setMatrix(row, value.data());
}

bool TableColumn::get(std::uint32_t row, Matrix<float, 4, 4>& out) const
{
    return getMatrix(row, out.data());
}

bool TableColumn::get(std::uint32_t row, Matrix<double, 4, 4>& out) const
{
    return getMatrix(row, out.data());
}

// Changes --------------------------------------------------------------------------------------------------------

void TableColumn::recordChange(TableChange::Kind kind, std::uint32_t first, std::uint32_t count)
{
    recordChange(kind, first, count, Time::SystemTime());
}

// Every recorded change takes the same time for the modified time and the list entry, and raises
// the revision by one. A whole-column change replaces all earlier entries; the other kinds are
// merged into the list.
void TableColumn::recordChange(TableChange::Kind kind, std::uint32_t first, std::uint32_t count, Time const& now)
{
    // Must run before m_modified is overwritten, because a pending whole-column change has no
    // other record of its time.
    if (kind != TableChange::WholeColumn)
        keepWholeChangeInList();
    m_modified = now;
    ++m_revision;
    TableChange const change{now, first, count, kind};
    if (kind == TableChange::WholeColumn)
    {
        // A copy that sees this change copies the whole column; one that does not has seen all before it.
        // Kept as the lone change at the modified time until another follows: most columns (property cells
        // filled by a reader) never get another, and so need no list.
        m_changes.clear();
        m_whole_change = true;
        return;
    }
    // Tested before any merging, so once 1024 entries are held even a change that could extend the
    // last one folds the list. The whole-column entry goes into the list itself and the flag stays
    // unset; later changes follow it.
    if (m_changes.size() >= MaxRecordedChanges)
    {
        m_changes.clear();
        m_changes.add(TableChange{now, 0, m_rows, TableChange::WholeColumn});
        return;
    }
    if (kind == TableChange::RowsInserted)
    {
        // Changed rows are copied from the column as it is when they are replayed, so they are kept after
        // every insertion and in the rows' current places: a copy first makes room, then copies.
        std::uint32_t at = m_changes.size();
        while (at > 0 && m_changes[at - 1].kind == TableChange::RowsChanged)
        {
            // A change at or after the insertion point moves down as a whole; one that spans it
            // grows. With 3 rows inserted before row 4, changed rows 6 to 7 become 9 to 10, and
            // changed rows 2 to 5 (first 2, count 4) become 2 to 8 (count 7), which takes in the
            // new rows.
            TableChange& changed = m_changes[--at];
            if (changed.firstRow >= first)
                changed.firstRow += count;
            else if (changed.firstRow + changed.rowCount > first)
                changed.rowCount += count;
        }
        m_changes.insert(at, change);
        return;
    }
    if (!m_changes.isEmpty())
    {
        TableChange& last = m_changes.last();
        // The ends are exclusive and held in 64 bits, so that first + count cannot wrap round.
        std::uint64_t const lastEnd = std::uint64_t(last.firstRow) + last.rowCount;
        std::uint64_t const end = std::uint64_t(first) + count;
        // Rows that touch or overlap the last change extend it; its new time offers it again.
        if (last.kind == TableChange::RowsChanged && first <= lastEnd && end >= last.firstRow)
        {
            // If the last change covers rows 5 to 7 and rows 8 and 9 are reported, lastEnd is 8
            // and end is 10. The entry keeps start 5 and gets count 5. Filling a column row by row
            // therefore leaves one entry and not one per row.
            std::uint32_t const start = first < last.firstRow ? first : last.firstRow;
            last.rowCount = static_cast<std::uint32_t>((end > lastEnd ? end : lastEnd) - start);
            last.firstRow = start;
            last.time = now;
            return;
        }
    }
    m_changes.add(change);
}

// Turns the flagged whole-column change into a list entry. It takes its time and row count from
// m_modified and m_rows, so it has to be called before either of them changes.
void TableColumn::keepWholeChangeInList()
{
    if (!m_whole_change)
        return;
    // Nothing recorded since it was made can be older: it goes first.
    m_changes.insert(0, TableChange{m_modified, 0, m_rows, TableChange::WholeColumn});
    m_whole_change = false;
}

// Moves only the time: the revision stays, so a kept compressed copy still counts as current. A
// pending whole-column change goes into the list first, as it would otherwise take on the new
// time.
void TableColumn::setModified(Time const& time)
{
    keepWholeChangeInList();
    m_modified = time;
}

void TableColumn::addRecordedChange(TableChange const& change)
{
    keepWholeChangeInList();
    m_changes.add(change);
}

// Only changes strictly later than the given time are returned; one made at exactly that time
// counts as seen. A flagged whole-column change comes first, dated with the modified time.
Buffer<TableChange> TableColumn::changesSince(Time const& since) const
{
    Buffer<TableChange> changes;
    if (m_whole_change && m_modified > since)
        changes.add(TableChange{m_modified, 0, m_rows, TableChange::WholeColumn});
    for (TableChange const& change : m_changes)
        if (change.time > since)
            changes.add(change);
    return changes;
}

// Forgets the records but leaves the modified time and the revision. A column that had not yet
// replayed them will find nothing to copy in updateFrom, so call this only when the copies are up
// to date.
void TableColumn::clearUpdates()
{
    m_changes.clear();
    m_whole_change = false;
}

void TableColumn::updateAll()
{
    recordChange(TableChange::WholeColumn, 0, size());
}

void TableColumn::updateRows(std::uint32_t first, std::uint32_t count)
{
    std::uint32_t const rows = size();
    if (first >= rows || count == 0)
        return;
    // The count is cut to the rows that exist: 5 rows from row 8 of a 10-row column become 2.
    // Comparing with rows - first avoids a sum that could overflow.
    recordChange(TableChange::RowsChanged, first, count < rows - first ? count : rows - first);
}

void TableColumn::copyWholeFrom(TableColumn const& source)
{
    // Taken over before isText is asked, because the new type decides which storage is filled and
    // which is cleared. The column keeps its own label.
    if (m_type != source.type())
        m_type = source.type();
    std::uint32_t const rows = source.size();
    if (isText())
    {
        m_bytes.clear();
        m_texts.setSize(rows);
        // Null when the source does not hold its texts in one array; they are then fetched one by
        // one through its get.
        auto const* texts = static_cast<String const*>(source.rawData());
        for (std::uint32_t r = 0; r < rows; ++r)
            if (texts)
                m_texts[r] = texts[r];
            else
                source.get(r, 0u, m_texts[r]);
        m_rows = rows;
    }
    else
    {
        m_texts.clear();
        m_bytes.setSize(std::uint64_t(rows) * m_type.size);
        m_rows = rows;
        // The storage already has its full size here, which copyRowsFrom relies on.
        copyRowsFrom(source, 0, rows);
    }
    recordChange(TableChange::WholeColumn, 0, rows);
}

// Copies the values of rows that must already exist in both columns. It neither resizes nor
// records anything; that is left to the callers.
void TableColumn::copyRowsFrom(TableColumn const& source, std::uint32_t first, std::uint32_t count)
{
    if (count == 0)
        return;
    if (isText())
    {
        for (std::uint32_t r = first; r < first + count; ++r)
        {
            String text;
            source.get(r, 0u, text);
            m_texts[r] = text;
        }
        return;
    }
    std::uint64_t const rowSize = m_type.size;
    std::uint8_t* const target = m_bytes.data() + std::uint64_t(first) * rowSize;
    auto const* bytes = static_cast<std::uint8_t const*>(source.rawData());
    // Plain bytes may be copied only when both types are equal. Otherwise the same row number
    // would lie at another offset or hold another kind of value.
    if (bytes && source.type() == m_type)
    {
        std::memcpy(target, bytes + std::uint64_t(first) * rowSize, std::uint64_t(count) * rowSize);
        return;
    }
    // Rows that live elsewhere, or of another layout: component by component through the source's accessors.
    std::memset(target, 0, std::uint64_t(count) * rowSize);
    if (m_type.componentSize == 0)
        return;
    std::uint32_t const components = m_type.size / m_type.componentSize;
    for (std::uint32_t r = first; r < first + count; ++r)
        for (std::uint32_t c = 0; c < components; ++c)
            WithStored(m_type,
                       [&](auto tag)
                       {
                           // Asks the source for the value in this column's stored type, which
                           // makes the source do the conversion. A component the source lacks or
                           // cannot convert keeps the zero from the memset above.
                           decltype(tag) value{};
                           if (source.get(r, c, value))
                               WriteComponent(target + std::uint64_t(r - first) * rowSize + c * m_type.componentSize,
                                              m_type, value);
                           return true;
                       });
}

// Brings this column up to date with the source by replaying what the source recorded after this
// column's modified time. That time doubles as the mark of how far the replay has come, so changes
// made directly to this column move the mark too.
void TableColumn::updateFrom(TableColumn const& source)
{
    if (&source == this || m_modified >= source.modifiedTime())
        return;
    Buffer<TableChange> const changes = source.changesSince(m_modified);
    // The source is newer but has no record to replay, for example after its clearUpdates. Only
    // the time moves on, so that the next call returns at once.
    if (changes.isEmpty())
    {
        setModified(Time::SystemTime());
        return;
    }
    for (TableChange const& change : changes)
        if (change.kind == TableChange::WholeColumn)
        {
            copyWholeFrom(source);
            return;
        }
    Time const before = m_modified;
    for (TableChange const& change : changes)
    {
        // In the list that recordChange keeps, insertions stand before changed rows, so the room
        // is made first and the values are then copied into their final places.
        if (change.kind == TableChange::RowsInserted)
            insertRows(change.firstRow, change.rowCount);
        else if (change.kind == TableChange::RowsChanged)
        {
            if (change.rowCount == 0)
                continue;
            if (std::uint64_t(change.firstRow) + change.rowCount > size() ||
                std::uint64_t(change.firstRow) + change.rowCount > source.size())
            {
                // Offered again at the next replay.
                setModified(before);
                return;
            }
            copyRowsFrom(source, change.firstRow, change.rowCount);
            // Recorded here as well, so that a third column that follows this one sees the rows
            // change.
            recordChange(TableChange::RowsChanged, change.firstRow, change.rowCount);
        }
    }
    // The mark is set last, once every change has been applied.
    setModified(Time::SystemTime());
}

// Compression ----------------------------------------------------------------------------------------------------

namespace
{
/// Holds a column's short guard of its kept copy: only a pointer is read or swapped under it.
class CompressedGuard
{
  public:
    explicit CompressedGuard(std::atomic<bool>& flag) : m_flag(flag)
    {
        // Spins until the flag was clear before the exchange. Acquire here pairs with release in
        // the destructor, so a thread that enters sees the pointer the previous holder left
        // behind.
        while (m_flag.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~CompressedGuard() { m_flag.store(false, std::memory_order_release); }
    // A copied guard would clear the flag a second time, perhaps while another thread holds it.
    CompressedGuard(CompressedGuard const&) = delete;
    CompressedGuard& operator=(CompressedGuard const&) = delete;

  private:
    std::atomic<bool>& m_flag;
};
} // namespace

std::shared_ptr<TableColumn::CompressedRows const> TableColumn::compressedRows() const
{
    // Only the shared pointer is copied under the guard. The caller's share keeps the block and
    // its payload alive even when compressIfNeeded puts a newer copy in place meanwhile.
    CompressedGuard const guard(m_compressed_guard);
    return m_compressed;
}

void TableColumn::compressIfNeeded(BinaryCompressionObject& copy)
{
    // A string-mode payload refers into the string table of the file being written, so it is made anew for
    // each file; adding a text the table already holds only looks it up.
    std::shared_ptr<CompressedRows const> const kept = compressedRows();
    // The revision is compared and not the time, because recordChange raises it with every change,
    // whereas setModified can move the time while the rows stay the same.
    if (kept && !IsStringMode(copy.mode) && kept->mode == copy.mode && kept->revision == m_revision)
        return;
    auto made = std::make_shared<CompressedRows>();
    if (isText())
    {
        // Texts are compressed as two blocks: the characters joined without separators, and the
        // length of each text. The rows "ab", "" and "cde" give the lengths 2, 0, 3 and the
        // characters "abcde", and the lengths are what lets a reader cut them apart again.
        Buffer<std::uint32_t> lengths;
        lengths.setCapacity(m_rows);
        std::uint64_t total = 0;
        for (String const& text : m_texts)
        {
            lengths.add(text.size());
            total += text.size();
        }
        // The sum is kept in 64 bits so that it can be checked before the cast to a 32-bit
        // capacity below.
        if (total > 0xFFFFFFFEull)
            ThrowTableError("The texts of a table column are too long to be compressed");
        String characters;
        characters.setCapacity(static_cast<unsigned int>(total));
        for (String const& text : m_texts)
            characters.append(text);
        BinaryCompressionObject const lengthBlock =
            CompressBlock(copy, lengths.data(), lengths.size(), sizeof(std::uint32_t), made->length_payload);
        made->block = CompressBlock(copy, characters.c_str(), characters.size(), 1, made->payload);
        // The lengths hang off the character block as its chained block. Their payload lies in the
        // same CompressedRows object, so both blocks live and go together.
        made->block.chained_block = DynamicPointer<BinaryCompressionObject>(new BinaryCompressionObject(lengthBlock));
    }
    else
        made->block = CompressBlock(copy, m_bytes.data(), m_rows, m_type.size, made->payload);
    // The time, the revision and the mode describe the rows just compressed; the last two are what
    // the test at the top compares next time.
    made->rows = m_modified;
    made->revision = m_revision;
    made->mode = copy.mode;
    std::shared_ptr<CompressedRows const> previous = std::move(made);
    {
        CompressedGuard const guard(m_compressed_guard);
        m_compressed.swap(previous);
    }
    // The copy replaced goes when its last writer lets go of it, outside the guard.
}

// Returns the block by value, but its data pointer leads into the kept copy's payload. That
// payload lasts until compressIfNeeded replaces the copy, or longer for whoever holds the result
// of compressedRows.
BinaryCompressionObject TableColumn::compressedBlock(Time& rows) const
{
    std::shared_ptr<CompressedRows const> const kept = compressedRows();
    if (!kept)
    {
        // Nothing was compressed yet: the caller gets a default time and an empty block.
        rows = Time();
        return BinaryCompressionObject();
    }
    rows = kept->rows;
    return kept->block;
}
} // namespace KALTO
