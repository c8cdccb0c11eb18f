/*
 * Carries out the part of a device-backed column that needs no knowledge of the back end: bounds
 * checks, byte offsets, type changes and the replay of a source's changes. Storage, mapping and
 * copying go through virtual functions. A typed access runs from a public set or get into
 * writeValue or readValue, which find the component from m_type and m_size, map its bytes and
 * unmap them before returning; identifiers and colours take writeBytes and readBytes instead.
 * updateFrom uses this buffer's modified time as the mark of how far the source has been taken
 * over.
 */
#include "Modules/KALTOGraphics/core/Buffers/GraphicsBuffer.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Text/UUID.h"

#include <cstring>
#include <limits>
#include <utility>

namespace KALTO
{
namespace
{
// One component fills 16 bytes, as many as the UUID overloads copy. A row may be longer; the
// identifier then sits at its start.
bool GraphicsBufferIsIdentifier(TypeInfo const& type)
{
    return type.componentSize == 16 && type.size >= 16;
}

// The size test leaves room for r, g, b and a, so the colour overloads can pass a count of 4
// without running past the row.
bool GraphicsBufferIsColor(TypeInfo const& type)
{
    return type.isColor && type.componentSize == 1 && type.size >= 4;
}

// Flags that give the bytes another meaning rule a type out, so a colour or boolean row is not
// taken for an identifier even when it has 16 bytes or more.
bool GraphicsBufferIsByteVector(TypeInfo const& type)
{
    return type.componentSize == 1 && !type.isFloat && !type.isBool && !type.isColor && type.size >= 16;
}

// Turns a row count into the count of new rows that fit in the same bytes, rounding down so that
// no partial row is counted: 10 rows of 12 bytes are 120 bytes, hence 7 rows of 16. newRowSize
// must not be 0; setType handles that case before calling.
std::uint32_t GraphicsBufferRescale(std::uint32_t count, std::uint32_t oldRowSize, std::uint32_t newRowSize)
{
    // Count times row size can pass 32 bits, so the product is taken in 64. The quotient can pass
    // them too when rows get shorter: 2^31 rows of 16 bytes would be 2^33 rows of 4, and the
    // result is held at the 32-bit maximum.
    std::uint64_t const rows = std::uint64_t(count) * oldRowSize / newRowSize;
    return rows > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(rows);
}
} // namespace

GraphicsBuffer::GraphicsBuffer(String const& label) : TableColumn(label, TypeInfo{}) {}

GraphicsBuffer::GraphicsBuffer(GraphicsBuffer&& other)
    : TableColumn(other), m_size(other.m_size), m_capacity(other.m_capacity), m_usage(other.m_usage),
      m_host_accessible(other.m_host_accessible), m_owns_device_objects(other.m_owns_device_objects)
{
}

GraphicsBuffer::~GraphicsBuffer() = default;

// Rows -----------------------------------------------------------------------------------------------------------

std::uint32_t GraphicsBuffer::size() const
{
    return m_size;
}

void GraphicsBuffer::resize(std::uint32_t rows)
{
    setSize(rows);
}

void GraphicsBuffer::insertRow(std::uint32_t at)
{
    insertRows(at, 1);
}

void* GraphicsBuffer::rawData()
{
    return nullptr;
}

void const* GraphicsBuffer::rawData() const
{
    return nullptr;
}

// Typed access ---------------------------------------------------------------------------------------------------

// The value is converted before anything is mapped, and exactly its bytes are mapped: the last component of
// the last row ends the allocation.
template <class V> bool GraphicsBuffer::writeValue(std::uint32_t row, std::uint32_t component, V const& value)
{
    TypeInfo const& type = m_type;
    std::uint64_t const componentSize = type.componentSize;
    // The row is tested against m_size, so spare capacity cannot be reached. The component is
    // tested by where it ends: in a 12-byte row of three floats, component 2 ends at 12 and
    // passes, component 3 would end at 16 and is refused. Components wider than 8 bytes would not
    // fit the local array below.
    if (row >= m_size || componentSize == 0 || componentSize > 8 ||
        (std::uint64_t(component) + 1) * componentSize > type.size)
        return false;
    std::uint8_t bytes[8];
    if (!WriteComponent(bytes, type, value))
        return false;
    // For that 12-byte row, row 2 and component 1 give offset 2 * 12 + 1 * 4 = 28, and 4 bytes are
    // mapped.
    void* mapped = mapMemory(std::uint64_t(row) * type.size + component * componentSize, componentSize);
    if (!mapped)
        return false;
    std::memcpy(mapped, bytes, componentSize);
    unmapMemory();
    return true;
}

template <class V> bool GraphicsBuffer::readValue(std::uint32_t row, std::uint32_t component, V& out) const
{
    TypeInfo const& type = m_type;
    std::uint64_t const componentSize = type.componentSize;
    if (row >= m_size || componentSize == 0 || componentSize > 8 ||
        (std::uint64_t(component) + 1) * componentSize > type.size)
        return false;
    // Mapping is a device operation even for a read.
    auto* self = const_cast<GraphicsBuffer*>(this);
    void const* mapped = self->mapMemory(std::uint64_t(row) * type.size + component * componentSize, componentSize);
    if (!mapped)
        return false;
    std::uint8_t bytes[8];
    // Copying into a local array lets the mapping end before the conversion runs, and memcpy asks
    // no alignment of the mapped address.
    std::memcpy(bytes, mapped, componentSize);
    self->unmapMemory();
    return ReadComponent(bytes, type, out);
}

// Raw counterpart of writeValue for cells stored as they are: it starts at the row's first byte
// and converts nothing. A count below the row size leaves the rest of the row unchanged.
bool GraphicsBuffer::writeBytes(std::uint32_t row, void const* bytes, std::uint32_t count)
{
    if (row >= m_size || count > m_type.size)
        return false;
    void* mapped = mapMemory(std::uint64_t(row) * m_type.size, count);
    if (!mapped)
        return false;
    std::memcpy(mapped, bytes, count);
    unmapMemory();
    return true;
}

// The caller's array must have room for count bytes; it is left untouched when the answer is
// false.
bool GraphicsBuffer::readBytes(std::uint32_t row, void* bytes, std::uint32_t count) const
{
    if (row >= m_size || count > m_type.size)
        return false;
    auto* self = const_cast<GraphicsBuffer*>(this);
    void const* mapped = self->mapMemory(std::uint64_t(row) * m_type.size, count);
    if (!mapped)
        return false;
    std::memcpy(bytes, mapped, count);
    self->unmapMemory();
    return true;
}

// Virtual functions cannot be templates, so each value type needs its own pair of overrides; the
// macro writes them out and leaves the work to the two shared templates.
#define KALTO_GRAPHICS_BUFFER_VALUE(V)                                                                                 \
    bool GraphicsBuffer::set(std::uint32_t row, std::uint32_t component, V const& value)                               \
    {                                                                                                                  \
        return writeValue(row, component, value);                                                                      \
    }                                                                                                                  \
    bool GraphicsBuffer::get(std::uint32_t row, std::uint32_t component, V& out) const                                 \
    {                                                                                                                  \
        return readValue(row, component, out);                                                                         \
    }
// String belongs to this list but not to the row list further down, because the text of a whole
// row is handled by the base column.
KALTO_GRAPHICS_BUFFER_VALUE(String)
KALTO_GRAPHICS_BUFFER_VALUE(double)
KALTO_GRAPHICS_BUFFER_VALUE(float)
KALTO_GRAPHICS_BUFFER_VALUE(std::int64_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::int32_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::int16_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::int8_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::uint64_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::uint32_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::uint16_t)
KALTO_GRAPHICS_BUFFER_VALUE(std::uint8_t)
KALTO_GRAPHICS_BUFFER_VALUE(bool)
#undef KALTO_GRAPHICS_BUFFER_VALUE

#define KALTO_GRAPHICS_BUFFER_ROW_VALUE(V)                                                                             \
    bool GraphicsBuffer::set(std::uint32_t row, V const& value)                                                        \
    {                                                                                                                  \
        return writeValue(row, 0u, value);                                                                             \
    }                                                                                                                  \
    bool GraphicsBuffer::get(std::uint32_t row, V& out) const                                                          \
    {                                                                                                                  \
        return readValue(row, 0u, out);                                                                                \
    }
KALTO_GRAPHICS_BUFFER_ROW_VALUE(double)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(float)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::int64_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::int32_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::int16_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::int8_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::uint64_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::uint32_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::uint16_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(std::uint8_t)
KALTO_GRAPHICS_BUFFER_ROW_VALUE(bool)
#undef KALTO_GRAPHICS_BUFFER_ROW_VALUE

// Text of a whole row: colour and identifier cells are parsed by the column and come back through the
// byte overloads below; any other type is component 0.
bool GraphicsBuffer::set(std::uint32_t row, String const& value)
{
    return TableColumn::set(row, value);
}

bool GraphicsBuffer::get(std::uint32_t row, String& out) const
{
    return TableColumn::get(row, out);
}

bool GraphicsBuffer::set(std::uint32_t row, UUID const& value)
{
    // A 16-byte component is beyond the 8-byte limit of writeValue, so the identifier goes over as
    // one raw block.
    if (GraphicsBufferIsIdentifier(m_type))
        return writeBytes(row, value.bytes, 16);
    // Byte by byte through the component operations.
    if (GraphicsBufferIsByteVector(m_type))
        return TableColumn::set(row, value);
    return false;
}

bool GraphicsBuffer::get(std::uint32_t row, UUID& out) const
{
    if (GraphicsBufferIsIdentifier(m_type))
        return readBytes(row, out.bytes, 16);
    if (GraphicsBufferIsByteVector(m_type))
        return TableColumn::get(row, out);
    return false;
}

bool GraphicsBuffer::set(std::uint32_t row, RGBColor const& value)
{
    if (!GraphicsBufferIsColor(m_type))
        return false;
    // The array fixes the stored order as r, g, b, a whatever the layout of RGBColor; the matching
    // get relies on the same order.
    std::uint8_t const bytes[4] = {value.r, value.g, value.b, value.a};
    return writeBytes(row, bytes, 4);
}

bool GraphicsBuffer::get(std::uint32_t row, RGBColor& out) const
{
    // Reading into a local array first keeps out unchanged when the type or the row is refused.
    std::uint8_t bytes[4];
    if (!GraphicsBufferIsColor(m_type) || !readBytes(row, bytes, 4))
        return false;
    out.r = bytes[0];
    out.g = bytes[1];
    out.b = bytes[2];
    out.a = bytes[3];
    return true;
}

// Storage ----------------------------------------------------------------------------------------------------

void GraphicsBuffer::setHostAccessible(bool accessible, bool keepContents)
{
    // The move comes before the flag is stored, so on entry the back end still finds the old
    // placement in m_host_accessible.
    if (m_capacity != 0 && accessible != m_host_accessible)
    {
        if (accessible)
            moveToHostMemory(keepContents);
        else
            moveToDeviceMemory(keepContents);
    }
    m_host_accessible = accessible;
}

void GraphicsBuffer::setType(TypeInfo const& type)
{
    if (type == m_type)
        return;
    // Must be taken before m_type is replaced, as both counts are rescaled from the old row size.
    std::uint32_t const oldRowSize = m_type.size;
    if (type.size == 0)
        m_size = 0; // No rows of no bytes; the storage stays as it is.
    else
    {
        // With 6 of 10 rows in use, going from 12 to 16 bytes gives 72 / 16 = 4 of 120 / 16 = 7.
        // No device operation is involved: the stored bytes are read under the new type, not
        // converted.
        m_size = GraphicsBufferRescale(m_size, oldRowSize, type.size);
        m_capacity = GraphicsBufferRescale(m_capacity, oldRowSize, type.size);
    }
    m_type = type;
}

// Mirroring ------------------------------------------------------------------------------------------------------

void GraphicsBuffer::updateFrom(TableColumn const& source)
{
    // Equal times count as up to date.
    if (&source == this || modifiedTime() >= source.modifiedTime())
        return;
    Buffer<TableChange> const changes = source.changesSince(modifiedTime());
    if (changes.isEmpty())
    {
        // The source is newer but lists nothing to replay, so only the time moves forward.
        setModified(Time::SystemTime());
        return;
    }
    // The whole list is searched before anything is replayed, since copying the full source makes
    // the single row changes redundant. Passing false keeps this buffer's own type, and copyFrom
    // stamps the modified time itself.
    for (TableChange const& change : changes)
        if (change.kind == TableChange::WholeColumn)
        {
            copyFrom(source, false);
            return;
        }
    // The order matters: an insertion shifts the rows after it, and later changes may address rows
    // that it opened.
    for (TableChange const& change : changes)
    {
        if (change.kind == TableChange::RowsInserted)
            insertRows(change.firstRow, change.rowCount);
        else if (change.kind == TableChange::RowsChanged)
        {
            // An empty range is dropped before the bounds test and is not recorded. For the others
            // the end is computed in 64 bits so that it cannot wrap: with 10 rows, 8 + 2 passes
            // and 8 + 3 does not.
            if (change.rowCount == 0)
                continue;
            // Offered again at the next replay.
            if (std::uint64_t(change.firstRow) + change.rowCount > m_size)
                return;
            copyRows(source, change.firstRow, change.rowCount);
        }
        // The copy gets a new time because the change happens to this buffer now; whoever asks
        // this buffer for its changes compares against its times, not the source's.
        TableChange replayed = change;
        replayed.time = Time::SystemTime();
        addRecordedChange(replayed);
    }
    setModified(Time::SystemTime());
}
} // namespace KALTO
