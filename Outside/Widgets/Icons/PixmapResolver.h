#pragma once

#include "Base/Containers/Dictionary.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/String.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace KALTO
{
/// Turns icon names that the icon manager does not know itself (for example project files) into pixmaps.
/// Registered with QTIconManager::AddResolver; asked on the user-interface thread.
class PixmapResolver : public SoftwareService
{
  public:
    virtual ~PixmapResolver() = default;
    /// A quick test whether the name may be one of this resolver's.
    [[nodiscard]] virtual bool canPotentiallyResolve(String const& name) const = 0;
    /// Puts the pixmap of the name, keyed by the name, into pixmaps; false when it has none.
    virtual bool resolve(String const& name, QIcon::Mode mode, QSize size, Dictionary<String, QPixmap>& pixmaps) = 0;
    /// The resolver's identifying text.
    [[nodiscard]] virtual String id() const = 0;
};
} // namespace KALTO
