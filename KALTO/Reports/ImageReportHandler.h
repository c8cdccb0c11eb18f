#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "KALTO/Reports/ImageReportType.h"

namespace KALTO
{
/// The report of a project's pictures. Only its user option exists so far.
class ImageReportHandler
{
  public:
    /// "Image Report Type" in the group "Image Report Options"; e_best_fit ("BEST_FIT") by default.
    static ApplicationOption<ImageReportType> s_report_type;
};
} // namespace KALTO
