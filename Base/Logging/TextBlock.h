#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Fonts/Font.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// One formatted piece of a log message: its text and the font it is shown in.
struct TextBlock
{
    String text;
    Font font;
};

KALTO_RELOCATABLE(TextBlock);
} // namespace KALTO
