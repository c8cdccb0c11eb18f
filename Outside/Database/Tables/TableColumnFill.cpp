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

void TableColumn::beginFill()
{
    if (isText() || m_type.size == 0)
        ThrowFillError("Only the rows of a number column can be filled as bytes");
    m_texts.clear();
    m_bytes.clear();
    m_rows = 0;
}

void TableColumn::abandonFill(Time const* stamp)
{
    m_bytes.clear();
    recordChange(TableChange::WholeColumn, 0, 0, stamp ? *stamp : Time::SystemTime());
}

void TableColumn::endFill(Time const* stamp)
{
    std::uint64_t const rows = m_bytes.size() / m_type.size;
    if (m_bytes.size() % m_type.size != 0 || rows > 0xFFFFFFFFull)
    {
        abandonFill(stamp);
        ThrowFillError("The filled bytes are not a whole number of rows");
    }
    m_rows = static_cast<std::uint32_t>(rows);
    recordChange(TableChange::WholeColumn, 0, m_rows, stamp ? *stamp : Time::SystemTime());
}

void TableColumn::fillTexts(String* texts, std::uint32_t count, Time const& stamp)
{
    if (!isText())
        ThrowFillError("Only a text column can be filled with texts");
    Buffer<String> rows;
    rows.setCapacity(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rows.add(std::move(texts[i]));
    m_texts.swap(rows);
    m_rows = count;
    // Room for both changes at once: a column just made would otherwise grow its list twice.
    if (count > 0 && m_changes.capacity() < 2)
        m_changes.setCapacity(2);
    recordChange(TableChange::WholeColumn, 0, count, stamp);
    if (count > 0)
    {
        // The whole column stands as well for the row changes setting each text would add; one change
        // covering them all is what those would have merged into.
        recordChange(TableChange::RowsChanged, 0, count, stamp);
        m_revision += count - 1;
    }
}
} // namespace KALTO
