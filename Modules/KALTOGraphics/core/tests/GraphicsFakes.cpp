/*
 * Test doubles that let updater and renderer code run without a GPU. The device and the pipeline
 * keep their call counts in atomics, so a test can read them while other threads render. The
 * pipeline also fails, throws or runs a callback on demand, from inside the call that the code
 * under test makes. The buffer holds its contents in host bytes, so sizes, row moves and mappings
 * act on real memory and a bad mapping ends in an exception.
 */
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"

#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace KALTO::GraphicsTesting
{
FakeDevice::FakeDevice() : m_id(UUID::CreateUUID()) {}

void FakeDevice::initialize()
{
    ++initializations;
    ready = true;
}

void RecordingPipeline::updateUniformBuffer(GraphicsUpdateArguments& args)
{
    ++updates;
    if (keepRecreating)
        args.setPipelineRecreationNeeded();
    if (onUpdate)
        onUpdate(args);
}

bool RecordingPipeline::createPipeline(GraphicsUpdateArguments& args)
{
    // Counted before the failure check, so failed attempts are included: with failCreations at 2,
    // the third call succeeds and creations is then 3.
    ++creations;
    if (failCreations > 0)
    {
        --failCreations;
        return false;
    }
    // The render objects are rebuilt with the pipelines.
    args.setModelRecreation(false);
    return true;
}

void RecordingPipeline::render(GraphicsUpdateArguments& args)
{
    ++renders;
    {
        // The lock covers just the push and is released before onRender, which may take locks of
        // its own.
        std::lock_guard lock(mutex);
        drawnTimes.push_back(args.time.time());
    }
    if (onRender)
        onRender(args);
    // Throwing comes last, so a failing frame has already been counted, timed and passed to
    // onRender.
    if (renderThrows == 1)
        throw DeviceLostException(TranslatedString("device lost"));
    if (renderThrows == 2)
        throw GraphicsException(TranslatedString("render failed"));
}

FakeWindow::FakeWindow()
{
    setSize(Vector<2, std::uint32_t>(640u, 480u));
}

// HostBuffer -----------------------------------------------------------------------------------------------------

void HostBuffer::setSize(std::uint32_t rows)
{
    // Exactly the rows asked for: a mapping past the last row reads outside the allocation.
    Buffer<std::uint8_t, std::uint64_t> sized;
    std::uint64_t const bytes = std::uint64_t(rows) * type().size;
    sized.setSize(bytes);
    if (bytes > 0)
        std::memset(sized.data(), 0, bytes);
    // The smaller of both sizes is kept: going from 2 to 3 rows of 4 bytes copies 8 bytes and
    // leaves the last 4 zero.
    if (m_memory.size() > 0 && bytes > 0)
        std::memcpy(sized.data(), m_memory.data(), std::min<std::uint64_t>(m_memory.size(), bytes));
    m_memory.swap(sized);
    m_size = rows;
    m_capacity = rows;
}

void HostBuffer::insertRows(std::uint32_t at, std::uint32_t count)
{
    if (at > m_size)
        at = m_size;
    std::uint64_t const rowSize = type().size;
    Buffer<std::uint8_t, std::uint64_t> grown;
    std::uint64_t const bytes = std::uint64_t(m_size + count) * rowSize;
    grown.setSize(bytes);
    if (bytes > 0)
        std::memset(grown.data(), 0, bytes);
    if (m_size > 0 && rowSize > 0)
    {
        std::memcpy(grown.data(), m_memory.data(), at * rowSize);
        // Rows from at onwards move up behind a zeroed gap. With 3 rows of 4 bytes, at 1 and count
        // 2, bytes 4 to 11 land at 12 to 19.
        std::memcpy(grown.data() + (std::uint64_t(at) + count) * rowSize, m_memory.data() + at * rowSize,
                    (std::uint64_t(m_size) - at) * rowSize);
    }
    m_memory.swap(grown);
    m_size += count;
    m_capacity = m_size;
}

void HostBuffer::releaseDeviceBuffer()
{
    m_memory.clear();
    m_size = 0;
    m_capacity = 0;
}

void HostBuffer::copyFrom(TableColumn const& source, bool copyType)
{
    if (copyType)
        setType(source.type());
    // Comes after setType, because the byte count is computed from the current type's row size.
    setSize(source.size());
    if (source.size() > 0)
        copyRows(source, 0, source.size());
    setModified(Time::SystemTime());
}

void HostBuffer::moveToHostMemory(bool keepContents)
{
    ++moves;
    if (!keepContents && m_memory.size() > 0)
        std::memset(m_memory.data(), 0, m_memory.size());
}

void HostBuffer::moveToDeviceMemory(bool keepContents)
{
    ++moves;
    if (!keepContents && m_memory.size() > 0)
        std::memset(m_memory.data(), 0, m_memory.size());
}

void* HostBuffer::mapMemory(std::uint64_t offset, std::uint64_t size)
{
    if (m_mapped)
        throw std::logic_error("mapping while mapped");
    // A mapping may end exactly at the last byte: of 16 bytes, offset 12 with size 4 passes and
    // size 5 throws.
    if (offset + size > m_memory.size())
        throw std::out_of_range("mapping outside the allocation");
    ++mappings;
    lastMapOffset = offset;
    lastMapSize = size;
    m_mapped = true;
    return m_memory.data() + offset;
}

void HostBuffer::unmapMemory()
{
    m_mapped = false;
}

void HostBuffer::copyRows(TableColumn const& source, std::uint32_t first, std::uint32_t count)
{
    // The same row range is used on both sides, so both columns must already hold first + count
    // rows. Differing types copy nothing.
    std::uint64_t const rowSize = type().size;
    auto const* bytes = static_cast<std::uint8_t const*>(source.rawData());
    if (bytes && count > 0 && source.type() == type())
        std::memcpy(m_memory.data() + first * rowSize, bytes + first * rowSize, count * rowSize);
}
} // namespace KALTO::GraphicsTesting
