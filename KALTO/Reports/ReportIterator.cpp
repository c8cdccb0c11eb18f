/*
 * Turns a set of objects and a list of handlers into an indexed list of reports, then serves pages
 * and a JSON document from it. A rebuild asks the handlers for ids and resets the page slots to
 * match, so an index is good until the next rebuild. Document entries, and pages without a custom
 * widget, come from the handler stored with each report.
 */
#include "KALTO/Reports/ReportIterator.h"

#include "Base/Files/File.h"
#include "KALTO/Reports/ReportHandler.h"
#include "KALTO/Reports/ReportJSONMaker.h"

#include <QRect>
#include <QWidget>
#include <cstring>
#include <utility>

namespace KALTO
{
ReportIterator::ReportIterator(QTModelManager* manager) : m_model_manager(manager) {}

// Stores the handlers without asking them for reports; the list stays empty until a rebuild.
ReportIterator::ReportIterator(Buffer<ReportHandler const*> const& handlers, QTModelManager* manager)
    : m_model_manager(manager), m_report_handlers(handlers)
{
}

ReportIterator::ReportIterator(Buffer<ReportHandler const*> const& handlers, Buffer<UUID> const& objects,
                               QTModelManager* manager)
    : m_model_manager(manager), m_report_handlers(handlers)
{
    setObjectsToReport(objects);
}

ReportIterator::ReportIterator(ReportIterator&& other) noexcept
    : WidgetIterator(std::move(other)), m_report_objects(std::move(other.m_report_objects)),
      m_reports(std::move(other.m_reports)), m_model_manager(other.m_model_manager),
      m_report_handlers(std::move(other.m_report_handlers)), m_custom_reports(std::move(other.m_custom_reports))
{
    other.m_report_objects.clear();
    other.m_reports.clear();
    other.m_report_handlers.clear();
    other.m_custom_reports.clear();
}

ReportIterator& ReportIterator::operator=(ReportIterator const& other)
{
    if (this != &other)
    {
        WidgetIterator::operator=(other);
        m_report_objects = other.m_report_objects;
        m_reports = other.m_reports;
        m_model_manager = other.m_model_manager;
        m_report_handlers = other.m_report_handlers;
        m_custom_reports = other.m_custom_reports;
    }
    return *this;
}

ReportIterator& ReportIterator::operator=(ReportIterator&& other) noexcept
{
    if (this != &other)
    {
        WidgetIterator::operator=(std::move(other));
        m_report_objects.swap(other.m_report_objects);
        m_reports.swap(other.m_reports);
        m_report_handlers.swap(other.m_report_handlers);
        m_custom_reports.swap(other.m_custom_reports);
        m_model_manager = other.m_model_manager;
    }
    return *this;
}

ReportIterator::~ReportIterator() = default;

void ReportIterator::setObjectsToReport(Buffer<UUID> const& objects)
{
    // Sizes are compared first, so memcmp reads equal lengths, and it is not called with the data
    // pointer of an empty buffer. Going from {A, B} to {B, A} differs in bytes and rebuilds.
    if (objects.size() == m_report_objects.size() &&
        (objects.size() == 0 ||
         std::memcmp(objects.data(), m_report_objects.data(), objects.size() * sizeof(UUID)) == 0))
        return;
    m_report_objects = objects;
    updateAvailableReports();
}

void ReportIterator::setReportHandlers(Buffer<ReportHandler const*> const& handlers)
{
    // reportHandlers() returns this very member, so a caller may pass it back; the copy is then
    // skipped but the rebuild still runs.
    if (&handlers != &m_report_handlers)
        m_report_handlers = handlers;
    updateAvailableReports();
}

void ReportIterator::updateAvailableReports()
{
    // Clearing the slots would not delete the widgets. A widget already deleted elsewhere reads as
    // null here, and deleting null does nothing.
    for (QPointer<QWidget> const& widget : m_custom_reports)
        delete widget.data();
    m_custom_reports.clear();
    m_reports.clear();
    for (ReportHandler const* const handler : m_report_handlers)
    {
        // Null handlers stop here, so getReport and createJSONNode can use a report's handler
        // without a check.
        if (handler == nullptr)
            continue;
        for (UUID const& id : handler->defaultReportIDs(m_report_objects, m_model_manager))
            m_reports.add(Report{handler, id});
    }
    // Slots follow the report indexes: handlers giving 2 and 3 ids fill indexes 0 to 1 and 2 to 4,
    // with five slots.
    m_custom_reports.resize(m_reports.size());
    m_widgets.clear();
    for (std::uint32_t i = 0; i < m_reports.size(); ++i)
        m_widgets.add(nullptr);
}

QWidget* ReportIterator::getReport(std::uint32_t index) const
{
    if (index >= m_reports.size())
        return nullptr;
    if (index < m_custom_reports.size() && !m_custom_reports[index].isNull())
        return m_custom_reports[index].data();
    Report const& report = m_reports[index];
    return report.handler->getReport(report.report_id, m_model_manager, QRect(QPoint(0, 0), preferredSize()));
}

void ReportIterator::setCustomReport(std::uint32_t index, QWidget* widget)
{
    WidgetIterator::setCustomReport(index, widget);
    // Growing fills the gap with null pointers: index 4 with two slots makes five, 2 and 3 empty.
    // getReport still returns null for an index past the report count.
    if (m_custom_reports.size() <= index)
        m_custom_reports.resize(index + 1);
    m_custom_reports[index] = widget;
}

bool ReportIterator::canHandle(UUID object, QTModelManager* manager) const
{
    for (ReportHandler const* const handler : m_report_handlers)
    {
        // Asks the handlers themselves, not the current report list.
        if (handler != nullptr && handler->canHandle(object, manager))
            return true;
    }
    return false;
}

JSONNode ReportIterator::createJSONNode() const
{
    ReportJSONMaker maker(m_model_manager);
    for (Report const& report : m_reports)
        report.handler->createReportJSON(report.report_id, maker.root, maker);
    // The maker ends here: its document is handed over, not copied.
    return std::move(maker.root);
}

void ReportIterator::saveReportMetaData(File const& file) const
{
    File target = file;
    createJSONNode().writePretty(target);
}
} // namespace KALTO
