#include "KALTO/Editors/QtModelFunction.h"

namespace KALTO
{
QtModelFunction::~QtModelFunction() = default;
} // namespace KALTO
