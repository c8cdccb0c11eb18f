#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <cstdint>

namespace KALTO
{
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
    Table& operator=(Table&& other) noexcept = default;
    ~Table() = default;

    /// Declares a column and returns its index; its storage is made on first use.
    std::uint32_t addColumn(String label, TypeInfo type);
    [[nodiscard]] std::uint32_t columnCount() const { return m_columns.size(); }
    /// Room for that many columns in all, so that declaring them one by one moves nothing.
    void reserve(std::uint32_t columns);

    /// The column of that index, given its storage now when it has none. Throws the "Table Error" exception
    /// for an index that was never declared.
    [[nodiscard]] TableColumn& get(std::uint32_t column);
    [[nodiscard]] TableColumn& operator[](std::uint32_t column) { return get(column); }
    /// The column when it has storage; null for a column never asked for and for an unknown index.
    [[nodiscard]] TableColumn const* find(std::uint32_t column) const;

  private:
    /// The label of a column without storage; its storage takes it over.
    Buffer<String> m_labels;
    Buffer<TypeInfo> m_types;
    /// Null while a column has no storage.
    Buffer<DynamicPointer<TableColumn>> m_columns;
};
} // namespace KALTO
