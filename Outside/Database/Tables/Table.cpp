/*
 * Keeps a list of declared columns and makes the storage of one only when get asks for it; find
 * looks without making any. Each slot owns its column through a raw pointer, so the destructor, a
 * failed copy and move assignment all go through deleteColumns. Copy assignment builds a full copy
 * and hands it to move assignment.
 */
#include "Outside/Database/Tables/Table.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <utility>

namespace KALTO
{
Table::Table(Table const& other)
{
    // With the room made up front, add need not grow the buffer while a new column is held by
    // nothing else.
    m_slots.setCapacity(other.m_slots.size());
    try
    {
        for (Slot const& slot : other.m_slots)
            m_slots.add(
                Slot{String::Refer(slot.label), slot.type, slot.column ? new TableColumn(*slot.column) : nullptr});
    }
    catch (...)
    {
        // No destructor runs for a constructor that throws, so the columns copied so far are
        // deleted here.
        deleteColumns();
        throw;
    }
}

Table::~Table()
{
    deleteColumns();
}

void Table::deleteColumns() noexcept
{
    for (Slot& slot : m_slots)
    {
        delete slot.column;
        slot.column = nullptr;
    }
}

Table& Table::operator=(Table const& other)
{
    if (this != &other)
    {
        // The copy is complete before anything here is dropped, so an exception leaves this table
        // as it was.
        Table copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Table& Table::operator=(Table&& other) noexcept
{
    if (this != &other)
    {
        deleteColumns();
        m_slots.clear();
        m_slots.swap(other.m_slots);
    }
    return *this;
}

std::uint32_t Table::addColumn(String label, TypeInfo type)
{
    std::uint32_t const index = m_slots.size();
    m_slots.add(Slot{std::move(label), type, nullptr});
    return index;
}

void Table::reserve(std::uint32_t columns)
{
    if (columns <= m_slots.size())
        return;
    m_slots.setCapacity(columns);
}

TableColumn& Table::get(std::uint32_t column)
{
    if (column >= m_slots.size())
        throw Exception(
            TranslatedString(Translator::DefaultLabel("Table Error"), "Table Error"),
            TranslatedString(Translator::DefaultLabel("The table has no such column"), "The table has no such column"),
            false);
    Slot& slot = m_slots[column];
    if (!slot.column)
        slot.column = new TableColumn(std::move(slot.label), slot.type);
    return *slot.column;
}

TableColumn const* Table::find(std::uint32_t column) const
{
    if (column >= m_slots.size())
        return nullptr;
    return m_slots[column].column;
}
} // namespace KALTO
