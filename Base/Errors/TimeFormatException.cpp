/*
 * Both constructors share one title and keep the text and format that failed; the first records
 * where reading stopped, the second gives a reason and has no position.
 */
#include "Base/Errors/TimeFormatException.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString timeFormatTitle()
{
    return TranslatedString(Translator::DefaultLabel("Time Format"), "Time Format");
}
} // namespace

TimeFormatException::TimeFormatException(String const& text, String const& format, std::int32_t position)
    : Exception(timeFormatTitle(), false), m_text(text), m_format(format), m_position(position)
{
}

TimeFormatException::TimeFormatException(String const& text, String const& format, TranslatedString message)
    : Exception(timeFormatTitle(), message, false), m_text(text), m_format(format), m_position(-1)
{
}
} // namespace KALTO
