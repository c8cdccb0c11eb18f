/*
 * Copies the record of an update field by field and answers which objects a frame shows. Pointer
 * members, the draw filter's among them, are copied as pointers, so copies go on using the same
 * objects and an edit of the shared filter shows in all of them.
 */
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"

#include <cstring>

namespace KALTO
{
GraphicsUpdateArguments::GraphicsUpdateArguments() : time(Time::SystemTime()) {}

// A field added to the class must be added here and in the assignment operator: one left out of
// this list silently gets its default initialiser instead of the other record's value.
GraphicsUpdateArguments::GraphicsUpdateArguments(GraphicsUpdateArguments const& other)
    : log(other.log), lookup(other.lookup), backEndContext(other.backEndContext), camera(other.camera),
      time(other.time), sceneChangeTime(other.sceneChangeTime), screenDraw(other.screenDraw),
      drawFilter(other.drawFilter), multisample(other.multisample), pixelSize(other.pixelSize),
      drawingHandle(other.drawingHandle), material(other.material), grabImage(other.grabImage),
      isGrabSetup(other.isGrabSetup), pipelineRecreation(other.pipelineRecreation),
      modelRecreation(other.modelRecreation)
{
    std::memcpy(background, other.background, sizeof(background));
    std::memcpy(frameSlots, other.frameSlots, sizeof(frameSlots));
}

GraphicsUpdateArguments& GraphicsUpdateArguments::operator=(GraphicsUpdateArguments const& other)
{
    if (this == &other)
        return *this;
    log = other.log;
    lookup = other.lookup;
    backEndContext = other.backEndContext;
    camera = other.camera;
    time = other.time;
    std::memcpy(background, other.background, sizeof(background));
    sceneChangeTime = other.sceneChangeTime;
    screenDraw = other.screenDraw;
    drawFilter = other.drawFilter;
    multisample = other.multisample;
    pixelSize = other.pixelSize;
    drawingHandle = other.drawingHandle;
    material = other.material;
    std::memcpy(frameSlots, other.frameSlots, sizeof(frameSlots));
    grabImage = other.grabImage;
    isGrabSetup = other.isGrabSetup;
    pipelineRecreation = other.pipelineRecreation;
    modelRecreation = other.modelRecreation;
    return *this;
}

GraphicsUpdateArguments::~GraphicsUpdateArguments() = default;

void GraphicsUpdateArguments::setScreenDrawAll(bool draw)
{
    for (auto entry = screenDraw.begin(); entry != screenDraw.end(); ++entry)
        entry.value() = draw;
}

bool GraphicsUpdateArguments::shouldDraw(UUID const& id) const
{
    if (!drawFilter)
        return true;
    // An empty filter differs from a null one: null shows everything, while a table emptied by
    // Renderer::clearModels finds nothing and hides everything. An entry set to false and a
    // missing entry have the same effect.
    auto const found = drawFilter->find(id);
    return found != drawFilter->end() && found->second;
}
} // namespace KALTO
