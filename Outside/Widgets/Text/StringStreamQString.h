#pragma once

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <QString>

namespace KALTO
{
/// Text form of a QString: UTF-8 both ways. Bytes that are no valid UTF-8 become U+FFFD; a zero byte is
/// kept as a character, so no text is cut short.
template <> class StringStream<QString>
{
  public:
    static void toString(QString const& value, String& text);
    static void fromString(String const& text, QString& value);
    /// The QString of a text, as a value.
    [[nodiscard]] static QString fromString(String const& text);
};
} // namespace KALTO
