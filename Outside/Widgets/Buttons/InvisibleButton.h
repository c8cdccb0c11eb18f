#pragma once

#include "Outside/Widgets/Buttons/Button.h"

namespace KALTO
{
/// A button that takes clicks but paints nothing: no frame, icon or text.
class InvisibleButton : public Button
{
    Q_OBJECT

  public:
    using Button::Button;

  protected:
    void paintEvent(QPaintEvent*) override {}
};
} // namespace KALTO
