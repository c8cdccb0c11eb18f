#pragma once

#include "Outside/Design/Controllers/ModelFunction.h"

class QWidget;

namespace KALTO
{
/// A model function that is also a Qt widget: the model commands panel shows its option widget as the
/// command's page.
class QtModelFunction : public ModelFunction
{
  public:
    using ModelFunction::ModelFunction;
    ~QtModelFunction() override;

    /// The function has an option widget to show; none by default.
    [[nodiscard]] virtual bool usesOptionWidget() const;
    /// The function's option widget; null when it has none (the default).
    [[nodiscard]] virtual QWidget* optionWidget();
};
} // namespace KALTO
