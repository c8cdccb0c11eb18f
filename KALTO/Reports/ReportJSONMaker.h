#pragma once

#include "Base/Settings/JSONNode.h"

namespace KALTO
{
class QTModelManager;
struct ReportTemplate;

/// The report document while it is built: "version", "templates", the active project's "project" and
/// "author" (only when there is a valid active project), "creation_date" and "project_units", in this order;
/// the handlers then add one member per report. Each template is embedded once, however many reports use it.
struct ReportJSONMaker
{
    /// The manager whose active project the document describes; handlers look the reported objects up in it.
    QTModelManager* model_manager = nullptr;
    JSONNode root;

    explicit ReportJSONMaker(QTModelManager* manager);

    /// The "templates" member of the root, created as an object when missing.
    JSONNode& templateRoot();
    /// Writes "project_units": the name of the current unit of each of the seven categories reports use.
    void addProjectUnits();
    /// Embeds the template under its id unless one of that id is already there (whatever its data), then
    /// points the report at it ("template": the id).
    void setTemplate(ReportTemplate const& report_template, JSONNode& report);

    /// The document's "version".
    static constexpr long long s_version = 1648134060;
};
} // namespace KALTO
