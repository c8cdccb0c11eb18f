#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "KALTO/Editors/Editor.h"

#include <cstdint>

class Ui_ModelMaterialEditorUI;

namespace KALTO
{
/// The pane "Material" of a model: picks the model's material from a gallery of the application's
/// materials, makes a new material for the model, and switches how the model's outline is drawn. It acts
/// only when a button is pressed or a gallery entry is chosen and refreshes nothing itself.
///
/// Outline modes post two material-property commands (wireframe and grid-line mode) for the model's solid
/// root material, then change the outline root material directly. Gallery choices and new materials are
/// written directly. Every direct change holds the lookup's write lock for its whole duration and stamps
/// what it changed. User-interface thread only.
class ModelMaterialEditor : public Editor
{
    Q_OBJECT

  public:
    enum OutlineMode : std::uint8_t
    {
        e_filled = 0,
        e_bold_edges = 1,
        e_wireframe = 2,
        e_grid = 3
    };

    ModelMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ModelMaterialEditor() override;

    /// Does nothing: the pane shows no state of the model.
    void updateValues() override;
    /// Applies the outline mode to the target model.
    void setOutlineMode(ModelMaterialEditor::OutlineMode const& mode);

    [[nodiscard]] Ui_ModelMaterialEditorUI* form() const { return m_ui; }

  private:
    /// The last chosen material becomes the model's (copied into a new child when another table holds it);
    /// an empty choice removes the model's own solid material.
    void applyGalleryChoice(Buffer<UUID> const& ids);
    void addNewMaterial();

    Ui_ModelMaterialEditorUI* m_ui;
};
} // namespace KALTO
