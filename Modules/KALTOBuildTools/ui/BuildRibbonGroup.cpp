/*
 * Turns the lists in BuildActionDefinition into ribbon buttons and turns a button press into a new
 * model. Both kinds of button follow the same path: make a Scene, mark it as an action through
 * BuildActionDefinition, add it to the manager under the write lock, then show its properties. The
 * category buttons do this in their own handler and open a dialog without buttons, while the
 * workflow button goes through addNewAction and a create/cancel dialog. Without a manager a press
 * changes nothing.
 */
#include "Modules/KALTOBuildTools/ui/BuildRibbonGroup.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

namespace KALTO
{
namespace
{
TranslatedString RibbonGroupLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}
} // namespace

BuildRibbonGroup::BuildRibbonGroup(QTModelManager* manager, QWidget* parent) : RibbonGroup(parent), m_manager(manager)
{
    setTitle(RibbonGroupLabel("Developer Tools"));
    // Sub-groups are made before the buttons, because each button is placed by looking up the
    // sub-group of its category.
    for (TranslatedString const& category : BuildActionDefinition::ActionCategories())
        addSubGroup(category);
    for (BuildAction const kind : BuildActionDefinition::AvailableActions())
        (*this)[BuildActionDefinition::ActionCategory(kind)].addButton(createButton(kind), 0xFFFFFFFFu, false);
}

BuildRibbonGroup::~BuildRibbonGroup() = default;

Button* BuildRibbonGroup::createButton(BuildAction kind)
{
    return new Button(
        BuildActionDefinition::ActionLabel(kind), BuildActionDefinition::ActionIcon(kind),
        [this, kind](Button* button)
        {
            // Placed at the button, and keeping the style's dock flags: a popup without them is shown by the
            // selection panel instead of the action's own properties.
            PopupInfo placement(button);
            placement.setFlag(PopupInfo::e_first);
            ShowPropertiesSettings settings{UUID(), placement};
            settings.setupForStyle(DesignDialogStyle::no_buttons);
            if (m_manager == nullptr)
                return;
            WLock const lock = m_manager->writeLock();
            Scene const scene(RibbonGroupLabel("Action"));
            BuildActionDefinition const action(scene);
            // The definition works on the scene itself, so the kind set here is already part of
            // the model when it is added.
            action.setAction(kind);
            m_manager->addModel(scene);
            settings.id = scene.uuid();
            m_manager->ShowProperties(settings);
        },
        nullptr);
}

Button* BuildRibbonGroup::workflowButton()
{
    return new Button(
        RibbonGroupLabel("Add Workflow"), BuildActionDefinition::ActionIcon(BuildAction::workflow),
        [this](Button* button) { addNewAction(BuildAction::workflow, RibbonGroupLabel("Workflow"), button); }, nullptr);
}

void BuildRibbonGroup::addNewAction(BuildAction kind, TranslatedString const& name, Button* button) const
{
    if (m_manager == nullptr)
        return;
    // Made outside the locked block, since its id is still needed to show the properties once the
    // lock is released.
    Scene const scene(name);
    {
        WLock const lock = m_manager->writeLock();
        BuildActionDefinition(scene).setAction(kind);
        m_manager->addModel(scene);
    }
    m_manager->ShowProperties(
        ShowPropertiesSettings(scene.uuid(), DesignDialogStyle::create_cancel, PopupInfo(button)));
}
} // namespace KALTO
