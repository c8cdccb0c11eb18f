#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"

namespace KALTO
{
class Button;

/// The orientation editor of one design object: shows the object's transform, follows its updates and
/// turns the user's edits into transform commands run at once on the object's manager. A "Center" button
/// in the offset area moves a model so that its bounds are centred on its parent's origin.
///
/// An edit that leaves the matrix as the object has it runs nothing, so a refresh never echoes back as a
/// command; an edited matrix with an entry that is not finite runs nothing either and the object's
/// transform is shown again.
///
/// Made without a parent (a layout or tab widget takes it). User-interface thread only.
class DesignObjectOrientation : public OrientationEditor
{
    Q_OBJECT

  public:
    DesignObjectOrientation(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    ~DesignObjectOrientation() override;

    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    [[nodiscard]] Button* centerButton() const { return m_center_button; }

  private:
    void bindTarget(DynamicPointer<QTDesignObject> const& target);
    /// Shows the object's current transform.
    void refresh();
    /// Runs a transform command for a changed matrix.
    void apply();
    /// Centres the model under the scene's write lock and shows its new transform.
    void center();
    [[nodiscard]] Matrix<double, 4, 4> objectTransform() const;

    DynamicPointer<QTDesignObject> m_target;
    Button* m_center_button = nullptr;
};
} // namespace KALTO
