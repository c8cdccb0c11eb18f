#pragma once

#include "Base/Containers/Buffer.h"

namespace KALTO
{
class ReportHandler;

/// The process-wide registry of report handlers, unique by handler id, in registration order. It does not
/// own the handlers: they must outlive every use. Used on the user-interface thread only.
class ReportManager
{
  public:
    /// Appends the handler unless one of the same id is registered already; a duplicate is ignored.
    static void RegisterReportHandler(ReportHandler const* handler);
    [[nodiscard]] static Buffer<ReportHandler const*> const& ReportHandlers();

  private:
    static Buffer<ReportHandler const*> s_report_handlers;
};
} // namespace KALTO
