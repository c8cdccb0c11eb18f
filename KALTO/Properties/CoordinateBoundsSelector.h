#pragma once

#include "Base/Math/Bounds.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Settings/SoftwareServiceManager.h"

#include <QWidget>
#include <functional>

namespace KALTO
{
/// A widget with which the user chooses a rectangular area on the earth, given and returned as (latitude,
/// longitude) bounds in degrees. The library holds no concrete selector: another library registers a creator,
/// and editors that can use one ask CanCreateCoordinateSelector() before they offer it.
///
/// The registry is one static creator: the last one registered wins; registering an empty function takes it
/// away again. It is not locked: register on the user-interface thread during start-up, before any editor
/// asks for a selector.
///
/// A selector emits finishedSignal() when the user accepts an area (coordinateBounds() then holds it) and
/// canceledSignal() when the user gives up.
class CoordinateBoundsSelector : public QWidget, public SoftwareService, public SoftwareServiceManager
{
    Q_OBJECT

  public:
    /// Made without a parent and without window flags.
    CoordinateBoundsSelector();
    ~CoordinateBoundsSelector() override;

    /// The area shown first, in WGS84 coordinates.
    virtual void setCoordinateBounds(Bounds<2, double, Vertex<2, double>> const& bounds) = 0;
    /// The area the user chose, in WGS84 coordinates.
    [[nodiscard]] virtual Bounds<2, double, Vertex<2, double>> coordinateBounds() const = 0;

    // --- Registry ------------------------------------------------------------------------------------
    /// Replaces the registered creator (an empty function unregisters).
    static void RegisterCreator(std::function<CoordinateBoundsSelector*(QWidget*)> creator);
    /// The registered creator's selector for the parent (which may be null); null without a creator. The
    /// caller owns the result as usual for widgets (through the parent when one was given).
    [[nodiscard]] static CoordinateBoundsSelector* CreateCoordinateSelector(QWidget* parent);
    /// Whether a creator is registered.
    [[nodiscard]] static bool CanCreateCoordinateSelector();

    /// The registered creator; empty at program start.
    static std::function<CoordinateBoundsSelector*(QWidget*)> s_create_coordinate_selector;

  signals:
    void finishedSignal();
    void canceledSignal();
};
} // namespace KALTO
