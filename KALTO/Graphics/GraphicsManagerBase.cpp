#include "KALTO/Graphics/GraphicsManagerBase.h"

namespace KALTO
{
GraphicsManagerBase::~GraphicsManagerBase() = default;
} // namespace KALTO
