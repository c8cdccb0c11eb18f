/*
 * Retypes a valid model as a calibration unless it is one.
 */
#include "Outside/Design/Survey/Calibration.h"

namespace KALTO
{
Calibration::Calibration(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}
} // namespace KALTO
