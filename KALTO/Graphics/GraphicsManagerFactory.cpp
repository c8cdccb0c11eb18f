/*
 * Holds one plain, unlocked pointer for the whole process, so it must be set before other threads
 * read it.
 */
#include "KALTO/Graphics/GraphicsManagerFactory.h"

namespace KALTO
{
namespace
{
GraphicsManagerFactory* g_default_factory = nullptr;
} // namespace

GraphicsManagerFactory::~GraphicsManagerFactory() = default;

void GraphicsManagerFactory::SetDefaultFactory(GraphicsManagerFactory* factory)
{
    g_default_factory = factory;
}

GraphicsManagerFactory* GraphicsManagerFactory::DefaultFactory()
{
    return g_default_factory;
}
} // namespace KALTO
