/*
 * Runs the Qt application with two additions: the interface orientation stays matched to the
 * primary screen, and exceptions from event handlers become error dialogs. The constructor sets
 * the orientation once, then screen signals keep it current.
 */
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include "Base/Errors/Exception.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QScreen>

namespace KALTO
{
KALTOApplication::KALTOApplication(int& argc, char** argv, bool fallback_platform)
    : QApplication(argc, argv), m_fallback_platform(fallback_platform)
{
    // Jobs posted before the application existed now go to its event loop, ahead of later ones.
    QTTools::postToThread([] {});
    // The interface orientation follows the primary screen's shape.
    auto const follow = []()
    {
        // Equal sides count as horizontal; without a primary screen the value stays as it was.
        if (QScreen const* const screen = primaryScreen())
            QTTools::is_horizontal.set(screen->geometry().width() >= screen->geometry().height());
    };
    follow();
    if (QScreen* const screen = primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, follow);
    connect(this, &QGuiApplication::primaryScreenChanged, this,
            [this, follow](QScreen* screen)
            {
                follow();
                // Each new primary screen needs its own connection. Those to earlier screens stay,
                // but follow measures the current primary screen whichever one signals.
                if (screen != nullptr)
                    connect(screen, &QScreen::geometryChanged, this, follow);
            });
}

KALTOApplication::~KALTOApplication() = default;

bool KALTOApplication::notify(QObject* receiver, QEvent* event)
{
    try
    {
        return QApplication::notify(receiver, event);
    }
    catch (Exception const& e)
    {
        QTErrorDialog::CreateErrorDialog(e, QTTools::log());
    }
    catch (std::exception const& e)
    {
        QTErrorDialog::CreateErrorDialog(Exception(e), QTTools::log());
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}
} // namespace KALTO
