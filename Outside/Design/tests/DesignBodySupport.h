#pragma once
// Writing and reading design bodies the way a project file holds them, for the tests, the fuzz target and
// the benchmark. A container is the string table, a 32-bit body count, then each body with its trees.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/DesignObjectBase.h"

#include <cstdint>
#include <string>

namespace KALTO::Testing
{
/// Compresses every data column of the roots in the mode (on the OpenMP team when `parallel`).
inline void CompressColumns(BinaryFile& file, Buffer<DesignObjectBase::Pointer> const& roots, CompressionMode mode,
                            bool parallel = true)
{
    Buffer<TableColumn*> columns;
    for (DesignObjectBase::Pointer const& root : roots)
    {
        root->writeMetaDataToColumn();
        root->fetchDataColumns(columns);
    }
    BinaryCompressionObject shared = file.createCompressionObject();
    shared.mode = mode;
    std::int64_t const count = columns.size();
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < count; ++i)
    {
        BinaryCompressionObject copy = shared;
        columns[i]->compressIfNeeded(copy);
    }
}

/// The container bytes of the roots; `scratch` is a path the writer may use.
inline std::string WriteBodies(std::string const& scratch, Buffer<DesignObjectBase::Pointer> const& roots,
                               CompressionMode mode, bool auto_save = false,
                               CompressionMode table_mode = CompressionMode::DEFAULT_COMPRESSION,
                               CompressionMode cells_mode = CompressionMode::NO_COMPRESSION)
{
    BinaryFile file{File(scratch.c_str())};
    file.cachedOpen(false);
    CompressColumns(file, roots, mode);
    file.write<std::uint32_t>(roots.size());
    for (DesignObjectBase::Pointer const& root : roots)
    {
        root->mapToFile(file, cells_mode);
        if (auto_save)
            file.write<std::uint32_t>(0);
        else
            root->mapTreeToFile(file, mode);
    }
    std::uint64_t const end = file.position();
    file.writeStringData(table_mode);
    auto const& bytes = file.cachedData();
    std::string container(reinterpret_cast<char const*>(bytes.data()) + end, bytes.size() - end);
    container.append(reinterpret_cast<char const*>(bytes.data()), end);
    file.close();
    return container;
}

/// Reads the bodies of a container at its position (string table first unless `table` is false), then
/// decompresses their blocks. A failure drops the deferred blocks before the roots read go.
inline Buffer<DesignObjectBase::Pointer> ReadBodies(BinaryFile& file, bool table = true)
{
    if (table)
        file.readStringData(true);
    std::uint32_t const count = file.read<std::uint32_t>();
    Buffer<DesignObjectBase::Pointer> roots;
    try
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            roots.add(DesignObjectBase::Adopt(new DesignObjectBase(file, 1719338180, nullptr)));
            roots.last()->mapTreesFromFile(file, 1719338180);
        }
    }
    catch (...)
    {
        file.discardDeferred(0);
        throw;
    }
    file.uncompressAll();
    return roots;
}
} // namespace KALTO::Testing
