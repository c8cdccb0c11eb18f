#pragma once

#include "Outside/Widgets/Buttons/Button.h"

namespace KALTO
{
/// An on/off switch: a checkable Button drawn as a sliding switch beside its title.
class Toggle : public Button
{
    Q_OBJECT

  public:
    explicit Toggle(QWidget* parent = nullptr);
    Toggle(TranslatedString const& title, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
} // namespace KALTO
