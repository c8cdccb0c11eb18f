#include "Outside/Widgets/Services/SoundManager.h"

#include "Base/Logging/InfoPipe.h"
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
} // namespace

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
