/*
 * Fills the shared head of a report document in its constructor, then lets handlers embed
 * templates through setTemplate. The order of writes in the constructor gives the member order.
 * Unit names come from the default UnitManager, not from the model manager.
 */
#include "KALTO/Reports/ReportJSONMaker.h"

#include "Base/Text/Base64Encoder.h"
#include "Base/Time/Time.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Reports/ReportTemplate.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
namespace
{
String UnitName(ConstPointer<Unit> const& unit)
{
    // A category without a unit gives an empty name, so its member is still written.
    return unit.get() != nullptr ? unit->name : String();
}
} // namespace

ReportJSONMaker::ReportJSONMaker(QTModelManager* manager) : model_manager(manager)
{
    root["version"] = s_version;
    // Created before any template is added, so the document has this member even when no report
    // uses one.
    root.createChildNode("templates", JSONNode::object);
    if (model_manager != nullptr)
    {
        Model const project = model_manager->activeProjectModel();
        if (project.isValid())
        {
            root["project"] = project.getProperty<TranslatedString>(DesignProperty::NAME).translation();
            root["author"] = project.getProperty<TranslatedString>(DesignProperty::AUTHOR).translation();
        }
    }
    root["creation_date"] = Time::SystemTime();
    addProjectUnits();
}

JSONNode& ReportJSONMaker::templateRoot()
{
    if (!root.hasNode("templates"))
        root.createChildNode("templates", JSONNode::object);
    return root["templates"];
}

void ReportJSONMaker::addProjectUnits()
{
    UnitManager const& units = UnitManager::DefaultManager();
    JSONNode& node = root["project_units"];
    node["distance"] = UnitName(units.unit(UnitCategory::DISTANCE));
    node["angle"] = UnitName(units.unit(UnitCategory::ANGLE));
    node["coordinate_space"] = UnitName(units.unit(UnitCategory::COORDINATE));
    node["orientation_space"] = UnitName(units.unit(UnitCategory::ORIENTATION));
    node["surface_area"] = UnitName(units.unit(UnitCategory::SURFACE_AREA));
    node["volume"] = UnitName(units.unit(UnitCategory::VOLUME));
    node["temperature"] = UnitName(units.temperatureUnit());
}

void ReportJSONMaker::setTemplate(ReportTemplate const& report_template, JSONNode& report)
{
    JSONNode& templates = templateRoot();
    // The first template under an id wins: a second one with other data is not embedded, yet its
    // report still points at that id. The test also spares encoding the same file again.
    if (!templates.hasNode(report_template.id))
    {
        templates[report_template.id] =
            report_template.data.isEmpty() ? Base64Encoder::EncodeToBase64(report_template.file) : report_template.data;
    }
    report["template"] = report_template.id;
}
} // namespace KALTO
