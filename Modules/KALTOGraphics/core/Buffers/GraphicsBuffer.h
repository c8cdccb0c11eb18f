#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <cstdint>
#include <type_traits>

namespace KALTO
{
/// What a buffer's device storage is for; the back end chooses the device usage from it.
enum class BufferUsage : std::uint32_t
{
    Vertex = 0,
    Uniform = 1,
    Index = 2,
    Instance = 3,
};

/// A table column whose rows live in device memory: vertex, index, instance and uniform data of a renderer.
/// The typed get and set of an ordinary column work on it: each access maps exactly the bytes of the one
/// value through the device, converts with the column's own rules and unmaps, so a buffer and a column of
/// the same type agree value for value. Access needs host-accessible storage. Reading or writing at or past
/// size(), or a component outside the row, answers false and maps nothing (a buffer never grows by a write).
///
/// updateFrom mirrors a source column by replaying its recorded changes. The device operations (storage,
/// mapping, copies) are the back end's.
///
/// Not thread-safe: used by the thread that owns the session.
class GraphicsBuffer : public TableColumn
{
  public:
    /// An empty buffer (no storage, size and capacity 0, vertex usage, host accessible, owning its device
    /// objects) with the label and no type yet.
    explicit GraphicsBuffer(String const& label);
    /// Copies the column part and the members of this class; device objects are the derived class's.
    GraphicsBuffer(GraphicsBuffer&& other);
    ~GraphicsBuffer() override;

    using TableColumn::get;
    using TableColumn::set;

    // --- Rows --------------------------------------------------------------------------------------------
    /// The rows in use.
    [[nodiscard]] std::uint32_t size() const override;
    /// setSize.
    void resize(std::uint32_t rows) override;
    /// insertRows(at, 1).
    void insertRow(std::uint32_t at) override;
    /// Opens count rows before row at (0 ≤ at ≤ size()); the new rows hold whatever the storage held.
    void insertRows(std::uint32_t at, std::uint32_t count) override = 0;
    /// Null: the rows are not in host memory.
    [[nodiscard]] void* rawData() override;
    [[nodiscard]] void const* rawData() const override;

    // --- Typed access of one value ----------------------------------------------------------------------
    bool set(std::uint32_t row, std::uint32_t component, String const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, double const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, float const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::int64_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::int32_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::int16_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::int8_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::uint64_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::uint32_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::uint16_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, std::uint8_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t component, bool const& value) override;
    /// Component 0.
    bool set(std::uint32_t row, String const& value) override;
    bool set(std::uint32_t row, double const& value) override;
    bool set(std::uint32_t row, float const& value) override;
    bool set(std::uint32_t row, std::int64_t const& value) override;
    bool set(std::uint32_t row, std::int32_t const& value) override;
    bool set(std::uint32_t row, std::int16_t const& value) override;
    bool set(std::uint32_t row, std::int8_t const& value) override;
    bool set(std::uint32_t row, std::uint64_t const& value) override;
    bool set(std::uint32_t row, std::uint32_t const& value) override;
    bool set(std::uint32_t row, std::uint16_t const& value) override;
    bool set(std::uint32_t row, std::uint8_t const& value) override;
    bool set(std::uint32_t row, bool const& value) override;
    /// Identifier and colour cells: their bytes are mapped and copied as they are.
    bool set(std::uint32_t row, UUID const& value) override;
    bool set(std::uint32_t row, RGBColor const& value) override;

    bool get(std::uint32_t row, std::uint32_t component, String& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, double& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, float& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::int64_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::int32_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::int16_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::int8_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::uint64_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::uint32_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::uint16_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, std::uint8_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t component, bool& out) const override;
    bool get(std::uint32_t row, String& out) const override;
    bool get(std::uint32_t row, double& out) const override;
    bool get(std::uint32_t row, float& out) const override;
    bool get(std::uint32_t row, std::int64_t& out) const override;
    bool get(std::uint32_t row, std::int32_t& out) const override;
    bool get(std::uint32_t row, std::int16_t& out) const override;
    bool get(std::uint32_t row, std::int8_t& out) const override;
    bool get(std::uint32_t row, std::uint64_t& out) const override;
    bool get(std::uint32_t row, std::uint32_t& out) const override;
    bool get(std::uint32_t row, std::uint16_t& out) const override;
    bool get(std::uint32_t row, std::uint8_t& out) const override;
    bool get(std::uint32_t row, bool& out) const override;
    bool get(std::uint32_t row, UUID& out) const override;
    bool get(std::uint32_t row, RGBColor& out) const override;

    // --- Mirroring a column ------------------------------------------------------------------------------
    /// Replays the source's changes made after this buffer's modified time: any whole-column change copies
    /// the whole source (copyFrom); else inserted rows are inserted and changed rows copied (copyRows). A
    /// changed range past size() stops the replay and keeps the modified time, so the same changes are
    /// offered again. Each replayed change is recorded here with the current time.
    void updateFrom(TableColumn const& source) override;

    // --- Device operations (the back end's) ------------------------------------------------------------
    /// Sets the row count; may recreate the storage without keeping its contents.
    virtual void setSize(std::uint32_t rows) = 0;
    /// Frees the storage; size and capacity become 0.
    virtual void releaseDeviceBuffer() = 0;
    /// Replaces the whole content with the source's rows, first taking the source's type when copyType;
    /// stamps the modified time.
    virtual void copyFrom(TableColumn const& source, bool copyType) = 0;
    /// Re-creates the storage in host-visible memory, copying the rows when keepContents.
    virtual void moveToHostMemory(bool keepContents) = 0;
    /// Re-creates the storage in device-local memory, copying the rows when keepContents.
    virtual void moveToDeviceMemory(bool keepContents) = 0;
    /// The host address of size bytes from byte offset; every mapping is unmapped before the next.
    [[nodiscard]] virtual void* mapMemory(std::uint64_t offset, std::uint64_t size) = 0;
    virtual void unmapMemory() = 0;
    /// Copies rows first … first + count − 1 of the source onto the same rows here.
    virtual void copyRows(TableColumn const& source, std::uint32_t first, std::uint32_t count) = 0;

    /// Moves the storage to host-visible or device-local memory when there is storage and the flag changes;
    /// stores the flag in every case.
    void setHostAccessible(bool accessible, bool keepContents);
    /// Takes the type; size and capacity are rescaled so that the storage keeps its byte length. Nothing for
    /// the current type.
    void setType(TypeInfo const& type);

    [[nodiscard]] std::uint32_t capacity() const noexcept { return m_capacity; }
    [[nodiscard]] BufferUsage usage() const noexcept { return m_usage; }
    void setUsage(BufferUsage usage) noexcept { m_usage = usage; }
    [[nodiscard]] bool hostAccessible() const noexcept { return m_host_accessible; }
    [[nodiscard]] bool ownsDeviceObjects() const noexcept { return m_owns_device_objects; }
    void setOwnsDeviceObjects(bool owns) noexcept { m_owns_device_objects = owns; }

    // --- Whole arrays of records ------------------------------------------------------------------------
    /// Makes the buffer hold the records: takes their type (releasing the storage first when it differs),
    /// sizes to the record count and writes them with one mapping (setValues). For bytes and one, two or
    /// three floats per record (std::uint8_t, float, Vector<2, float>, Vector<3, float>).
    template <class T> void setData(Buffer<T> const& records);

  protected:
    /// Rows in use.
    std::uint32_t m_size = 0;
    /// Rows the storage holds; 0: no storage.
    std::uint32_t m_capacity = 0;
    BufferUsage m_usage = BufferUsage::Vertex;
    bool m_host_accessible = true;
    /// The back end destroys its device objects only while set.
    bool m_owns_device_objects = true;

  private:
    template <class V> bool writeValue(std::uint32_t row, std::uint32_t component, V const& value);
    template <class V> bool readValue(std::uint32_t row, std::uint32_t component, V& out) const;
    bool writeBytes(std::uint32_t row, void const* bytes, std::uint32_t count);
    bool readBytes(std::uint32_t row, void* bytes, std::uint32_t count) const;
};
// --- setData --------------------------------------------------------------------------------------------------

/// The element type a record type gives a buffer, and the values one record holds.
template <class T> struct GraphicsRecordLayout;
template <> struct GraphicsRecordLayout<std::uint8_t>
{
    using Value = std::uint8_t;
    static constexpr std::uint16_t values = 1;
};
template <> struct GraphicsRecordLayout<float>
{
    using Value = float;
    static constexpr std::uint16_t values = 1;
};
template <unsigned int N> struct GraphicsRecordLayout<Vector<N, float>>
{
    static_assert(N == 2 || N == 3, "records of two or three floats");
    static_assert(sizeof(Vector<N, float>) == N * sizeof(float), "records are packed floats");
    using Value = float;
    static constexpr std::uint16_t values = N;
};

template <class T> void GraphicsBuffer::setData(Buffer<T> const& records)
{
    using Layout = GraphicsRecordLayout<T>;
    TypeInfo wanted;
    wanted.size = static_cast<std::uint32_t>(sizeof(T));
    wanted.componentSize = static_cast<std::uint16_t>(sizeof(typename Layout::Value));
    wanted.componentCount = Layout::values > 1 ? Layout::values : 0;
    wanted.isNumber = true;
    wanted.isUnsigned = std::is_unsigned_v<typename Layout::Value>;
    wanted.isFloat = std::is_floating_point_v<typename Layout::Value>;
    if (!(type() == wanted))
    {
        releaseDeviceBuffer();
        setType(wanted);
    }
    setSize(records.size());
    if (records.isEmpty())
        return;
    setValues(*this, reinterpret_cast<typename Layout::Value const*>(records.data()),
              records.size() * std::uint32_t(Layout::values));
}
} // namespace KALTO
