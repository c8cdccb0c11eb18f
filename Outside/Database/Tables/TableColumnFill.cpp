#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Database/Tables/TableColumn.h"

namespace KALTO
{
namespace
{
[[noreturn]] void ThrowFillError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Table Error"), "Table Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}
} // namespace

void TableColumn::fillRows(std::function<void(Buffer<std::uint8_t, std::uint64_t>&)> const& fill)
{
    if (isText() || m_type.size == 0)
        ThrowFillError("Only the rows of a number column can be filled as bytes");
    m_texts.clear();
    m_bytes.clear();
    m_rows = 0;
    try
    {
        fill(m_bytes);
    }
    catch (...)
    {
        m_bytes.clear();
        recordChange(TableChange::WholeColumn, 0, 0);
        throw;
    }
    std::uint64_t const rows = m_bytes.size() / m_type.size;
    if (m_bytes.size() % m_type.size != 0 || rows > 0xFFFFFFFFull)
    {
        m_bytes.clear();
        recordChange(TableChange::WholeColumn, 0, 0);
        ThrowFillError("The filled bytes are not a whole number of rows");
    }
    m_rows = static_cast<std::uint32_t>(rows);
    recordChange(TableChange::WholeColumn, 0, m_rows);
}
} // namespace KALTO
