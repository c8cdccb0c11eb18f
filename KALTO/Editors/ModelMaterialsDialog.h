#pragma once

#include "Base/Containers/Buffer.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Objects/Material.h"

#include <QPointer>

namespace KALTO
{
class QCustomScrollArea;
class QCustomToolBox;

/// The pane "Appearance" of a model: one material editor per material used in the model's tree, a solid
/// material editor for each material of a mesh and a linework material editor for each material of
/// linework. With exactly one material its editor is shown alone; otherwise the editors are pages of a tool
/// box, solid ones first, titled by the materials' names (a page follows its material's renaming).
///
/// Each list holds every material once, in order of first appearance in the tree. The pane is rebuilt only
/// when one of the lists changes; a material the model manager has no handle for gets no editor. The pane
/// has no Qt meta-object of its own. User-interface thread only.
class ModelMaterialsDialog : public Editor
{
  public:
    ModelMaterialsDialog(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ModelMaterialsDialog() override;

    void setHorizontal(bool horizontal) override;

    /// The editors shown, in page order.
    [[nodiscard]] Buffer<Editor*> const& editors() const { return m_editors; }
    /// The tool box; null while a single editor (or nothing) is shown.
    [[nodiscard]] QCustomToolBox* toolBox() const;
    [[nodiscard]] QCustomScrollArea* scrollArea() const { return m_scroll_area; }

  protected:
    void updateValues() override;
    /// The materials of the models with a mesh below them, then the target's solid root material.
    [[nodiscard]] Buffer<Material> solidMaterials() const;
    /// The materials of the models without a mesh below them, then the target's outline root material.
    [[nodiscard]] Buffer<Material> outlineMaterials() const;

  private:
    /// Both lists in one walk of the tree.
    void collectMaterials(Buffer<Material>* solid, Buffer<Material>* outline) const;
    void rebuild(Buffer<Material> const& solid, Buffer<Material> const& outline);

    QCustomScrollArea* m_scroll_area;
    /// Deleted with its pages on a rebuild; the pointer then reads null.
    QPointer<QCustomToolBox> m_tool_box;
    Buffer<Material> m_last_solid;
    Buffer<Material> m_last_outline;
    Buffer<Editor*> m_editors;
};
} // namespace KALTO
