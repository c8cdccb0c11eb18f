/*
 * Supplies the defaults for functions without an option page: false and null.
 */
#include "KALTO/Editors/QtModelFunction.h"

namespace KALTO
{
QtModelFunction::~QtModelFunction() = default;

bool QtModelFunction::usesOptionWidget() const
{
    return false;
}

QWidget* QtModelFunction::optionWidget()
{
    return nullptr;
}
} // namespace KALTO
