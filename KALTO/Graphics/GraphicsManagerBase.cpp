#include "KALTO/Graphics/GraphicsManagerBase.h"

namespace KALTO
{
GraphicsManagerBase::~GraphicsManagerBase() = default;

DynamicPointer<GraphicsSession> const& GraphicsManagerBase::EmptySession()
{
    // Leaked on purpose: an empty pointer to an incomplete type must never run its destructor here.
    static auto const* empty = new DynamicPointer<GraphicsSession>();
    return *empty;
}
} // namespace KALTO
