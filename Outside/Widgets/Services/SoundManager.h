#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Outside/Widgets/Services/TextToSpeechRequest.h"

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

    /// Always false: no sound was played.
    static bool PlaySound(String const& name);
    /// Speaks nothing.
    static void TextToSpeech(TextToSpeechRequest const& request);
};
} // namespace KALTO
