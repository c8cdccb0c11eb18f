#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// The Visual Studio project of a generated module (a 64-bit DLL built against the API folder
/// $(KALTO_API_DIR)), optionally a Qt project through QtMsBuild: every call gives a new project GUID, all
/// other bytes are fixed. Lines end with a single line feed and the last line has none; the placeholders
/// "[define_name]" and "[project_name]" are still in the text.
[[nodiscard]] String VSProjectText(bool include_qt);

/// The filters file beside that project: "Headers" and "Source" filters, and the "UI" filter when asked,
/// each with a new identifier. Line ends and placeholders as in VSProjectText.
[[nodiscard]] String VSFiltersText(bool include_ui);
} // namespace KALTO
