#pragma once
#include "Base/Errors/Exception.h"

#include <cstdint>

namespace KALTO
{
/// A text that could not be read as a Time. Title "Time Format"; no stack trace.
class TimeFormatException : public Exception
{
  public:
    /// Reading failed at `position` of the text (counted in the format); no message.
    TimeFormatException(String const& text, String const& format, std::int32_t position);
    /// Reading failed as a whole (position -1), for the reason in `message`.
    TimeFormatException(String const& text, String const& format, TranslatedString message);

    String const& text() const { return m_text; }
    String const& format() const { return m_format; }
    /// -1 when the failure is not tied to a position.
    std::int32_t position() const { return m_position; }

  private:
    String m_text;
    String m_format;
    std::int32_t m_position = -1;
};
} // namespace KALTO
