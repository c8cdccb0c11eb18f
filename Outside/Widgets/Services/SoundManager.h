#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Outside/Widgets/Services/TextToSpeechRequest.h"

#include <functional>

namespace KALTO
{
/// Sounds and speech (static members only). This platform has neither: every sound is refused and
/// nothing is spoken. The first refusal of each kind leaves one line in QTTools::log(). Any thread.
class SoundManager
{
  public:
    SoundManager() = delete;

    /// The user's switches for sounds and for speech (group "Widget Options"); both on by default.
    static ApplicationOption<bool> enable_sound;
    static ApplicationOption<bool> enable_text_to_speech;

    /// Always false: no sound was played. The observer, if any, is told the name first.
    static bool PlaySound(String const& name);
    /// Told the name of every sound asked for, on the asking thread; empty: none. Replaces the previous one.
    static void SetPlayObserver(std::function<void(String const&)> observer);
    /// Speaks nothing.
    static void TextToSpeech(TextToSpeechRequest const& request);
};
} // namespace KALTO
