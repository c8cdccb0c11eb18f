/*
 * Builds a template from one source, a file or ready text, and leaves the other member
 * default-constructed.
 */
#include "KALTO/Reports/ReportTemplate.h"

#include <utility>

namespace KALTO
{
ReportTemplate::ReportTemplate(String const& template_id, File template_file)
    : id(template_id), file(std::move(template_file))
{
}

ReportTemplate::ReportTemplate(String const& template_id, String const& template_data)
    : id(template_id), data(template_data)
{
}
} // namespace KALTO
