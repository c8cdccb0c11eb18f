#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Types/UVType.h"

#include <QObject>

namespace KALTO
{
class QCustomComboBox;

/// Turns a combo box of its owner's form into the chooser of how an object is coloured: a solid colour,
/// its vertex colours, its layer or entity, an image, a background or highlight mode, a default, or the
/// values of one data channel. It lives as a child of the combo box, fills it, selects the entry of the
/// target's material and turns the user's choice into design commands posted to the target's manager.
///
/// Invariants: the combo box outlives this object (it is the parent); the combo box is enabled exactly
/// when there is a target; a selection is never changed while the combo box has keyboard focus.
class ColorChannelCombo : public QObject
{
    Q_OBJECT
  public:
    ColorChannelCombo(DynamicPointer<QTDesignObject> const& target, QCustomComboBox* combo);
    ColorChannelCombo(DynamicPointer<QTDesignObject> const& target, UVType uv_type, QCustomComboBox* combo);
    ~ColorChannelCombo() override;

    ColorChannelCombo(ColorChannelCombo const&) = delete;
    ColorChannelCombo& operator=(ColorChannelCombo const&) = delete;

    void init();
    void setTarget(DynamicPointer<QTDesignObject> const& target);
    /// Selects the entry of the target's material ("No Material" when it has none to show).
    void updateSelection();

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] UVType uvType() const { return m_uv_type; }
    [[nodiscard]] bool itemsOutdated() const { return m_items_outdated; }

    // --- Offers: owners set these, then call updateItems() ---------------------------------------------
    bool show_default_option = false;
    bool show_solid_option = false;
    bool show_background_options = true;
    bool show_layer_options = true;
    /// The current material has image data; refreshed by every selection that finds a valid material.
    bool has_image = true;
    bool show_image_option = false;

    /// The entries for the current target and offers, in the order they are listed.
    [[nodiscard]] Buffer<DesignParameter> entries() const;

  signals:
    void computedColorChosenSignal();
    void solidColorChosenSignal();
    void colorChannelChosenSignal();

  public slots:
    void updateItems();

  private slots:
    void onTargetUpdatedSlot();
    void onComboChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectTarget();
    void disconnectTarget();
    void post(DynamicPointer<DesignCommand> const& command) const;
    /// Shows the entry of the target's material.
    void selectTargetsEntry();

    DynamicPointer<QTDesignObject> m_target;
    UVType m_uv_type = UVType::DIFFUSE;
    QCustomComboBox* m_combo;
    bool m_items_outdated = false;
    // The value of the user's last pick while the box keeps the focus; as long as the box shows it, the pick is
    // made and the box follows its target (an undo, an edit elsewhere) although it has the focus.
    String m_picked;
};
} // namespace KALTO
