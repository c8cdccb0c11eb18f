#pragma once
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/TableChange.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace KALTO
{
class File;
class RGBColor;
class TranslatedString;
class UUID;
template <typename T, unsigned int R, unsigned int C> class Matrix;

/// One typed column of a table: a label, a cell type (`TypeInfo`) and its rows. A text column
/// (`ColumnTypes::Text`) holds one `String` per row; any other column holds `type().size` bytes per row, the
/// component c of row r at byte r × size + c × componentSize.
///
/// Typed access converts between the value and the stored type. Integers narrow by keeping the low bits and
/// are read by the stored signedness (colour and bool cells are unsigned bytes); floating values become
/// integers by truncation toward zero through a signed 32-bit value (signed 64-bit for an unsigned 32-bit
/// cell), saturating at the range's ends, NaN giving 0; to bool means not zero (NaN is true); to text is
/// the `StringStream` text of the stored type and text is read back by `StringStream<T>::fromString` of the
/// stored type. A text that does not read as the stored type, a component outside the row, or a value the
/// cell cannot hold changes nothing and answers false. Reading past the last row answers false and leaves the
/// value; writing past it grows the column. Whole values: a `UUID` cell is 16 bytes, a colour cell r, g, b, a,
/// a time cell its 64-bit count, `File` and `TranslatedString` their text forms.
///
/// Every change is stamped with `Time::SystemTime()` (the modified time: one clock reading per write) and
/// recorded as a `TableChange`, so that a copy can replay it. `compressIfNeeded` keeps a compressed copy of the rows
/// for the project writer; a copy once made never changes and is replaced as a whole, so different threads may
/// compress and write the same column. Everything else is used by one thread at a time (the owner's lock).
///
/// Typed accessors, `size`, `resize` and the row insertions are virtual: a graphics buffer keeps its rows in
/// device memory and converts with the same rules (`ReadComponent`, `WriteComponent`).
class TableColumn
{
  public:
    TableColumn(String label, TypeInfo type);
    /// Label, type, rows, modified time and change list; not the compressed payload.
    TableColumn(TableColumn const& other);
    TableColumn& operator=(TableColumn const&) = delete;
    virtual ~TableColumn();

    [[nodiscard]] String const& label() const { return m_label; }
    [[nodiscard]] TypeInfo const& type() const { return m_type; }

    // Rows -------------------------------------------------------------------------------------------------

    [[nodiscard]] virtual std::uint32_t size() const;
    /// New rows are zero (empty texts). Recorded as a whole-column change.
    virtual void resize(std::uint32_t rows);
    virtual void insertRow(std::uint32_t at);
    /// Inserts count zero rows before row `at` (at the end when `at` is past it). Recorded as inserted rows.
    virtual void insertRows(std::uint32_t at, std::uint32_t count);
    /// Appends one zero row and returns its index.
    virtual std::uint32_t addRow();
    /// The row bytes, or for a text column the first of its `String`s; null while there are none.
    [[nodiscard]] virtual void* rawData();
    [[nodiscard]] virtual void const* rawData() const;

    // Writing one cell (component 0 without a component) ---------------------------------------------------

    virtual bool set(std::uint32_t row, std::uint32_t component, String const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, double const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, float const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::int64_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::int32_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::int16_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::int8_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::uint64_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::uint32_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::uint16_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, std::uint8_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, bool const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, Time const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, File const& value);
    virtual bool set(std::uint32_t row, std::uint32_t component, TranslatedString const& value);
    /// A text column takes the text; a colour column reads "r,g,b,a"; an identifier column a `UUID` text.
    virtual bool set(std::uint32_t row, String const& value);
    virtual bool set(std::uint32_t row, double const& value);
    virtual bool set(std::uint32_t row, float const& value);
    virtual bool set(std::uint32_t row, std::int64_t const& value);
    virtual bool set(std::uint32_t row, std::int32_t const& value);
    virtual bool set(std::uint32_t row, std::int16_t const& value);
    virtual bool set(std::uint32_t row, std::int8_t const& value);
    virtual bool set(std::uint32_t row, std::uint64_t const& value);
    virtual bool set(std::uint32_t row, std::uint32_t const& value);
    virtual bool set(std::uint32_t row, std::uint16_t const& value);
    virtual bool set(std::uint32_t row, std::uint8_t const& value);
    virtual bool set(std::uint32_t row, bool const& value);
    virtual bool set(std::uint32_t row, Time const& value);
    virtual bool set(std::uint32_t row, File const& value);
    virtual bool set(std::uint32_t row, TranslatedString const& value);
    /// Identifier columns (16-byte cells) and text columns.
    virtual bool set(std::uint32_t row, UUID const& value);
    /// Colour columns and text columns.
    virtual bool set(std::uint32_t row, RGBColor const& value);
    /// Number columns of at least sixteen components, each entry converted.
    virtual bool set(std::uint32_t row, Matrix<float, 4, 4> const& value);
    virtual bool set(std::uint32_t row, Matrix<double, 4, 4> const& value);
    /// A literal would otherwise be taken as a bool.
    bool set(std::uint32_t row, char const* value) = delete;
    bool set(std::uint32_t row, std::uint32_t component, char const* value) = delete;

    // Reading one cell -------------------------------------------------------------------------------------

    virtual bool get(std::uint32_t row, std::uint32_t component, String& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, double& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, float& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::int64_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::int32_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::int16_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::int8_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::uint64_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::uint32_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::uint16_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, std::uint8_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, bool& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, Time& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, File& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t component, TranslatedString& out) const;
    /// A text column gives the text; a colour column "r,g,b,a"; an identifier column the `UUID` text.
    virtual bool get(std::uint32_t row, String& out) const;
    virtual bool get(std::uint32_t row, double& out) const;
    virtual bool get(std::uint32_t row, float& out) const;
    virtual bool get(std::uint32_t row, std::int64_t& out) const;
    virtual bool get(std::uint32_t row, std::int32_t& out) const;
    virtual bool get(std::uint32_t row, std::int16_t& out) const;
    virtual bool get(std::uint32_t row, std::int8_t& out) const;
    virtual bool get(std::uint32_t row, std::uint64_t& out) const;
    virtual bool get(std::uint32_t row, std::uint32_t& out) const;
    virtual bool get(std::uint32_t row, std::uint16_t& out) const;
    virtual bool get(std::uint32_t row, std::uint8_t& out) const;
    virtual bool get(std::uint32_t row, bool& out) const;
    virtual bool get(std::uint32_t row, Time& out) const;
    virtual bool get(std::uint32_t row, File& out) const;
    virtual bool get(std::uint32_t row, TranslatedString& out) const;
    virtual bool get(std::uint32_t row, UUID& out) const;
    virtual bool get(std::uint32_t row, RGBColor& out) const;
    virtual bool get(std::uint32_t row, Matrix<float, 4, 4>& out) const;
    virtual bool get(std::uint32_t row, Matrix<double, 4, 4>& out) const;

    // Changes ----------------------------------------------------------------------------------------------

    /// The time of the last change; 0 for a column never changed.
    [[nodiscard]] Time modifiedTime() const { return m_modified; }
    /// The recorded changes made after `since`, in the order to replay them.
    [[nodiscard]] Buffer<TableChange> changesSince(Time const& since) const;
    /// Forgets the recorded changes; the modified time stays.
    void clearUpdates();
    /// Records a change of the whole column now.
    void updateAll();
    /// Records rows first … first + count − 1 as changed now (clamped to the column; nothing for none), for
    /// callers that wrote them through rawData().
    void updateRows(std::uint32_t first, std::uint32_t count);
    /// Brings this column level with `source` by replaying the source's changes made after this column's
    /// modified time: a whole-column change copies the whole column, inserted rows are inserted, changed rows
    /// are copied from the source as it is now. A changed range past this column's end stops the replay and
    /// keeps the modified time, so the same changes are offered again. Each replayed change is recorded here
    /// too, so a further copy can follow this one.
    virtual void updateFrom(TableColumn const& source);

    // Compression for the project writer -------------------------------------------------------------------

    /// A compressed copy of the rows, never changed once made; its block points into its own storage.
    struct CompressedRows
    {
        BinaryCompressionObject block;
        /// The modified time of the rows it holds.
        Time rows;
        std::uint64_t revision = 0;
        CompressionMode mode = CompressionMode::NO_COMPRESSION;
        Buffer<std::uint8_t, std::uint64_t> payload;
        Buffer<std::uint8_t, std::uint64_t> length_payload;
    };

    /// Compresses the rows in the mode of `copy` (a copy of the writer's compression object) into a payload
    /// the column keeps, unless the kept payload already holds the current rows in that mode. Text columns
    /// are compressed as a block of text lengths followed by a block of their characters; the string modes
    /// go through the copy's string table and are therefore rebuilt on every call. Throws the "Compression
    /// Error" of `Compressor::CompressData`; the kept payload is unchanged then.
    void compressIfNeeded(BinaryCompressionObject& copy);
    /// The kept payload as a block for `BinaryFile::writeCompression` (an empty block before the first
    /// compression); `rows` receives the modified time of the rows it holds (the invalid time when there is
    /// none), so that a writer can tell a stale payload. The block points into the column's kept copy: while
    /// another thread may compress the column, take `compressedRows` instead and hold it until it is written.
    [[nodiscard]] BinaryCompressionObject compressedBlock(Time& rows) const;
    /// The kept copy (null before the first compression); it stays valid however often the column is
    /// compressed again meanwhile.
    [[nodiscard]] std::shared_ptr<CompressedRows const> compressedRows() const;

    // Filling by a binary reader ---------------------------------------------------------------------------

    /// Lets `fill` size and fill the row bytes of a number column in place (a block read of a project file,
    /// whose content may arrive only at the reader's uncompressAll), then takes size ÷ type().size rows and
    /// records a whole-column change. The bytes must stay untouched until their content has arrived. Throws
    /// the "Table Error" exception, leaving the column empty, for a text column, a type without a size, or a
    /// filled size that is not a whole number of rows below 2³²; exceptions of `fill` leave it empty too.
    template <class Fill> void fillRows(Fill&& fill) { fillRowsWith(fill, nullptr); }
    /// The same, the change stamped with `stamp` rather than a clock reading: a reader that makes many
    /// columns at once stamps them all with the time it began.
    template <class Fill> void fillRows(Fill&& fill, Time const& stamp) { fillRowsWith(fill, &stamp); }
    /// Makes the column's rows of the `count` texts, moved from `texts`, stamped with `stamp`. Recorded as
    /// resizing to `count` rows and then setting each row would record them. Throws the "Table Error"
    /// exception, changing nothing, for a column that is no text column.
    void fillTexts(String* texts, std::uint32_t count, Time const& stamp);

  protected:
    /// Converts the component at `bytes` of the stored type into the value. False, with the value unchanged,
    /// for a component size other than 1, 2, 4 or 8 (4 or 8 when floating).
    static bool ReadComponent(void const* bytes, TypeInfo const& type, String& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, double& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, float& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::int64_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::int32_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::int16_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::int8_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::uint64_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::uint32_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::uint16_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, std::uint8_t& out);
    static bool ReadComponent(void const* bytes, TypeInfo const& type, bool& out);
    /// Converts the value into the stored type at `bytes` (componentSize bytes); false, writing nothing,
    /// where ReadComponent answers false or when a text does not read as the stored type.
    static bool WriteComponent(void* bytes, TypeInfo const& type, String const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, double const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, float const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::int64_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::int32_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::int16_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::int8_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::uint64_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::uint32_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::uint16_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, std::uint8_t const& value);
    static bool WriteComponent(void* bytes, TypeInfo const& type, bool const& value);

    /// Stamps the modified time and records the change. The list is kept so that replaying it in order onto
    /// a copy (making room for inserted rows, copying changed rows from the column as it is now) gives the
    /// column: changed rows follow every insertion, in their current places; changed rows next to the last
    /// change extend it; a whole-column change replaces the list.
    void recordChange(TableChange::Kind kind, std::uint32_t first, std::uint32_t count);
    /// The same stamped with the given time.
    void recordChange(TableChange::Kind kind, std::uint32_t first, std::uint32_t count, Time const& now);

    /// Sets the modified time without recording a change (a copy brought level with its source).
    void setModified(Time const& time);
    /// Adds a change as it stands (a replayed one) after those recorded.
    void addRecordedChange(TableChange const& change);

    String m_label;
    TypeInfo m_type;

  private:
    /// Puts the lone whole-column change that is kept apart (at the modified time, of all rows) into the
    /// list, before anything else is recorded or the time or rows change.
    void keepWholeChangeInList();

    Time m_modified{0};
    Buffer<TableChange> m_changes;

    using ByteBuffer = Buffer<std::uint8_t, std::uint64_t>;

    bool isText() const;
    template <class Fill> void fillRowsWith(Fill& fill, Time const* stamp)
    {
        beginFill();
        try
        {
            fill(m_bytes);
        }
        catch (...)
        {
            abandonFill(stamp);
            throw;
        }
        endFill(stamp);
    }
    /// The parts of fillRows around the caller's fill.
    void beginFill();
    void abandonFill(Time const* stamp);
    void endFill(Time const* stamp);
    template <class V> bool setValue(std::uint32_t row, std::uint32_t component, V const& value);
    template <class V> bool getValue(std::uint32_t row, std::uint32_t component, V& out) const;
    template <class T> bool setMatrix(std::uint32_t row, T const* values);
    template <class T> bool getMatrix(std::uint32_t row, T* values) const;
    /// The bytes of a component of an existing row; null for a component outside the row.
    std::uint8_t const* cell(std::uint32_t row, std::uint32_t component) const;
    bool hasComponent(std::uint32_t component) const;
    /// Grows the column to hold the row; false when no row index can be that large.
    bool ensureRow(std::uint32_t row);
    /// Replaces the rows with those of `source` (same row layout), recorded as a whole-column change.
    void copyWholeFrom(TableColumn const& source);
    /// Copies rows first … first + count − 1 of `source` onto the same rows here.
    void copyRowsFrom(TableColumn const& source, std::uint32_t first, std::uint32_t count);
    void storeText(std::uint32_t row, String const& text);
    void storeBytes(std::uint32_t row, std::uint32_t offset, void const* bytes, std::uint32_t count);

    ByteBuffer m_bytes;
    Buffer<String> m_texts;
    /// Counts every change, so a payload is known current even when two changes share a time stamp.
    std::uint64_t m_revision = 0;

    // The kept compressed copy: made apart and swapped in under the short guard, so that a column (most are
    // one-row property cells) carries no lock and no payload fields of its own.
    std::shared_ptr<CompressedRows const> m_compressed;
    // Last, beside the guard: most columns are one-row property cells, and the two share one word.
    std::uint32_t m_rows = 0;
    mutable std::atomic<bool> m_compressed_guard{false};
    /// The changes begin with a whole-column change at the modified time of all rows, not in the list.
    bool m_whole_change = false;
};
} // namespace KALTO
