/*
 * Keeps track of what a session has to draw and turns it into render objects. The add and remove
 * methods take the write lock keyed by the session's address, update the pending ids or the camera
 * list, and raise the setup flag. Scene setup then resolves each pending id to its scene, creates
 * that scene's render objects once, and keeps the scene ids as the new pending table. Creating a
 * render object is left to createRenderObject, called once per material kind that applies.
 */
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"

#include "Base/Threads/WLock.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
GraphicsSession::GraphicsSession() = default;

GraphicsSession::GraphicsSession(GraphicsSession const& other)
    : GraphicsPipeline(other), m_pending(other.m_pending), m_cameras(other.m_cameras),
      m_needs_setup(other.m_needs_setup), m_cleared(other.m_cleared)
{
}

GraphicsSession& GraphicsSession::operator=(GraphicsSession const& other)
{
    if (this != &other)
    {
        m_pending = other.m_pending;
        m_cameras = other.m_cameras;
        m_needs_setup = other.m_needs_setup;
        m_cleared = other.m_cleared;
    }
    return *this;
}

GraphicsSession::~GraphicsSession() = default;

void GraphicsSession::addModel(UUID const& id)
{
    WLock lock(this);
    // An id already present keeps its count, but setup is requested all the same.
    if (m_pending.find(id) == m_pending.end())
        m_pending.add(id, 1u);
    m_needs_setup = true;
}

void GraphicsSession::markChanged()
{
    WLock lock(this);
    m_needs_setup = true;
}

// A camera already in the list returns early and does not request setup.
void GraphicsSession::addCamera(UUID const& id)
{
    WLock lock(this);
    for (UUID const& camera : m_cameras)
        if (camera == id)
            return;
    m_cameras.add(id);
    m_needs_setup = true;
}

void GraphicsSession::addScene(UUID const& id)
{
    // Scene and model ids share one table; setupScene tells them apart by lookup.
    addModel(id);
}

// The id is not needed, because setup reads materials from the models themselves. The same holds
// for geometries and for the matching remove methods.
void GraphicsSession::addMaterial(UUID const&)
{
    WLock lock(this);
    m_needs_setup = true;
}

void GraphicsSession::addGeometry(UUID const&)
{
    WLock lock(this);
    m_needs_setup = true;
}

void GraphicsSession::removeModel(UUID const& id)
{
    // After a setup the table holds scene ids, so a model id may no longer be in it; the raised
    // flag is what reports the removal.
    WLock lock(this);
    m_pending.erase(id);
    m_needs_setup = true;
}

void GraphicsSession::removeMaterial(UUID const&)
{
    WLock lock(this);
    m_needs_setup = true;
}

void GraphicsSession::removeGeometry(UUID const&)
{
    WLock lock(this);
    m_needs_setup = true;
}

// An unknown id changes nothing and requests no setup.
void GraphicsSession::removeCamera(UUID const& id)
{
    WLock lock(this);
    for (std::uint32_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i] == id)
        {
            m_cameras.removeAt(i);
            m_needs_setup = true;
            return;
        }
}

// Rebuilds from the pending ids and replaces them with the scenes found, each with the number of
// entries that named it. If a scene and two of its models are pending, its objects are created
// once and the table ends up holding that scene with count 3. Ids that resolve to neither a scene
// nor a model drop out.
void GraphicsSession::setupScene(GraphicsUpdateArguments& args)
{
    Dictionary<UUID, std::uint32_t> done;
    DesignObjectLookup* const lookup = args.lookup;
    if (lookup)
    {
        // Adds the render objects of a scene the first time one of the pending entries names it.
        auto addSceneObjects = [&](Scene scene, ModelBuffer const& models)
        {
            UUID const id = scene.uuid();
            auto const found = done.find(id);
            if (found != done.end())
            {
                ++found.value();
                return;
            }
            done.add(id, 1u);
            for (Model const& model : models)
            {
                // addRenderObject takes a non-const reference, while the loop yields const models.
                Model drawn = model;
                addRenderObject(args, drawn);
            }
            addRenderObject(args, scene);
        };
        for (auto const& entry : m_pending)
        {
            Scene const scene = lookup->scene(entry.first, false);
            if (scene.isValid())
            {
                // A deleted scene is skipped here and, through the continue, is not tried as a
                // model either, so its id leaves the table.
                if (!scene.isDeleted())
                    addSceneObjects(scene, scene.getSceneModels(false, false));
                continue;
            }
            Model const model = lookup->model(entry.first, false);
            if (model.isValid())
                addSceneObjects(model.getScene(), model.getSceneModels(false, false));
        }
    }
    m_pending.swap(done);
}

// Creates up to three render objects for one model, all sharing its shown geometry. Models that
// are deleted, unknown to the lookup or without valid geometry get none.
void GraphicsSession::addRenderObject(GraphicsUpdateArguments& args, Model& model)
{
    DesignObjectLookup* const lookup = args.lookup;
    if (!lookup || !lookup->hasModelID(model.uuid(), false) || model.isDeleted())
        return;
    Geometry const geometry = model.shownGeometry();
    if (!geometry.isValid())
        return;
    Scene const scene = model.getScene();
    // A solid or line material counts only if its own default property matches the kind asked for,
    // which keeps out a material returned for a different kind.
    Material const solid = model.getRootMaterial(PrimitiveProperty::SOLID);
    if (solid.isValid() && solid.defaultRenderProperty() == PrimitiveProperty::SOLID &&
        lookup->hasMaterialID(solid.uuid(), false))
        createRenderObject(scene, model, solid, geometry, PrimitiveProperty::SOLID);
    Material const lines = model.getRootMaterial(PrimitiveProperty::LINES);
    if (lines.isValid() && lines.defaultRenderProperty() == PrimitiveProperty::LINES &&
        lookup->hasMaterialID(lines.uuid(), false))
        createRenderObject(scene, model, lines, geometry, PrimitiveProperty::LINES);
    Material const legacy = model.getRootMaterial(PrimitiveProperty::LEGACY);
    // A legacy material equal to the solid or line one gets no further object.
    if (legacy.isValid() && !(legacy == lines) && !(legacy == solid) && lookup->hasMaterialID(legacy.uuid(), false))
        createRenderObject(scene, model, legacy, geometry, PrimitiveProperty::LEGACY);
}

void GraphicsSession::postClearAll()
{
    // Only notes the request; the pending ids and cameras stay as they are.
    m_cleared = true;
}
} // namespace KALTO
