#pragma once

#include "KALTO/Editors/Editor.h"

class Ui_MeshEditorUI;

namespace KALTO
{
/// The properties pane of a geometry: its vertex, primitive and instance counts, and three choices that
/// regenerate the triangle winding, the normals and the tangents through time-stamped design commands.
///
/// The counts are read anew on every refresh; the winding choice follows the stored winding, the normal
/// and tangent choices only say what was last asked for. The two position-mode check boxes change
/// nothing. User-interface thread only.
class GeometryEditor : public Editor
{
    Q_OBJECT

  public:
    GeometryEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~GeometryEditor() override;

    /// Shows the counts and the stored winding; an unresolved target shows an empty geometry's counts.
    void updateValues() override;

  public slots:
    void createBlockModel();
    void useTree();
    void removeIndex();
    void updateWinding();
    void updateTangents();
    void updateNormals();

  private:
    Ui_MeshEditorUI* ui;
};
} // namespace KALTO
