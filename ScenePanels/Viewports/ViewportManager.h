#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Cameras/ViewportLayout.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Docks/DockWidget.h"

#include <QPointer>
#include <cstdint>

namespace KALTO
{
class CameraView;
class DesignObjectLookup;
class QCustomDockWidget;

/// The part of a pane of docked camera views that keeps its views in step with a viewport layout: for every
/// slot it finds or creates the camera in the scene and a view for it, reuses views that fell out of the
/// layout (live camera views first) and hands back the views no longer needed. It also swaps views between
/// slots and answers lookups by id. Where the docks stand on screen is the pane's business.
///
/// A pane derives QWidget first and ViewportManager second (written unqualified), so Qt's cast by name,
/// qt_metacast("ViewportManager"), reaches this part. viewports maps a view's id (its camera's UUID) to its
/// dock; the pane's addView and removeView enter and erase entries, and a QPointer turns null when its dock
/// is destroyed elsewhere. Copies share the docks, they do not own them. User-interface thread only.
class ViewportManager
{
  public:
    using Dock = DockWidget<CameraView>;
    using DockPointer = QPointer<Dock>;

    ViewportManager();
    ViewportManager(ViewportManager const&) = default;
    ViewportManager(ViewportManager&&) = default;
    ViewportManager& operator=(ViewportManager const&) = default;
    ViewportManager& operator=(ViewportManager&&) = default;

    /// Asks the pane to remove the view of the id; returns its dock when the pane knew it. An id that is
    /// not a key returns null without asking the pane.
    virtual Dock* removeViewport(UUID const& id);
    /// Takes the dock out of the pane and out of viewports; true when the pane knew the view.
    virtual bool removeView(DockPointer dock) = 0;
    /// Docks the view and enters it into viewports under its id. Also called with a null dock when no view
    /// could be made, which it must accept. layoutViews calls it holding the scene's write lock.
    virtual bool addView(DockPointer dock) = 0;
    /// A hook for the pane; nothing here.
    virtual void onGlobalLayoutUpdated(Buffer<DockPointer>& docks);
    /// All docks of viewports, in the dictionary's order.
    [[nodiscard]] virtual Buffer<DockPointer> views() const;
    /// The dock of the id; null when the id is not a key or its dock is gone.
    [[nodiscard]] virtual Dock* viewport(UUID const& id) const;
    /// Exchanges the layout slots of two docked views.
    virtual void onViewsSwapped(Dock* a, Dock* b);
    /// Applies the layout (unless it equals the applied one and force_relayout is off); the docks the pane no
    /// longer shows are appended to removed, for the caller to dispose of.
    virtual void layoutViews(ViewportLayout new_layout, DesignObjectLookup* scene, Buffer<DockPointer>& removed);
    [[nodiscard]] virtual UUID activeViewport() const;
    /// The active view; null when there is none, its dock is gone or it is no camera view.
    virtual CameraView* mainViewport();
    virtual QCustomDockWidget* mainViewportDock();
    /// Whether viewports holds the id (also when its dock is gone).
    [[nodiscard]] virtual bool hasViewport(UUID const& id) const;
    /// The first slot of the applied layout showing the camera; 0xFFFFFFFF when none does.
    [[nodiscard]] virtual std::uint32_t layoutIndex(UUID const& id) const;
    /// One docked view of the camera, made by the registered factories; null when none can show it.
    /// Closing the dock deletes the camera from the scene.
    virtual Dock* createView(DynamicPointer<Camera>& camera, DesignObjectLookup* scene);

  protected:
    /// Protected: nothing deletes a pane through this base.
    ~ViewportManager();

    /// The two sides of a swap: each dock's view, its id (invalid without a view) and its layout slot.
    struct SwapSides
    {
        CameraView* view_a;
        CameraView* view_b;
        UUID id_a;
        UUID id_b;
        std::uint32_t slot_a;
        std::uint32_t slot_b;
    };
    [[nodiscard]] SwapSides swapSides(Dock* a, Dock* b) const;

    /// The pane's active (main) view; the invalid UUID at construction.
    UUID active_viewport;
    Dictionary<UUID, DockPointer> viewports;
    /// The layout last applied, with every slot's camera filled in.
    ViewportLayout layout;
    /// When set, the next layoutViews runs even for an unchanged layout; only the pane sets and clears it.
    bool force_relayout = false;
};
} // namespace KALTO
