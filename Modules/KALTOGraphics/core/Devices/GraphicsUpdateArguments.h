#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Material.h"

#include <cstdint>

namespace KALTO
{
class DesignObjectLookup;
class Image;
class InfoPipe;

/// The state of one graphics update or frame: owned by value by the updater and by every renderer, which
/// copies the updater's shared parts into its own before each frame. A plain record; the fields stand in
/// this order on purpose (the renderer module reads them).
///
/// The draw filter is shared with the camera that owns it; copies share it too.
class GraphicsUpdateArguments
{
  public:
    /// The time is Time::SystemTime(); everything else as listed below.
    GraphicsUpdateArguments();
    GraphicsUpdateArguments(GraphicsUpdateArguments const& other);
    GraphicsUpdateArguments& operator=(GraphicsUpdateArguments const& other);
    ~GraphicsUpdateArguments();

    [[nodiscard]] bool needsModelRecreation() const noexcept { return modelRecreation; }
    void setModelRecreation(bool recreate) noexcept { modelRecreation = recreate; }
    /// Model or pipeline recreation is wanted.
    [[nodiscard]] bool needsPipelineRecreation() const noexcept { return modelRecreation || pipelineRecreation; }
    void setPipelineRecreationNeeded() noexcept { pipelineRecreation = true; }
    void finishPipelineRecreation() noexcept { pipelineRecreation = false; }
    /// The back end records a frame.
    [[nodiscard]] bool isDrawing() const noexcept { return drawingHandle != 0; }
    /// Sets the value of every entry of screenDraw.
    void setScreenDrawAll(bool draw);
    /// True without a filter; else the filter's value, false for an object the filter does not list.
    [[nodiscard]] bool shouldDraw(UUID const& id) const;

    /// Where progress lines and warnings go (not owned).
    InfoPipe* log = nullptr;
    /// The scene being drawn (not owned).
    DesignObjectLookup* lookup = nullptr;
    /// The back end's own value; not read here.
    std::uint64_t backEndContext = 0;
    /// The camera being drawn; unset (all bytes 0xFF) at first.
    UUID camera;
    /// The time of this update or frame.
    Time time;
    /// The camera's background colour bytes: red, green, blue, alpha.
    std::uint8_t background[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    /// The last change that forces objects to be rebuilt.
    Time sceneChangeTime{0};
    /// Per camera: whether its view must be drawn again.
    Dictionary<UUID, bool> screenDraw;
    /// The camera's table of the objects it shows; null: all.
    DynamicPointer<Dictionary<UUID, bool>> drawFilter;
    std::uint32_t multisample = 0;
    Vector<2, std::uint32_t> pixelSize{0xFFFFFFFFu, 0xFFFFFFFFu};
    /// Not zero while the back end records a frame.
    std::uint64_t drawingHandle = 0;
    /// The back end's own value; not read here.
    Material material;
    /// The back end's frame bookkeeping; the second is the frame in flight, the third is cleared before
    /// every frame.
    std::uint32_t frameSlots[4] = {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu};
    /// When set, the next frame is copied into this image (not owned).
    Image* grabImage = nullptr;
    /// Tells the back end to create its grab resources; copied from the updater on every recreation pass.
    bool isGrabSetup = false;
    bool pipelineRecreation = true;
    bool modelRecreation = true;
};
} // namespace KALTO
