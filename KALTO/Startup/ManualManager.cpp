/*
 * Hands out one function-local registry, so it exists before the first add.
 */
#include "KALTO/Startup/ManualManager.h"

namespace KALTO
{
ManualManager& ManualManager::DefaultManager()
{
    static ManualManager manager;
    return manager;
}

void ManualManager::addManual(Manual const& manual)
{
    m_manuals.add(manual);
}
} // namespace KALTO
