#include "Base/Text/String.h"

#include <stdexcept>

namespace KALTO
{
String& String::formatNumberString(bool, unsigned int, unsigned int, unsigned int, char, char)
{
    throw std::logic_error("not implemented");
}
} // namespace KALTO
