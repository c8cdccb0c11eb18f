/*
 * Decodes UTF-8 text one character per call, returning 0 past the end.
 */
#include "Base/Text/UTF8Iterator.h"

namespace KALTO
{
char16_t UTF8Iterator::nextChar() noexcept
{
    if (m_position >= m_text.size())
        return 0;
    return String::UTF8toUTF16(m_text.c_str(), m_position);
}
} // namespace KALTO
