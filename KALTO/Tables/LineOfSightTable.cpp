/*
 * Sets up the line of sight table in its constructor and recalculates one line when its button is
 * pressed. The button column hands calculate the row's id, not an object, so the line is looked up
 * afresh at each press.
 */
#include "KALTO/Tables/LineOfSightTable.h"

#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/LineOfSight.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

namespace KALTO
{
LineOfSightTable::LineOfSightTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    setWindowTitle(StringStream<QString>::fromString(_t("Line of Sight").translation()));

    ModelTableColumnSpec icon{DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents)};
    // One space keeps the header blank; an empty title would show the parameter's display name.
    icon.title = TranslatedString(String(" "));
    icon.may_edit = false;
    m_model->addColumn(icon);
    m_model->addParentPathColumn(StationOptions::station_label.value.get());
    m_model->addColumn(_t("Calculate"), "visible", [this](UUID id) { calculate(id); });

    Buffer<UUID> ids;
    if (manager != nullptr)
        for (Model const& model : manager->getModelsByType(LineOfSight::TypeName()))
            ids.add(model.uuid());
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
    m_model->setAddedFilter([](Model const& model) { return model.isOfType(LineOfSight::TypeName()); });

    // The owner's name, then the line of sight's own.
    DesignParameter const name(DesignProperty::NAME, DesignParameter::AllComponents);
    // The relation 0 step leads to the parent, so this sort column compares owners' names. Lines
    // of one owner share a target and tie, which leaves them to the second column.
    ModelTableColumnSpec const owner(name, Buffer<ModelTableColumnSpec::RelativePathObject>{{0, String(), {}}});
    m_proxy->sortBy(Buffer<ModelTableColumnSpec>{owner, ModelTableColumnSpec(name)}, Qt::DescendingOrder);
}

void LineOfSightTable::calculate(UUID const& id)
{
    if (m_model_manager == nullptr)
        return;
    LineOfSight const line(m_model_manager->model(id, false));
    // The id may no longer name a line of sight by the time of the press; then nothing is
    // calculated.
    if (!line.isValid())
        return;
    LineOfSightArgs args = line.currentArgs();
    // The current arguments are completed with the manager for lookups and with a log, which may
    // be null.
    args.lookup = m_model_manager;
    LogManager* const logs = m_model_manager->logManager();
    args.log = logs != nullptr ? logs->defaultLog() : nullptr;
    (void)line.createLineOfSite(args);
}
} // namespace KALTO
