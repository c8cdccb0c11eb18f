#pragma once

#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Objects/Material.h"

class QColor;
class Ui_LineworkMaterialEditorUI;

namespace KALTO
{
/// The pane "Outline Appearance": the look of a target's lines. A colour picked in the embedded chooser
/// switches the target's UV type 0 to the solid colour mode and sets that colour (two commands for the
/// target, stamped now); the transparency and the pixel thickness are posted as material-property commands
/// naming the outline material alone, without a stamp.
///
/// The outline material is the target itself when it is a material, else the target model's (or layer's)
/// root material for lines, else its root material for solids; the controls show its opacity
/// (property 2, as a percentage) and its pixel thickness (property 8). The sliders post at every move while
/// dragged, the spin boxes when editing finishes. The pane refreshes when its target or the outline material
/// reports a change (commands for a model's material change the material alone). A refresh leaves alone the
/// control that has the keyboard focus and never re-enters itself; the colour chooser keeps the colour last
/// shown or picked. User-interface thread only.
class LineworkMaterialEditor : public Editor
{
    Q_OBJECT

  public:
    /// The editor is made without a parent: the dialog that adds it takes it.
    LineworkMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~LineworkMaterialEditor() override;

    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }

    /// The material whose properties the pane edits (empty when there is none).
    [[nodiscard]] Material outlineMaterial() const;
    [[nodiscard]] Ui_LineworkMaterialEditorUI* form() const { return m_ui; }

  public slots:
    /// Stamps the target as changed now.
    void setIsDynamic();
    void updateTransparencyFromLineEdit();
    void updateTransparencyFromSlider();
    void updatePixelThicknessFromLineEdit();
    void updatePixelThicknessFromSlider();

  private:
    void applyColor(QColor const& color);
    void postProperty(Material::MaterialProperties property, float value);

    Ui_LineworkMaterialEditorUI* m_ui;
    /// Set while updateValues() runs.
    bool m_updating = false;
};
} // namespace KALTO
