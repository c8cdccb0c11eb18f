#include "Outside/Database/Tables/Table.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <utility>

namespace KALTO
{
Table::Table(Table const& other) : m_labels(other.m_labels), m_types(other.m_types)
{
    m_columns.setCapacity(other.m_columns.size());
    for (DynamicPointer<TableColumn> const& column : other.m_columns)
        m_columns.add(column ? DynamicPointer<TableColumn>(new TableColumn(*column)) : DynamicPointer<TableColumn>());
}

Table& Table::operator=(Table const& other)
{
    if (this != &other)
    {
        Table copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::uint32_t Table::addColumn(String label, TypeInfo type)
{
    std::uint32_t const index = m_columns.size();
    m_labels.add(std::move(label));
    m_types.add(type);
    m_columns.add(DynamicPointer<TableColumn>());
    return index;
}

void Table::reserve(std::uint32_t columns)
{
    if (columns <= m_columns.size())
        return;
    m_labels.setCapacity(columns);
    m_types.setCapacity(columns);
    m_columns.setCapacity(columns);
}

TableColumn& Table::get(std::uint32_t column)
{
    if (column >= m_columns.size())
        throw Exception(
            TranslatedString(Translator::DefaultLabel("Table Error"), "Table Error"),
            TranslatedString(Translator::DefaultLabel("The table has no such column"), "The table has no such column"),
            false);
    DynamicPointer<TableColumn>& storage = m_columns[column];
    if (!storage)
        storage.reset(new TableColumn(std::move(m_labels[column]), m_types[column]));
    return *storage;
}

TableColumn const* Table::find(std::uint32_t column) const
{
    if (column >= m_columns.size())
        return nullptr;
    return m_columns[column].get();
}
} // namespace KALTO
