#include "Outside/Widgets/Buttons/UpdateButton.h"

#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Services/UpdateChecker.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QMessageBox>

namespace KALTO
{
UpdateButton::UpdateButton(QWidget* parent) : Button(parent) {}

void UpdateButton::onClicked()
{
    Button::onClicked();
    std::function<void()> update = m_checker != nullptr ? m_checker->availableUpdate() : std::function<void()>();
    if (update && m_callback)
    {
        m_callback(std::move(update));
        return;
    }
    QTTools::ShowMessageBox(TranslatedString("update_title", "Update"),
                            TranslatedString("no_update_available", "No update is available"), QMessageBox::Ok, {},
                            PopupInfo(this));
}
} // namespace KALTO
