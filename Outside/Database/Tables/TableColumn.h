#pragma once
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <type_traits>
#include "Base/Text/TypeInfo.h"

#include <any>
#include <cstdint>
#include <vector>

namespace KALTO
{
/// One typed column of a table (interim form: cells held as values of the type first written).
class TableColumn
{
  public:
    TableColumn(String label, TypeInfo type) : m_label(std::move(label)), m_type(type) {}
    virtual ~TableColumn() = default;
    String const& label() const { return m_label; }
    TypeInfo type() const { return m_type; }
    std::uint64_t size() const { return m_cells.size(); }
    template <class T>
    void set(std::uint64_t row, T const& value)
    {
        if (row >= m_cells.size())
            m_cells.resize(row + 1);
        m_cells[row] = value;
    }
    template <class T>
    bool get(std::uint64_t row, T& out) const
    {
        if (row >= m_cells.size())
            return false;
        if (T const* v = std::any_cast<T>(&m_cells[row]))
        {
            out = *v;
            return true;
        }
        if constexpr (std::is_same_v<T, String>)
        {
            if (TranslatedString const* v = std::any_cast<TranslatedString>(&m_cells[row]))
            {
                out = v->translation();
                return true;
            }
        }
        return false;
    }

  private:
    String m_label;
    TypeInfo m_type;
    std::vector<std::any> m_cells;
};
} // namespace KALTO
