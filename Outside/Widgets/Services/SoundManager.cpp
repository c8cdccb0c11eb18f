#include "Outside/Widgets/Services/SoundManager.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <atomic>

namespace KALTO
{
namespace
{
void NoteOnce(std::atomic<bool>& noted, char const* text)
{
    if (noted.exchange(true))
        return;
    if (InfoPipe* const log = QTTools::log())
        log->addMessage(text, 10);
}

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// The group label is written here, not copied from WidgetOptions: no order between source files.
ApplicationOption<bool> SoundManager::enable_sound(Label("Widget Options"), Label("Enable Sound"), true);
ApplicationOption<bool> SoundManager::enable_text_to_speech(Label("Widget Options"), Label("Enable Text To Speech"),
                                                            true);

bool SoundManager::PlaySound(String const&)
{
    static std::atomic<bool> noted{false};
    NoteOnce(noted, "Sounds are not available on this system");
    return false;
}

void SoundManager::TextToSpeech(TextToSpeechRequest const&)
{
    static std::atomic<bool> noted{false};
    NoteOnce(noted, "Speech is not available on this system");
}
} // namespace KALTO
