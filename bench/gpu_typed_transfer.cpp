// Typed bulk transfer into graphics buffers: setValues of 10 M values into host memory and into a mapping of a
// GPU buffer on Mesa's CPU driver, against memcpy of the same source bytes into the same memory; element-wise
// typed set against one setValues; replaying 1 % changed rows of a 1 M-row device-local buffer against copying
// the whole column.
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/KALTOGraphics/core/Buffers/GraphicsBuffer.h"
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// As floats these values take 40 MB, as 16-bit integers 20 MB and as bytes 10 MB.
constexpr std::uint32_t TransferCount = 10'000'000;

// Device memory stood in for by host memory.
class BenchHostBuffer : public GraphicsBuffer
{
  public:
    BenchHostBuffer() : GraphicsBuffer(String("Bench")) {}
    // The byte size comes from the element type, so setType() has to be called before setSize().
    // 10,000,000 rows of a 4-byte type reserve 40,000,000 bytes.
    void setSize(std::uint32_t rows) override
    {
        m_memory.resize(std::size_t(rows) * type().size);
        m_size = m_capacity = rows;
    }
    // This and the other empty overrides only complete the interface. The transfers measured on
    // this class need no more than a type, a size and a mapping.
    void insertRows(std::uint32_t, std::uint32_t) override {}
    void releaseDeviceBuffer() override
    {
        m_memory.clear();
        m_size = m_capacity = 0;
    }
    void copyFrom(TableColumn const&, bool) override {}
    void moveToHostMemory(bool) override {}
    void moveToDeviceMemory(bool) override {}
    // Hands out a pointer straight into the vector, so mapping costs next to nothing. The pointer
    // holds only until the next setSize() or releaseDeviceBuffer(), which may move or drop the
    // storage.
    void* mapMemory(std::uint64_t offset, std::uint64_t) override { return m_memory.data() + offset; }
    void unmapMemory() override {}
    void copyRows(TableColumn const&, std::uint32_t, std::uint32_t) override {}

  private:
    std::vector<std::uint8_t> m_memory;
};

// Created on first use and shared by the GPU cases of this file. The host cases never call it. The
// driver variables are set before the instance because the loader reads them while the instance is
// made.
DynamicPointer<VulkanDevice> const& BenchDevice()
{
    static DynamicPointer<VulkanDevice> const device = []
    {
        String const manifest = FindSoftwareDriverManifest();
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
        DynamicPointer<VulkanInstance> instance(new VulkanInstance());
        DynamicPointer<VulkanDevice> made(new VulkanDevice(instance));
        made->initialize();
        return made;
    }();
    return device;
}

// Values run from 0 to 199 with a quarter added, so they fit every target type used here, bytes
// included. Index 6 gives 222 % 200 = 22, hence 22.25 as a float. For integer types S(1) / S(4) is
// 0 and the value stays 22. The product stays below 2^32 for the counts used here.
template <class S> std::vector<S> TransferSource(std::uint32_t count)
{
    std::vector<S> values(count);
    for (std::uint32_t i = 0; i < count; ++i)
        values[i] = static_cast<S>((i * 37u) % 200u) + S(1) / S(4);
    return values;
}

// Type, size and source values are prepared before timing. The rate counts source bytes, so a
// conversion from float to 16 bits is credited with 4 bytes per value although it writes 2.
template <class S> void RunSetValues(benchmark::State& state, GraphicsBuffer& buffer, TypeInfo const& element)
{
    buffer.setType(element);
    buffer.setSize(TransferCount);
    std::vector<S> const values = TransferSource<S>(TransferCount);
    for (auto _ : state)
    {
        setValues(buffer, values.data(), TransferCount);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * TransferCount * sizeof(S));
}

// Copies the smaller of the source and target sizes, so neither side is overrun. Float to 16 bits
// copies 20 MB of the 40 MB source, and bytes to float copies the whole 10 MB source into a
// quarter of the target. The rate counts these copied bytes, which can be fewer than RunSetValues
// counts for the same case. Mapping and unmapping are part of the measured time.
template <class S> void RunMemcpy(benchmark::State& state, GraphicsBuffer& buffer, TypeInfo const& element)
{
    buffer.setType(element);
    buffer.setSize(TransferCount);
    std::vector<S> const values = TransferSource<S>(TransferCount);
    // The same source bytes into the same memory, as far as it holds them.
    std::size_t const bytes =
        std::min<std::size_t>(std::size_t(TransferCount) * sizeof(S), std::size_t(TransferCount) * element.size);
    for (auto _ : state)
    {
        void* target = buffer.mapMemory(0, bytes);
        std::memcpy(target, values.data(), bytes);
        buffer.unmapMemory();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

template <class S> void BM_HostSetValues(benchmark::State& state, TypeInfo element)
{
    BenchHostBuffer buffer;
    RunSetValues<S>(state, buffer, element);
}
template <class S> void BM_HostMemcpy(benchmark::State& state, TypeInfo element)
{
    BenchHostBuffer buffer;
    RunMemcpy<S>(state, buffer, element);
}
// Differs from the host variant only in the buffer, so the gap between the two shows the cost of
// the GPU buffer's memory and mapping.
template <class S> void BM_GpuSetValues(benchmark::State& state, TypeInfo element)
{
    VulkanBuffer buffer(String("Bench"), BenchDevice());
    RunSetValues<S>(state, buffer, element);
}
template <class S> void BM_GpuMemcpy(benchmark::State& state, TypeInfo element)
{
    VulkanBuffer buffer(String("Bench"), BenchDevice());
    RunMemcpy<S>(state, buffer, element);
}

// Registers four benchmarks under one suffix, such as HostSetValues/float_to_float. They run long
// after this function has returned, so the lambdas capture the element type by value.
template <class S> void RegisterTransferCase(char const* name, TypeInfo element)
{
    std::string const suffix = std::string("/") + name;
    benchmark::RegisterBenchmark(("HostSetValues" + suffix).c_str(),
                                 [element](benchmark::State& state) { BM_HostSetValues<S>(state, element); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("HostMemcpy" + suffix).c_str(),
                                 [element](benchmark::State& state) { BM_HostMemcpy<S>(state, element); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("GpuSetValues" + suffix).c_str(),
                                 [element](benchmark::State& state) { BM_GpuSetValues<S>(state, element); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("GpuMemcpy" + suffix).c_str(),
                                 [element](benchmark::State& state) { BM_GpuMemcpy<S>(state, element); })
        ->Unit(benchmark::kMillisecond);
}

// The dummy result lets a variable's initialiser call this function.
int RegisterTransferCases()
{
    RegisterTransferCase<float>("float_to_float", ColumnTypes::Float);
    RegisterTransferCase<float>("float_to_uint16", ColumnTypes::UInt16);
    RegisterTransferCase<float>("float_to_uint32", ColumnTypes::UInt32);
    RegisterTransferCase<std::uint8_t>("uint8_to_float", ColumnTypes::Float);
    return 0;
}
// Initialising this constant registers the cases before main() starts, so they are known when the
// library begins to run benchmarks.
int const g_transferCasesRegistered = RegisterTransferCases();

constexpr std::uint32_t ElementCount = 100'000;

// Makes 100,000 separate calls per iteration on the same type and size that BM_BulkSet fills with
// one call, so the ratio of the two times is the cost of going element by element.
void BM_ElementWiseSet(benchmark::State& state)
{
    VulkanBuffer buffer(String("Bench"), BenchDevice());
    buffer.setType(ColumnTypes::Float);
    buffer.setSize(ElementCount);
    for (auto _ : state)
        for (std::uint32_t i = 0; i < ElementCount; ++i)
            buffer.set(i, float(i));
}
BENCHMARK(BM_ElementWiseSet)->Unit(benchmark::kMillisecond);

void BM_BulkSet(benchmark::State& state)
{
    VulkanBuffer buffer(String("Bench"), BenchDevice());
    buffer.setType(ColumnTypes::Float);
    buffer.setSize(ElementCount);
    std::vector<float> const values = TransferSource<float>(ElementCount);
    for (auto _ : state)
        setValues(buffer, values.data(), ElementCount);
}
BENCHMARK(BM_BulkSet)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t ColumnRows = 1'000'000;

// Filled on the first call and then shared by both column benchmarks. The size check skips the
// filling later on, so values changed by BM_ReplayOnePercent remain in place.
TableColumn& ReplayColumn()
{
    static TableColumn column(String("Heights"), ColumnTypes::Float);
    if (column.size() != ColumnRows)
    {
        column.resize(ColumnRows);
        for (std::uint32_t i = 0; i < ColumnRows; ++i)
            column.set(i, float(i));
    }
    return column;
}

void BM_ReplayOnePercent(benchmark::State& state)
{
    TableColumn& column = ReplayColumn();
    VulkanBuffer buffer(String("Heights"), BenchDevice());
    // The buffer starts as a full copy of the column, so updateFrom() has only the later changes
    // to carry over. Host access is switched off after the copy, which makes this the device-local
    // case.
    buffer.copyFrom(column, true);
    buffer.setHostAccessible(false, true);
    for (auto _ : state)
    {
        // The clock stands still while the column is edited, so only updateFrom() is measured. The
        // ranges start 10,000 rows apart: rows 0 to 99, then 10,000 to 10,099, up to 990,000 to
        // 990,099. That is 10,000 changed rows spread over the column, not one block.
        state.PauseTiming();
        // 1 % of the rows, in 100 ranges of 100 rows.
        for (std::uint32_t range = 0; range < 100; ++range)
            for (std::uint32_t row = range * 10'000; row < range * 10'000 + 100; ++row)
                column.set(row, float(row) + 0.5f);
        state.ResumeTiming();
        buffer.updateFrom(column);
    }
}
BENCHMARK(BM_ReplayOnePercent)->Unit(benchmark::kMillisecond);

// The counterpart to the replay: the same column and buffer setup, but each iteration transfers
// all 1,000,000 floats, 4 MB, whatever has changed.
void BM_CopyWholeColumn(benchmark::State& state)
{
    TableColumn& column = ReplayColumn();
    VulkanBuffer buffer(String("Heights"), BenchDevice());
    buffer.copyFrom(column, true);
    buffer.setHostAccessible(false, true);
    for (auto _ : state)
        buffer.copyFrom(column, false);
}
BENCHMARK(BM_CopyWholeColumn)->Unit(benchmark::kMillisecond);
} // namespace
