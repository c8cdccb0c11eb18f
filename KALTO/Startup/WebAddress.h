#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// True for a text that begins with "http://" or "https://" (ASCII letters in any case): the only texts
/// that are handed to the desktop as addresses. A local name that merely begins with "http" is not one.
[[nodiscard]] inline bool IsWebAddress(String const& text)
{
    return text.beginsWith(String("http://"), true) || text.beginsWith(String("https://"), true);
}
} // namespace KALTO
