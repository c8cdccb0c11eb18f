#pragma once

#include "Base/Text/String.h"

#include <QIcon>
#include <QString>
#include <vector>

namespace KALTO
{
/// The program's icon names in the freedesktop icon theme it draws from: Breeze ("breeze"), or Breeze Dark
/// ("breeze-dark") for the dark variant, read from where the system installs icon themes. One table maps each
/// program name to the theme's name for that icon; a name that is not in the table has no theme icon.
/// User-interface thread.
class ThemeIconResolver
{
  public:
    ThemeIconResolver() = delete;

    /// The theme's name for the program's icon name (the name before any "+"); empty when the table has none.
    [[nodiscard]] static QString ThemeName(String const& name);
    /// Every program name of the table, in table order.
    [[nodiscard]] static std::vector<String> Names();
    /// The theme folder the variant draws from: "breeze-dark" when dark, else "breeze".
    [[nodiscard]] static QString ThemeFolder(bool dark);
    /// Makes the variant the one theme icons are drawn from, the installed theme folders searched first.
    static void UseVariant(bool dark);
    /// The theme icon of the name, drawn from the variant in use when painted; null when the table has no entry
    /// or the theme no icon of that name.
    [[nodiscard]] static QIcon Icon(String const& name);
};
} // namespace KALTO
