/*
 * Hands the splitting to String::splitString and returns its buffer of pieces.
 */
#include "Base/Text/StringSplitter.h"

namespace KALTO
{
Buffer<String> StringSplitter::split(String const& text, char delimiter)
{
    return text.splitString(delimiter, true);
}
} // namespace KALTO
