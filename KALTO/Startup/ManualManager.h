#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// One user manual: the icon name of its button, the button's text and where the manual lives (a link
/// beginning with "http" or a resource path of a file).
struct Manual
{
    Manual() = default;
    Manual(TranslatedString const& manual_name, String const& icon_name, String const& manual_file)
        : icon(icon_name), name(manual_name), file(manual_file)
    {
    }

    String icon;
    TranslatedString name;
    String file;
};
KALTO_RELOCATABLE(Manual);

/// The user manuals the program offers, in the order modules added them (duplicates kept). Filled during
/// start-up by the modules' manuals hooks, read by the about dialog; never cleared.
class ManualManager
{
  public:
    /// The process-wide registry, made empty on first use.
    static ManualManager& DefaultManager();

    /// Appends a copy of the manual.
    void addManual(Manual const& manual);

    [[nodiscard]] unsigned int manualCount() const { return m_manuals.size(); }
    [[nodiscard]] Manual const& manual(unsigned int index) const { return m_manuals[index]; }
    [[nodiscard]] Buffer<Manual> const& manuals() const { return m_manuals; }

  private:
    Buffer<Manual> m_manuals;
};
} // namespace KALTO
