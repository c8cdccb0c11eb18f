#pragma once

#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <QWidget>

class Ui_ModelOffsetCommandUI;

namespace KALTO
{
/// The option page of the model offset (Translate) command: a station editor of the object being moved and
/// the placement choices. Each new target replaces the station editor, so the page never shows more than
/// one; removing targets leaves the last editor in place. The placement choices start unchecked and are
/// read by nothing yet. User-interface thread only.
class ModelOffsetCommandWidget : public QWidget, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    ModelOffsetCommandWidget();
    ~ModelOffsetCommandWidget() override;

    void addTarget(DynamicPointer<QTDesignObject> const& target) override;

  private:
    Ui_ModelOffsetCommandUI* m_ui;
};
} // namespace KALTO
