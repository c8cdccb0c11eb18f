#include "Modules/KALTOBuildTools/ui/BuildActionProgramLogic.h"

#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/ui/BuildActionItemsWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QAction>
#include <QMenu>
#include <cstring>

namespace KALTO
{
namespace
{
TranslatedString ProgramLogicLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

QAction* AddProgramLogicEntry(QMenu* menu, char const* text, char const* icon)
{
    return menu->addAction(QTIconManager::GetIconResourceBlocking(String(icon), QIcon::Normal),
                           StringStream<QString>::fromString(ProgramLogicLabel(text).translation()));
}

/// The time stamp of property 45; the unset time (all bits set) when the model has none.
Time ProgramLogicTimeStamp(Model const& model)
{
    Time stamp;
    model.getProperty(40u + static_cast<unsigned>(ModelProperty::TIME_STAMP), stamp);
    return stamp;
}
} // namespace

BuildActionProgramLogic::BuildActionProgramLogic() : CustomModelLogic(BuildActionDefinition::TypeName())
{
    setSorter(&BuildActionProgramLogic::Compare);
}

bool BuildActionProgramLogic::Compare(Model const& a, Model const& b)
{
    Model const parent = a.getParent();
    if (parent.isValid() && parent.record() == b.getParent().record())
    {
        // Positions in the whole child list order live siblings as their child indexes do, without a copy
        // of the list per comparison.
        DesignObjectBase const& children = *parent.record();
        return children.childPosition(a.record().get()) > children.childPosition(b.record().get());
    }
    Time const a_stamp = ProgramLogicTimeStamp(a);
    Time const b_stamp = ProgramLogicTimeStamp(b);
    if (a_stamp != b_stamp)
        return a_stamp > b_stamp;
    // Equal stamps (mostly two never stamped) still need an answer one way only, or the tree's sort has no
    // consistent order: models held by one record keep their place in it, as siblings do; others go by id.
    if (a.record() == b.record() || !a.record() || !b.record())
        return false;
    DesignObjectBase::Pointer const holder = a.record()->parent();
    if (holder && holder == b.record()->parent())
        return holder->childPosition(a.record().get()) > holder->childPosition(b.record().get());
    UUID const a_id = a.uuid();
    UUID const b_id = b.uuid();
    return std::memcmp(a_id.bytes, b_id.bytes, sizeof(a_id.bytes)) > 0;
}

void BuildActionProgramLogic::buildMenuForModel(Model const& model, QTModelManager*, QMenu* menu, Buffer<UUID> const&,
                                                SelectionInfo const&)
{
    if (menu == nullptr)
        return;
    // One set of entries per menu, acting on every selected model: an entry per model would leave all but
    // the last one dead, since only the remembered entries are recognised.
    auto in_menu = [menu](QPointer<QAction> const& action) { return !action.isNull() && action->parent() == menu; };
    if (!in_menu(m_run_action))
        m_run_action = AddProgramLogicEntry(menu, "Run", "play");
    if (model.getParent().isValid() && !in_menu(m_before_action))
    {
        m_before_action = AddProgramLogicEntry(menu, "Create Action Before", "plus");
        m_after_action = AddProgramLogicEntry(menu, "Create Action After", "plus");
    }
}

void BuildActionProgramLogic::actionTriggeredForModel(Model const& model, QTModelManager* manager, QAction* action,
                                                      Buffer<UUID> const&, SelectionInfo const&, PopupInfo popup)
{
    if (action == nullptr)
        return;
    // The clicked models, not the row last shown: a right-click on one workflow must not run another.
    if (action == m_run_action)
        Run(model, manager);
    else if (action == m_before_action)
        InsertBeside(model, manager, false, popup);
    else if (action == m_after_action)
        InsertBeside(model, manager, true, popup);
}

void BuildActionProgramLogic::setupDialog(DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& object)
{
    if (dialog == nullptr)
        return;
    dialog->addTabDialog(new BuildActionWidget(object, nullptr), 0xFFFFFFFFu);
    dialog->addTabDialog(new BuildActionItemsWidget(object, nullptr), 0xFFFFFFFFu);
}

void BuildActionProgramLogic::setupReadModel(Model&) {}

void BuildActionProgramLogic::setTreeWidgetsForSelection(Model const& model, Buffer<QWidget*>& widgets, SceneTree* tree)
{
    if (m_run_button.isNull())
    {
        auto* const button = new Button(
            ProgramLogicLabel("Run"), String("play"), [this](Button*) { onRunPressed(); }, nullptr);
        button->setButtonState(Button::e_icon_only);
        button->setFlat(true);
        m_run_button = button;
    }
    m_tree = tree;
    m_current_model = model;
    widgets.clear();
    widgets.add(m_run_button.data());
}

Button* BuildActionProgramLogic::runButton() const
{
    return m_run_button.data();
}

void BuildActionProgramLogic::onRunPressed()
{
    if (m_tree.isNull())
        return;
    Run(m_current_model, m_tree->manager());
}

void BuildActionProgramLogic::Run(Model const& model, QTModelManager* manager)
{
    // Nothing to run before a row was shown, or once the project dropped the model.
    if (manager == nullptr || !model.isValid())
        return;
    // The model as the project holds it now: after a project was opened again the row's id belongs to a
    // new record, and a run of the remembered one would colour nothing the user sees.
    Model const live = manager->model(model.uuid());
    if (!live.isValid())
        return;
    BuildActionDefinition(live).executeThreaded(manager->lockPtr(), manager->logManager()->getLog(ConsoleLogName()));
}

void BuildActionProgramLogic::InsertBeside(Model const& model, QTModelManager* manager, bool after,
                                           PopupInfo const& popup)
{
    if (manager == nullptr)
        return;
    UUID id;
    {
        WLock const lock = manager->writeLock();
        Model const parent = model.getParent();
        if (!parent.isValid())
            return;
        std::uint32_t const index = parent.getChildIndex(model);
        if (index == 0xFFFFFFFFu)
            return;
        Model const child = parent.createChild(after ? index + 1 : index);
        BuildActionDefinition const action(child);
        parent.updateModifiedTime(Time::SystemTime());
        manager->addModel(child);
        id = child.uuid();
    }
    manager->ShowProperties(ShowPropertiesSettings(id, DesignDialogStyle::create_cancel, popup));
}
} // namespace KALTO
