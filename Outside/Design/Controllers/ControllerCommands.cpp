/*
 * Implements three undoable edits: the presence of a set of models, the position of one vertex and
 * the thickness of one geometry. Each execute takes the write lock and lets is_undo choose the
 * direction, so one command object serves both ways. They go back by model id, by subtracting the
 * offset, or from values kept on the first run.
 */
#include "Outside/Design/Controllers/ControllerCommands.h"

#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Geometry.h"

namespace KALTO
{
MadeModelsCommand::MadeModelsCommand(Buffer<UUID> const& models, TranslatedString const& name) : m_name(name)
{
    target_ids = models;
    groupable = false;
    combinable = false;
}

void MadeModelsCommand::execute(DesignObjectLookup* lookup)
{
    if (!lookup)
        return;
    WLock const guard = lookup->writeLock();
    for (UUID const& id : target_ids)
    {
        // Running forward leaves models that are already there alone, so the command can be
        // recorded after they were made; only a run after an undo has to restore them.
        if (is_undo)
            lookup->eraseModel(id);
        else if (!lookup->hasModelID(id, false))
            lookup->restoreModel(id);
    }
}

// Returns an empty UUID and records nothing when there is no lookup or no model.
UUID MadeModelsCommand::Record(DesignObjectLookup* lookup, Buffer<UUID> const& models, TranslatedString const& name)
{
    if (!lookup || models.isEmpty())
        return UUID();
    DynamicPointer<DesignCommand> command(new MadeModelsCommand(models, name));
    command->time_stamp = Time::SystemTime();
    lookup->runCommand(command);
    return command->id;
}

MovedVertexCommand::MovedVertexCommand(UUID const& model, std::uint32_t vertex, Vector<3, double> const& offset)
    : m_vertex(vertex), m_offset(offset)
{
    target_ids.add(model);
    groupable = false;
    combinable = false;
}

void MovedVertexCommand::execute(DesignObjectLookup* lookup)
{
    if (!lookup || target_ids.isEmpty())
        return;
    WLock const guard = lookup->writeLock();
    Model const model = lookup->model(target_ids[0]);
    Geometry const geometry = model.isValid() ? model.shownGeometry() : Geometry();
    if (!geometry.isValid() || m_vertex >= geometry.vertexCount())
        return;
    Vector<3, double> const at = MeasureGeometry::ReadWorldVertex(model, m_vertex);
    // Undo subtracts from the present position instead of restoring a saved one: 5 moved by 2
    // gives 7, and undo gives 5 again.
    MeasureGeometry::WriteWorldVertex(model, m_vertex, geometry.vertexCount(), is_undo ? at - m_offset : at + m_offset,
                                      geometry.getGeometryType());
    model.invalidateBounds();
}

LineWidthCommand::LineWidthCommand(UUID const& geometry, double width) : m_width(width)
{
    target_ids.add(geometry);
    combinable = false;
}

void LineWidthCommand::execute(DesignObjectLookup* lookup)
{
    if (!lookup || target_ids.isEmpty())
        return;
    WLock const guard = lookup->writeLock();
    Geometry const geometry = lookup->geometry(target_ids[0]);
    if (!geometry.isValid())
        return;
    // Read once only; otherwise the undo run would take the new width for the old one and put
    // nothing back.
    if (!m_kept)
    {
        m_old_width = geometry.thickness();
        m_old_mode = geometry.thicknessMode();
        m_kept = true;
    }
    if (is_undo)
    {
        geometry.setThickness(m_old_width);
        geometry.setThicknessMode(Geometry::ThicknessMode(m_old_mode));
    }
    else
    {
        geometry.setThickness(m_width);
        // A thickness mode that is already set is kept.
        if (geometry.thicknessMode() == Geometry::no_thickness)
            geometry.setThicknessMode(Geometry::polyline_thickness);
    }
    geometry.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
