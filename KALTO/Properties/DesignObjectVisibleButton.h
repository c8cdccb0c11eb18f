#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "Outside/Widgets/Buttons/Button.h"

class QMenu;
class QWidgetAction;

namespace KALTO
{
class DesignObject;
class QTDesignObject;
class Toggle;

/// A checkable button that shows and switches the visibility of its targets: checked while any target is
/// visible; disabled (and shown checked) while no target has geometry. An optional drop-down holds the
/// switches "Mesh", "Lines" and "Points", which show or hide only the target models and descendants whose
/// geometry is of that kind. Every change is one undoable command posted to the targets' model manager.
/// User-interface thread only.
class DesignObjectVisibleButton : public Button, public DesignObjectWidgetInterface
{
  public:
    explicit DesignObjectVisibleButton(QWidget* parent = nullptr);
    DesignObjectVisibleButton(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    /// Deletes the drop-down menu with its switches (it has no parent of its own).
    ~DesignObjectVisibleButton() override;

    void onTargetUpdated(UUID id) override;

    /// Offers or drops a switch; an existing switch takes the checked state.
    void setShowMeshVisibleToggle(bool show, bool checked);
    void setShowLineworkVisibleToggle(bool show, bool checked);
    void setShowPointsVisibleToggle(bool show, bool checked);
    /// Rebuilds the drop-down from the show flags: switches keep their states; none removes it.
    void updateToggles();

    [[nodiscard]] QMenu* toggleMenu() const { return m_menu; }
    [[nodiscard]] Toggle* meshToggle() const { return m_mesh_toggle; }
    [[nodiscard]] Toggle* linesToggle() const { return m_lines_toggle; }
    [[nodiscard]] Toggle* pointsToggle() const { return m_points_toggle; }
    /// How many times a target's object was looked at to work out the state.
    [[nodiscard]] std::uint64_t targetLookCount() const { return m_target_looks; }

    bool show_mesh_toggle = false;
    bool show_lines_toggle = false;
    bool show_points_toggle = false;

  protected:
    void onClicked() override;

  private:
    void init();
    /// The held target's object (counted as a look); an invalid object for an id not held or a handle without
    /// a manager.
    [[nodiscard]] DesignObject lookAt(UUID const& id);
    /// Whether the target is a valid model with geometry among its descendants.
    [[nodiscard]] bool hasGeometry(UUID const& id);
    /// Whether the target counts as visible: a visible model, or an object whose own visible property is set.
    [[nodiscard]] bool isVisibleTarget(UUID const& id);
    /// Whether any target passes the check. A target known to pass answers at once; while the targets were
    /// all found failing earlier in this pass of the event loop, only the reported one is looked at; else
    /// the targets are walked, stopping at the first that passes.
    [[nodiscard]] bool anyTarget(bool (DesignObjectVisibleButton::*check)(UUID const&), UUID& witness, bool& none_fresh,
                                 UUID const& reported);
    /// Posts one command showing or hiding the models of those geometry kinds under the targets.
    void switchKind(std::uint32_t first_type, std::uint32_t last_type, bool visible);

    Toggle* m_points_toggle = nullptr;
    Toggle* m_lines_toggle = nullptr;
    Toggle* m_mesh_toggle = nullptr;
    QWidgetAction* m_mesh_action = nullptr;
    QWidgetAction* m_lines_action = nullptr;
    QWidgetAction* m_points_action = nullptr;
    QMenu* m_menu = nullptr;
    /// A target found with geometry / found visible; null when none is known.
    UUID m_geometry_witness;
    UUID m_visible_witness;
    /// Set while no target was found with geometry / visible during the current pass of the event loop.
    bool m_none_with_geometry = false;
    bool m_none_visible = false;
    bool m_expiry_posted = false;
    std::uint64_t m_target_looks = 0;
};
} // namespace KALTO
