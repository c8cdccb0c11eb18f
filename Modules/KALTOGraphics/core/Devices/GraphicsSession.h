#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <cstdint>

namespace KALTO
{
class Geometry;
class Material;
class Model;
class Scene;

/// The scenes and cameras that the views of one device show, turned into render objects by the renderer
/// module's session that derives from it.
///
/// Every add and remove operation takes the write lock keyed by the session's address for its whole body
/// and sets needsSetup (an add of a camera already listed changes nothing). setupScene and addRenderObject
/// take no lock: the back end calls them holding the scene's read lock and the session's write lock.
class GraphicsSession : public GraphicsPipeline
{
  public:
    GraphicsSession();
    GraphicsSession(GraphicsSession const& other);
    GraphicsSession& operator=(GraphicsSession const& other);
    ~GraphicsSession() override;

    /// Enters the model with count 1 unless it is listed; sets needsSetup.
    virtual void addModel(UUID const& id);
    /// Appends the camera unless it is listed (then nothing changes).
    virtual void addCamera(UUID const& id);
    /// As addModel.
    virtual void addScene(UUID const& id);
    virtual void addMaterial(UUID const& id);
    virtual void addGeometry(UUID const& id);
    /// Loads the named shader family.
    virtual void readShader(String const& name) = 0;
    virtual void removeModel(UUID const& id);
    virtual void removeMaterial(UUID const& id);
    virtual void removeGeometry(UUID const& id);
    /// Removes the first equal entry; nothing when absent.
    virtual void removeCamera(UUID const& id);
    /// Rebuilds the render objects of the pending scenes and models; afterwards the pending set holds the
    /// scenes drawn, each with the number of pending entries that named it.
    virtual void setupScene(GraphicsUpdateArguments& args);
    /// The render object of one model drawn with one material.
    virtual void createRenderObject(Scene const& scene, Model const& model, Material const& material,
                                    Geometry const& geometry, PrimitiveProperty property) = 0;
    /// Creates the render objects of one model: one per distinct material of its solid, line and legacy
    /// slots that the scene holds.
    virtual void addRenderObject(GraphicsUpdateArguments& args, Model& model);
    /// A new pipeline drawing this session into one window.
    [[nodiscard]] virtual DynamicPointer<GraphicsPipeline> createRenderPipeline() = 0;
    /// Sets cleared; the back end reads and clears it at its next update.
    virtual void postClearAll();
    [[nodiscard]] virtual UUID deviceID() const = 0;
    /// Asks for a full set-up at the next update (under the session's write lock), so that it drops what
    /// it holds of deleted objects.
    void markChanged();

    // --- State the back end reads and clears ---------------------------------------------------------
    [[nodiscard]] Dictionary<UUID, std::uint32_t> const& pending() const noexcept { return m_pending; }
    [[nodiscard]] Buffer<UUID> const& cameras() const noexcept { return m_cameras; }
    [[nodiscard]] bool needsSetup() const noexcept { return m_needs_setup; }
    void setNeedsSetup(bool needs) noexcept { m_needs_setup = needs; }
    [[nodiscard]] bool cleared() const noexcept { return m_cleared; }
    void setCleared(bool cleared) noexcept { m_cleared = cleared; }

  protected:
    /// The scenes and models shown, each with a count.
    Dictionary<UUID, std::uint32_t> m_pending;
    /// The cameras drawn, in the order added, no duplicates.
    Buffer<UUID> m_cameras;
    bool m_needs_setup = true;
    bool m_cleared = false;
};
} // namespace KALTO
