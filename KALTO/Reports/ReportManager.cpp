/*
 * Keeps the handler list free of null and of repeated ids by checking each handler as it is
 * registered.
 */
#include "KALTO/Reports/ReportManager.h"

#include "KALTO/Reports/ReportHandler.h"

namespace KALTO
{
Buffer<ReportHandler const*> ReportManager::s_report_handlers;

void ReportManager::RegisterReportHandler(ReportHandler const* handler)
{
    if (handler == nullptr)
        return;
    UUID const id = handler->id();
    // Null was turned away before any handler was stored, so the loop calls id() directly.
    for (ReportHandler const* const registered : s_report_handlers)
    {
        if (registered->id() == id)
            return;
    }
    s_report_handlers.add(handler);
}

Buffer<ReportHandler const*> const& ReportManager::ReportHandlers()
{
    return s_report_handlers;
}
} // namespace KALTO
