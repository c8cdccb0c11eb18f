#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Views/WidgetIterator.h"

#include <QPointer>
#include <vector>

namespace KALTO
{
class File;
class QTModelManager;
class ReportHandler;

/// The reports of a set of objects: each handler, in list order, names the reports it makes of the objects
/// (handler order first, then the order of each handler's ids). Pages are built on demand by the report's
/// handler and belong to the caller; a custom page set for an index is served instead, and stays until
/// the report list is rebuilt, which deletes it.
///
/// Copies share the custom pages; a page deleted by one copy's rebuild reads as absent in the others.
/// Handlers are not owned and must outlive the iterator.
class ReportIterator : public WidgetIterator
{
  public:
    /// One report: the handler that makes it and the id it is made of.
    struct Report
    {
        ReportHandler const* handler = nullptr;
        UUID report_id;
    };

    explicit ReportIterator(QTModelManager* manager);
    ReportIterator(Buffer<ReportHandler const*> const& handlers, QTModelManager* manager);
    ReportIterator(Buffer<ReportHandler const*> const& handlers, Buffer<UUID> const& objects, QTModelManager* manager);
    ReportIterator(ReportIterator const& other) = default;
    /// Takes the lists; the source is left with none.
    ReportIterator(ReportIterator&& other) noexcept;
    ReportIterator& operator=(ReportIterator const& other);
    /// Exchanges the lists with the source.
    ReportIterator& operator=(ReportIterator&& other) noexcept;
    ~ReportIterator() override;

    // --- Objects and handlers -----------------------------------------------------------------------
    /// Rebuilds the reports unless the objects are the same, in the same order, as now.
    void setObjectsToReport(Buffer<UUID> const& objects);
    [[nodiscard]] Buffer<UUID> const& objectsToReport() const { return m_report_objects; }
    /// Replaces the handlers and always rebuilds the reports.
    void setReportHandlers(Buffer<ReportHandler const*> const& handlers);
    [[nodiscard]] Buffer<ReportHandler const*> const& reportHandlers() const { return m_report_handlers; }
    /// Deletes the custom pages and asks the handlers for the reports again.
    void updateAvailableReports();
    [[nodiscard]] Buffer<Report> const& reports() const { return m_reports; }

    // --- Pages ----------------------------------------------------------------------------------------
    /// The custom page of the index, else a new page the caller owns, laid out at the preferred size;
    /// null past the report count.
    [[nodiscard]] QWidget* getReport(std::uint32_t index) const override;
    void setCustomReport(std::uint32_t index, QWidget* widget) override;
    [[nodiscard]] std::uint32_t reportCount() const override { return m_reports.size(); }
    /// Whether any handler reports on the object.
    [[nodiscard]] virtual bool canHandle(UUID object, QTModelManager* manager) const;

    // --- Document -------------------------------------------------------------------------------------
    /// The report document: the maker's members, then each report's data in report order.
    [[nodiscard]] JSONNode createJSONNode() const;
    /// Writes the document, indented; the file is replaced only once the text is written.
    void saveReportMetaData(File const& file) const;

  private:
    Buffer<UUID> m_report_objects;
    Buffer<Report> m_reports;
    QTModelManager* m_model_manager = nullptr;
    Buffer<ReportHandler const*> m_report_handlers;
    /// The custom pages, one slot per report, guarded against a delete by a copy.
    std::vector<QPointer<QWidget>> m_custom_reports;
};
} // namespace KALTO
