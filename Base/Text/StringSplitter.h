#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Splits a text at one delimiter, keeping empty pieces: every delimiter separates two pieces.
class StringSplitter
{
  public:
    static Buffer<String> split(String const& text, char delimiter);
};
} // namespace KALTO
