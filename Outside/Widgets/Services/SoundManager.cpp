/*
 * Refuses sound and speech requests, logging one line for each kind, and passes sound names to a
 * replaceable observer. The observer is shared between threads under a mutex but called outside
 * it.
 */
#include "Outside/Widgets/Services/SoundManager.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <atomic>
#include <mutex>

namespace KALTO
{
namespace
{
void NoteOnce(std::atomic<bool>& noted, char const* text)
{
    // exchange() answers the old value, so of several threads arriving together just one goes on
    // to log. The flag is set even when there is no log, and the line is then not written later.
    if (noted.exchange(true))
        return;
    if (InfoPipe* const log = QTTools::log())
        log->addMessage(text, 10);
}

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Made on first use, so it is ready even for calls during the static initialization of other
// source files.
std::mutex& ObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(String const&)>& Observer()
{
    static std::function<void(String const&)> observer;
    return observer;
}
} // namespace

// The group label is written here, not copied from WidgetOptions: no order between source files.
ApplicationOption<bool> SoundManager::enable_sound(Label("Widget Options"), Label("Enable Sound"), true);
ApplicationOption<bool> SoundManager::enable_text_to_speech(Label("Widget Options"), Label("Enable Text To Speech"),
                                                            true);

void SoundManager::SetPlayObserver(std::function<void(String const&)> observer)
{
    std::lock_guard<std::mutex> const guard(ObserverMutex());
    Observer() = std::move(observer);
}

bool SoundManager::PlaySound(String const& name)
{
    std::function<void(String const&)> observer;
    {
        // Only the copy is made under the lock: an observer that calls SetPlayObserver() would
        // otherwise lock the same mutex twice.
        std::lock_guard<std::mutex> const guard(ObserverMutex());
        observer = Observer();
    }
    if (observer)
        observer(name);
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
