#pragma once

#include "Base/Text/String.h"

namespace KALTO
{
/// A text to speak and, optionally, a second text (for example a language or voice hint).
struct TextToSpeechRequest
{
    TextToSpeechRequest() = default;
    TextToSpeechRequest(String text_to_say, String second_text = String())
        : text(std::move(text_to_say)), extra(std::move(second_text))
    {
    }
    String text;
    String extra;
};
} // namespace KALTO
