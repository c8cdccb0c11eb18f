#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <cstdint>

namespace KALTO
{
/// One declared column of a Table. The table owns the storage alone (no share count): a table of a few
/// property cells is held by every object of a project.
struct TableSlot
{
    /// The label while the column has no storage; its storage takes it over.
    String label;
    TypeInfo type;
    /// Null while the column has no storage.
    TableColumn* column = nullptr;
};
KALTO_RELOCATABLE(TableSlot);

/// Typed columns addressed by their index. A column may be declared without storage: it gets its storage
/// (an empty `TableColumn` of its label and type) the first time it is asked for with `get` or `[]`, so that
/// a table of many declared properties holds only those ever written. Copies are deep. Used by one thread at
/// a time (the owner's lock).
class Table
{
  public:
    Table() = default;
    Table(Table const& other);
    Table(Table&& other) noexcept = default;
    Table& operator=(Table const& other);
    Table& operator=(Table&& other) noexcept;
    ~Table();

    /// Declares a column and returns its index; its storage is made on first use.
    std::uint32_t addColumn(String label, TypeInfo type);
    [[nodiscard]] std::uint32_t columnCount() const { return m_slots.size(); }
    /// Room for that many columns in all, so that declaring them one by one moves nothing.
    void reserve(std::uint32_t columns);

    /// The column of that index, given its storage now when it has none. Throws the "Table Error" exception
    /// for an index that was never declared.
    [[nodiscard]] TableColumn& get(std::uint32_t column);
    [[nodiscard]] TableColumn& operator[](std::uint32_t column) { return get(column); }
    /// The column when it has storage; null for a column never asked for and for an unknown index.
    [[nodiscard]] TableColumn const* find(std::uint32_t column) const;

  private:
    using Slot = TableSlot;
    void deleteColumns() noexcept;

    Buffer<Slot> m_slots;
};
} // namespace KALTO
