#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <QMetaObject>
#include <QWidget>

namespace KALTO
{
class DesignObjectDialog;
class InterfaceOrientationController;
struct ShowPropertiesSettings;

/// The base of every property pane ("editor") that shows and changes one design object. An editor is bound
/// to one target; it reloads its widgets in updateValues() whenever the model manager reports the object
/// changed, and changes the object by posting design commands to the object's lookup, or directly under the
/// scene's write lock.
///
/// While the target holds an object the editor has exactly one connection from the object's updatedSignal to
/// onDesignObjectUpdateSlot; with an empty target it has none. A pane that shows another object than its
/// target (a model's material) follows that one too, through one more connection (followShownObject).
/// User-interface thread only.
class Editor : public QWidget
{
    Q_OBJECT

  public:
    explicit Editor(QWidget* parent);
    /// Takes a share of the target and follows it; does not call updateValues() (derived constructors do,
    /// once their widgets exist).
    Editor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~Editor() override;

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }

    // --- Virtual operations, in slot order ----------------------------------------------------------------
    /// Reloads every widget from the target; copes with an empty target.
    virtual void updateValues() = 0;
    /// True in the mobile widget mode.
    [[nodiscard]] virtual bool fullscreenTouch() const;
    [[nodiscard]] virtual bool allowDocking() const;
    [[nodiscard]] virtual TranslatedString customDialogTitle();
    [[nodiscard]] virtual String customDialogIcon();
    [[nodiscard]] virtual InterfaceOrientationController* orientationController() const;
    /// The editor itself.
    [[nodiscard]] virtual Buffer<QWidget*> printableWidgets();
    [[nodiscard]] virtual Buffer<QWidget*> printableWidgetOptions();
    [[nodiscard]] virtual Buffer<QWidget*> bottomOptions();
    /// Hands the target to the interactive model editing of the 3D views (edit mode translate).
    virtual void moveTargetWithMouse();
    /// Follows the new target and calls updateValues(), always.
    virtual void setTarget(DynamicPointer<QTDesignObject> const& target);
    virtual void setHorizontal(bool horizontal);
    virtual void requestScrollEnabled(bool enabled);
    virtual void setup(DesignObjectDialog* dialog, ShowPropertiesSettings const& settings);
    [[nodiscard]] virtual bool isBusy() const;

  signals:
    void objectUpdatedSignal();
    void isBusyStatusChanged();

  protected slots:
    void onDesignObjectUpdateSlot();

  protected:
    /// Also reloads when the object of the id reports a change: commands for the material a model's pane
    /// shows change the material, not the model. One object at a time; an empty id, or the target's own,
    /// follows nothing more. setTarget() drops it.
    void followShownObject(UUID const& id);

  private:
    void connectTarget();
    void disconnectTarget();

    InterfaceOrientationController* m_orientation_controller;
    DynamicPointer<QTDesignObject> m_target;
    QMetaObject::Connection m_update_connection;
    DynamicPointer<QTDesignObject> m_shown;
    QMetaObject::Connection m_shown_connection;
};
} // namespace KALTO
