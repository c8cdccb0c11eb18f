/*
 * Links a ribbon button to a gridlines dialog that is built when a click first needs it. Targets
 * may come before or after that moment: they are stored here, passed on at once to a living
 * dialog, and given to a new one as soon as it is made.
 */
#include "KALTO/SceneTree/GridButton.h"

#include "Base/Text/Translator.h"
#include "KALTO/Editors/GridlinesDialog.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO
{
GridButton::GridButton(Button* button) : m_button(button) {}

GridButton::~GridButton()
{
    // The dialog is a top-level window of this object's making.
    delete m_dialog.data();
    m_targets.clear();
}

void GridButton::setTargets(Buffer<DynamicPointer<QTDesignObject>> const& targets)
{
    m_targets = targets;
    if (m_dialog)
        m_dialog->setTargets(m_targets);
}

void GridButton::setup()
{
    if (m_button != nullptr)
        m_button->setup(_t("Gridlines"), "grid", [this](Button* origin) { clicked(origin); });
}

void GridButton::clicked(Button* origin)
{
    // Also true once the dialog was destroyed elsewhere, since the guarded pointer then reads
    // null.
    if (!m_dialog)
    {
        m_dialog = new GridlinesDialog(nullptr);
        m_dialog->setTargets(m_targets);
    }
    if (m_dialog->isVisible())
    {
        QTTools::HideDialog(m_dialog.data(), PopupInfo());
        return;
    }
    PopupInfo from(static_cast<QWidget*>(origin));
    from.setFlag(PopupInfo::e_first);
    from.setFlag(PopupInfo::e_second);
    QTTools::ShowDialog(m_dialog.data(), PopupInfo(), from);
}
} // namespace KALTO
