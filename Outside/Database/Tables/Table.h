#pragma once
#include "Outside/Database/Tables/TableColumn.h"

#include <memory>
#include <vector>

namespace KALTO
{
/// Columns by index (interim form).
class Table
{
  public:
    Table() = default;
    Table(Table const& other)
    {
        for (auto const& c : other.m_columns)
            m_columns.push_back(c ? std::make_unique<TableColumn>(*c) : nullptr);
        m_declared = other.m_declared;
    }
    Table& operator=(Table const& other)
    {
        if (this != &other)
        {
            Table copy(other);
            m_columns.swap(copy.m_columns);
            m_declared.swap(copy.m_declared);
        }
        return *this;
    }
    Table(Table&&) noexcept = default;
    Table& operator=(Table&&) noexcept = default;
    unsigned addColumn(String const& label, TypeInfo type)
    {
        m_columns.push_back(nullptr);
        m_declared.push_back({label, type});
        return static_cast<unsigned>(m_columns.size() - 1);
    }
    TableColumn& get(unsigned column)
    {
        if (!m_columns[column])
            m_columns[column] = std::make_unique<TableColumn>(m_declared[column].first, m_declared[column].second);
        return *m_columns[column];
    }
    TableColumn& operator[](unsigned column) { return get(column); }
    TableColumn const* find(unsigned column) const
    {
        return column < m_columns.size() ? m_columns[column].get() : nullptr;
    }
    unsigned columnCount() const { return static_cast<unsigned>(m_columns.size()); }

  private:
    std::vector<std::unique_ptr<TableColumn>> m_columns;
    std::vector<std::pair<String, TypeInfo>> m_declared;
};
} // namespace KALTO
