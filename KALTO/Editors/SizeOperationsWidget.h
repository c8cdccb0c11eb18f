#pragma once

#include "KALTO/Editors/Editor.h"

namespace KALTO
{
class PointWidget;
class Toggle;

/// Shows and sets the extent (width, length, height) of a model as seen in its parent's frame, optionally
/// keeping its proportions. Writes the model's size directly under the scene's write lock and stamps it.
class SizeOperationsWidget : public Editor
{
    Q_OBJECT

  public:
    SizeOperationsWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~SizeOperationsWidget() override;

    void updateValues() override;

    [[nodiscard]] PointWidget* pointWidget() const { return m_point_widget; }
    [[nodiscard]] Toggle* lockToggle() const { return m_lock_toggle; }

  public slots:
    void setSizeFromDialogSlot();

  private:
    PointWidget* m_point_widget;
    Toggle* m_lock_toggle;
};
} // namespace KALTO
