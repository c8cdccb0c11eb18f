#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// Walks the characters of a UTF-8 String. The String must outlive the iterator and must not
/// change while it is walked.
class UTF8Iterator
{
  public:
    explicit UTF8Iterator(String const& text) noexcept : m_text(text) {}

    /// The next character as one UTF-16 unit (see String::UTF8toUTF16), or 0 at the end.
    char16_t nextChar() noexcept;
    /// Byte position of the next character.
    unsigned int position() const noexcept { return m_position; }

  private:
    String const& m_text;
    unsigned int m_position = 0;
};
} // namespace KALTO
