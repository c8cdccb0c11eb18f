#pragma once

#include "KALTO/Editors/Editor.h"

namespace KALTO
{
class DesignObjectStringWidget;
class MaterialWidget;
class Toggle;

/// The properties pane of a layer: its name, its material and two placement switches of the layer model,
/// "Auto Scale" (parent-matrix flag 7) and "Orient to Camera" (flag 5). A click writes the flag directly
/// under the scene's write lock and stamps the layer, so views and editors hear of it on the next update.
class LayerEditor : public Editor
{
    Q_OBJECT

  public:
    LayerEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~LayerEditor() override;

    /// Shows the two flags of the layer (the name and material widgets follow the target themselves).
    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }

    [[nodiscard]] MaterialWidget* materialWidget() const { return m_material_widget; }
    [[nodiscard]] DesignObjectStringWidget* nameWidget() const { return m_name_widget; }
    [[nodiscard]] Toggle* autoScaleToggle() const { return m_auto_scale_toggle; }
    [[nodiscard]] Toggle* orientToggle() const { return m_orient_toggle; }

    static constexpr unsigned AutoScaleFlag = 7;
    static constexpr unsigned OrientToCameraFlag = 5;

  public slots:
    void updateFromUISlot();

  private:
    void writeFlag(unsigned flag, bool on);

    MaterialWidget* m_material_widget;
    DesignObjectStringWidget* m_name_widget;
    Toggle* m_auto_scale_toggle;
    Toggle* m_orient_toggle;
};
} // namespace KALTO
