#pragma once

#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// A document template a report is filled into. It travels inside the report document under its id: its
/// data as it stands when there is any, else the whole content of its file in Base64.
struct ReportTemplate
{
    /// Key of the template under "templates", and the value of each using report's "template".
    String id;
    /// The template text, stored verbatim; empty when the file is to be read.
    String data;
    File file;

    ReportTemplate(String const& template_id, File template_file);
    ReportTemplate(String const& template_id, String const& template_data);
};
} // namespace KALTO
