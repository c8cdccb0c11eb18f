/*
 * Defines the vibration switch, on by default, and the buzz length of 0.05 seconds, while a
 * request itself does nothing.
 */
#include "Outside/Widgets/Services/QTVibrationManager.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
ApplicationOption<bool>
    QTVibrationManager::global_vibrate(TranslatedString(Translator::DefaultLabel("Widget Options"), "Widget Options"),
                                       TranslatedString(Translator::DefaultLabel("Vibrate"), "Vibrate"), true);
Resource<TimeSpan> QTVibrationManager::default_buzz_length(TimeSpan(0.05));

QTVibrationManager& QTVibrationManager::DefaultInstance()
{
    // Never deleted, so destructors running at process exit can still use it.
    static QTVibrationManager* const manager = new QTVibrationManager();
    return *manager;
}

void QTVibrationManager::requestVibrate(TimeSpan const&) {}
} // namespace KALTO
