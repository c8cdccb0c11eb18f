#pragma once

#include "Base/Containers/Buffer.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Objects/Material.h"

class Ui_SolidMaterialEditorUI;

namespace KALTO
{
class QTModelManager;
class UVChannelEditWidget;

/// The pane "Appearance": the surface look of one material. Its name, a copy of another material's
/// settings, the shading model, transparency (property 2 shown as a percentage), shininess (property 4
/// shown as 25 · log10), texture coordinate and tiling modes, local coordinates, two-sided drawing, and
/// one texture channel widget per UV type 0 to 6, laid out in a grid of four columns (horizontal) or two.
///
/// The current material is found anew for every refresh and change: the target itself when it is a
/// material, else the root material for solids of the target as a model or layer. Numeric and shading
/// changes are posted as material-property commands naming the current material alone, without a stamp;
/// mode changes and copies are written directly under the lookup's write lock and stamp the material and
/// the target. Copying a material onto itself changes nothing. The pane refreshes when its target or the current
/// material reports a change.
///
/// A refresh leaves alone the control with the keyboard focus, clears the copy choice (so the same
/// material can be copied again) and never re-enters itself. The channel widgets are children of the pane
/// for its whole life, hidden while not placed. User-interface thread only.
class SolidMaterialEditor : public Editor
{
    Q_OBJECT

  public:
    /// The editor is made without a parent: the dialog that adds it takes it.
    SolidMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~SolidMaterialEditor() override;

    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }
    void setHorizontal(bool horizontal) override;

    /// The material the pane edits now (empty when there is none).
    [[nodiscard]] Material currentMaterial() const;
    [[nodiscard]] Ui_SolidMaterialEditorUI* form() const { return m_ui; }
    /// The channel widgets of UV types 0 to 6.
    [[nodiscard]] Buffer<UVChannelEditWidget*> const& channelWidgets() const { return m_channels; }

  public slots:
    void setMaterialCoordinateMode();
    void updateShadingModel();
    void copySettingsFrom();
    void updateShininessFromLineEdit();
    void updateShininessFromSlider();
    void updateTransparencyFromLineEdit();
    void updateTransparencyFromSlider();

  private:
    void layoutChannels();
    void fillCopyList();
    void addCopyEntries(QTModelManager* manager, Buffer<UUID> const& ids);
    void removeCopyEntry(UUID const& id);
    void refreshCopyCombo();
    void postProperty(Material::MaterialProperties property, String const& value);
    void postFloat(Material::MaterialProperties property, double value);
    void setTwoSided();
    void setCoordinateMode();
    void setTiling(unsigned axis);
    /// Stamps the material and the target as changed now; the caller holds the write lock.
    void stampDirectChange(Material const& material) const;

    Ui_SolidMaterialEditorUI* m_ui;
    Buffer<UVChannelEditWidget*> m_channels;
    /// The copy list: each material's id as text and its name, in the order listed.
    Buffer<String> m_copy_ids;
    Buffer<TranslatedString> m_copy_labels;
    bool m_updating = false;
};
} // namespace KALTO
