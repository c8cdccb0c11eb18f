// The edit kinds of ManagedDesignCommand: transforms, metadata, material colours and modes, mesh edits,
// slicing, grouping and exploding. Each forward run keeps copies of what it changes; undo puts them back.
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Project.h"

#include <cmath>

namespace KALTO
{
namespace
{
TranslatedString EditText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// The returned pointer owns the new command; command is a second, plain pointer to the same
// object. The factories fill the private argument fields through it while made keeps the object
// alive, and nothing may hold it longer than that.
DynamicPointer<DesignCommand> MakeEdit(std::uint32_t kind, ManagedDesignCommand*& command)
{
    command = new ManagedDesignCommand(kind);
    return DynamicPointer<DesignCommand>(command);
}

// Picks the kinds that applyEdit runs mesh by mesh. A new mesh kind needs an entry here and a case
// in applyEdit's mesh loop; without the entry it falls through to the per-object loop, which would
// only stamp the targets. Slicing is left out because it makes new models and changes no mesh.
bool EditIsGeometryKind(std::uint32_t kind)
{
    switch (kind)
    {
    case ManagedDesignCommand::SET_NORMAL_MODE:
    case ManagedDesignCommand::SET_WINDING_MODE:
    case ManagedDesignCommand::CALCULATE_TANGENTS:
    case ManagedDesignCommand::FLIP_NORMALS:
    case ManagedDesignCommand::SMOOTH_LAPLACIAN:
    case ManagedDesignCommand::SMOOTH_COTANGENT:
    case ManagedDesignCommand::REMOVE_SMOOTHING:
    case ManagedDesignCommand::MAKE_CLOSED_SOLID:
        return true;
    default:
        return false;
    }
}

/// The live triangle geometries the target names: itself, or every one at or below a model or layer.
void EditCollectMeshes(DesignObjectLookup& lookup, UUID const& id, Buffer<Geometry>& meshes)
{
    // The id is tried as a geometry first and as a model or layer second; an id that is neither
    // adds nothing.
    Buffer<Geometry> found;
    if (lookup.hasGeometryID(id, false))
        found.add(lookup.geometry(id));
    else if (Model const model = lookup.modelOrLayer(id); model.isValid())
    {
        for (Geometry const& geometry : model.getGeometryDescendents(true, 4294967294u))
            found.add(geometry);
    }
    for (Geometry const& geometry : found)
    {
        // Linework is passed over, so the polylines that slicing made for one target are not
        // sliced again when a later target contains them.
        if (geometry.getGeometryType() != GeometryType::TRIANGLES)
            continue;
        // meshes may already hold results of earlier targets. When a model and a geometry inside
        // it are both targets, the geometry must still be listed once: flipping it twice would
        // cancel out, and smoothing it twice would double the iterations.
        bool known = false;
        for (Geometry const& other : meshes)
            known = known || other == geometry;
        if (!known)
            meshes.add(geometry);
    }
}

/// The depth of a record below the top of its tree.
std::uint32_t EditDepth(Model model)
{
    // A record without a parent has depth 0, its child 1, its grandchild 2. The by-value parameter
    // serves as the cursor.
    std::uint32_t depth = 0;
    for (model = model.getParent(); model.isValid(); model = model.getParent())
        ++depth;
    return depth;
}
} // namespace

// --- Factories ---------------------------------------------------------------------------------------

DynamicPointer<DesignCommand> ManagedDesignCommand::SetTransform(Matrix<double, 4, 4> const& matrix)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_TRANSFORM, command);
    command->m_matrix = matrix;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetMetadata(String const& key, String const& value)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_METADATA, command);
    command->m_key = key;
    // The metadata value travels in the parameter text, so setParams() on this command replaces
    // the value and leaves the key.
    command->m_params = value;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetUVColor(RGBColor const& color)
{
    return SetUVColor(UVType::DIFFUSE, color);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetUVColor(UVType type, RGBColor const& color)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_UV_COLOR, command);
    // Kept as a number; the range is checked against UVTypeCount only when the command runs, and a
    // type out of range leaves the material unchanged.
    command->m_mode = static_cast<std::uint32_t>(type);
    command->m_color = color;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetModelMaterialMode(PrimitiveProperty primitive, MaterialMode mode)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_MODEL_MATERIAL_MODE, command);
    // The primitive kind borrows the count field, so editNumber() returns the primitive for this
    // kind and editMode() the material mode.
    command->m_number = static_cast<std::uint32_t>(primitive);
    command->m_mode = static_cast<std::uint32_t>(mode);
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetNormalMode(NormalMode mode, Angle<double> angle)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_NORMAL_MODE, command);
    command->m_mode = static_cast<std::uint32_t>(mode);
    // Stored in the raw units of Angle, from which applyEdit builds the same angle again.
    command->m_weights[0] = angle.units();
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SetWindingMode(WindingMode mode)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SET_WINDING_MODE, command);
    command->m_mode = static_cast<std::uint32_t>(mode);
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::CalculateTangents(bool tangents, bool bitangents)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(CALCULATE_TANGENTS, command);
    command->m_flags[0] = tangents;
    command->m_flags[1] = bitangents;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::FlipNormals()
{
    ManagedDesignCommand* command = nullptr;
    return MakeEdit(FLIP_NORMALS, command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SmoothLaplacianCommand(std::uint32_t iterations,
                                                                           double first_weight, double second_weight)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SMOOTH_LAPLACIAN, command);
    // The same three fields serve both smoothing kinds; applyEdit tells them apart by the kind
    // alone.
    command->m_number = iterations;
    command->m_weights[0] = first_weight;
    command->m_weights[1] = second_weight;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SmoothCotangentCommand(std::uint32_t iterations,
                                                                           double first_weight, double second_weight)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SMOOTH_COTANGENT, command);
    command->m_number = iterations;
    command->m_weights[0] = first_weight;
    command->m_weights[1] = second_weight;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::RemoveSmoothingCommand()
{
    ManagedDesignCommand* command = nullptr;
    return MakeEdit(REMOVE_SMOOTHING, command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::MakeClosedSolid(bool on)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(MAKE_CLOSED_SOLID, command);
    command->m_flags[0] = on;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::SliceIntoPolylines(Matrix<double, 4, 4> const& matrix,
                                                                       Vector<3, double> const& spacing)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(SLICE_INTO_POLYLINES, command);
    command->m_matrix = matrix;
    // One spacing for each axis of the matrix. Nothing is checked here; a bad spacing shows only
    // when the command runs.
    command->m_vector = spacing;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::Group(String const& name)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(GROUP, command);
    // Read only when a new group is made. A redo that brings the old group back does not write the
    // name again.
    command->m_params = name;
    return made;
}

DynamicPointer<DesignCommand> ManagedDesignCommand::Explode()
{
    ManagedDesignCommand* command = nullptr;
    return MakeEdit(EXPLODE, command);
}

DynamicPointer<DesignCommand> ManagedDesignCommand::MoveInto(UUID const& parent)
{
    ManagedDesignCommand* command = nullptr;
    DynamicPointer<DesignCommand> made = MakeEdit(MOVE_INTO, command);
    // Only the id is kept, and each run looks it up anew, so a destination that has gone by then
    // makes the run throw.
    command->m_destination = parent;
    return made;
}

// --- Running -----------------------------------------------------------------------------------------

void ManagedDesignCommand::keepState(DesignObjectBase::Pointer const& record)
{
    // The first copy in a run wins. When nested models are exploded, a child can be lifted twice;
    // a second copy would hold the transform after the first lift, and undo would stop halfway.
    for (KeptState const& state : m_states)
    {
        if (state.record == record)
            return;
    }
    DesignObjectBase::Pointer copy = DesignObjectBase::Create(record->kind(), record->uuid());
    copy->copyContentFrom(*record);
    // copyContentFrom alone does not complete a geometry: its rows need this second copy.
    // restoreKept makes the same pair of calls the other way round, and the two must stay matched.
    if (record->kind() == DesignObjectBase::geometry_kind)
        Geometry(DesignObject(copy)).copyFrom(Geometry(DesignObject(record)), false);
    m_states.push_back(KeptState{record, copy});
}

void ManagedDesignCommand::restoreKept()
{
    Time const now = Time::SystemTime();
    for (std::size_t i = m_states.size(); i-- > 0;)
    {
        KeptState const& state = m_states[i];
        // The content is written back into the existing record instead of putting the copy in its
        // place, so pointers to the record, such as those in m_moves, stay good.
        state.record->copyContentFrom(*state.copy);
        if (state.record->kind() == DesignObjectBase::geometry_kind)
            Geometry(DesignObject(state.record)).copyFrom(Geometry(DesignObject(state.copy)), false);
        Model(DesignObject(state.record)).invalidateBounds();
        // Stamped with the present time after the old content is back, so undo counts as a new
        // change to the object.
        DesignObject(state.record).updateDesignModifiedTime(now);
    }
}

void ManagedDesignCommand::undoStructure(DesignObjectLookup& lookup)
{
    // Moved records return first (a group is erased only once it is empty again), then made models go and
    // exploded ones come back, with what was deleted inside them deleted again.
    for (std::size_t i = m_moves.size(); i-- > 0;)
    {
        // Positions were taken one move at a time, so each holds only after the later moves are
        // reversed. With children A, B moved out in turn, counting from zero, A was recorded at 0
        // and B, by then first, also at 0. Backwards, B goes in at 0, then A at 0, which gives A,
        // B; forwards would give B, A.
        KeptMove const& move = m_moves[i];
        // This is where the record is now, such as the group, the destination or the exploded
        // model's parent, and not where it came from.
        if (DesignObjectBase::Pointer const now = move.record->parent())
            now->removeChild(move.record.get());
        // A model that stood on its own becomes a top-level model again.
        if (move.parent)
            move.parent->adoptChild(move.record, move.position);
        // Called after the parent has changed, as the forward moves do, so that the lookup's view
        // of top-level models follows the tree.
        lookup.updateModelTopLevel(Model(DesignObject(move.record)));
    }
    // Afterwards the list describes this undo alone; a redo of a group reads its first entry.
    m_unmade.clear();
    for (std::uint32_t i = m_made.size(); i-- > 0;)
    {
        // For this kind m_made lists the models the run erased, deepest first. Going backwards
        // restores outer models before those inside them, and their children were already put back
        // by the loop above.
        if (m_kind == EXPLODE)
        {
            (void)lookup.restoreModel(m_made[i]);
            continue;
        }
        // A made model leaves the tree altogether; the lookup keeps it deleted until clean-up, and a redo of
        // a group puts it back where it was.
        lookup.eraseModel(m_made[i]);
        // The model was erased on the line before, so the lookup is asked with true to reach it
        // all the same.
        Model const made = lookup.model(m_made[i], true);
        DesignObjectBase::Pointer const parent = made.isValid() ? made.record()->parent() : DesignObjectBase::Pointer();
        if (!parent)
            continue;
        // The position is read before the removal, which would lose it. The entry also holds the
        // record for a later redo.
        m_unmade.push_back(KeptMove{made.record(), parent, parent->childPosition(made.record().get())});
        parent->removeChild(made.record().get());
    }
    // Restoring an exploded model revives its whole subtree, so this must follow the loop above or
    // the old deletions would be lost.
    for (DesignObjectBase::Pointer const& record : m_dead)
        record->markSubtree(true, false);
    // Moving a record back does not reset its own transform; that comes from the kept cells,
    // written once the tree has its old shape.
    restoreKept();
}

void ManagedDesignCommand::runEdit(DesignObjectLookup& lookup)
{
    // Held for the whole run, undo and rollback included. The helpers called from here take no
    // lock themselves and rely on this one.
    WLock guard = lookup.writeLock();
    if (is_undo)
        return undoStructure(lookup);
    // Each forward run records from scratch. m_made and m_unmade are not cleared here, because the
    // redo of a group needs the group's id and its old place.
    m_states.clear();
    m_moves.clear();
    m_dead.clear();
    try
    {
        applyEdit(lookup);
    }
    catch (...)
    {
        // Nothing of a failed run stays.
        try
        {
            // An exception from the rollback is swallowed so that the bare throw below passes on
            // the one that made the run fail.
            undoStructure(lookup);
        }
        catch (...)
        {
        }
        // With the records gone, a later undo does not apply the failed run's changes a second
        // time.
        m_states.clear();
        m_moves.clear();
        m_dead.clear();
        // A group's id is kept because the rollback may have put that group in m_unmade. The next
        // run then brings it back without adding its id again, and undo finds it only through
        // m_made.
        if (m_kind != GROUP)
            m_made.clear();
        throw;
    }
}

void ManagedDesignCommand::applyEdit(DesignObjectLookup& lookup)
{
    Time const now = Time::SystemTime();
    if (m_kind == GROUP)
        return groupTargets(lookup);
    if (m_kind == EXPLODE)
        return explodeTargets(lookup);
    if (m_kind == MOVE_INTO)
        return moveTargets(lookup);
    if (EditIsGeometryKind(m_kind))
    {
        // Gathered over all targets before the first edit, so overlapping targets share one list
        // without repeats.
        Buffer<Geometry> meshes;
        for (UUID const& id : target_ids)
            EditCollectMeshes(lookup, id, meshes);
        ProgressInfo progress(EditText("Edit Geometry"), static_cast<InfoPipe*>(nullptr), 0.0f);
        for (Geometry const& mesh : meshes)
        {
            // Must come before the edit, since the copy is what undo writes back.
            keepState(mesh.record());
            switch (m_kind)
            {
            case SET_NORMAL_MODE:
                mesh.setNormalMode(NormalMode(m_mode), Angle<double>(m_weights[0]), progress);
                break;
            case SET_WINDING_MODE:
                mesh.setWindingMode(WindingMode(m_mode));
                break;
            case CALCULATE_TANGENTS:
                mesh.calculateTangentSpace(m_flags[0], m_flags[1]);
                break;
            case FLIP_NORMALS:
                mesh.flipNormals();
                break;
            case SMOOTH_LAPLACIAN:
            case SMOOTH_COTANGENT:
                mesh.smoothPositions(m_kind == SMOOTH_COTANGENT, m_number, m_weights[0], m_weights[1]);
                break;
            case REMOVE_SMOOTHING:
                (void)mesh.removeSmoothing();
                break;
            case MAKE_CLOSED_SOLID:
                mesh.makeClosedSolid(m_flags[0]);
                break;
            default:
                break;
            }
            // Done for every kind in the switch, also when the call happened to change nothing.
            mesh.invalidateBounds();
            mesh.updateModifiedTime(now);
        }
        return;
    }
    if (m_kind == SLICE_INTO_POLYLINES)
    {
        // Slices are made anew on each forward run, so the ids of an earlier run must not remain
        // for undo to erase again.
        m_made.clear();
        // Every spacing is checked before anything is made.
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            double const spacing = m_vector[axis];
            // NaN passes because it means that the axis is skipped; infinity, zero and negative
            // values throw. Spacings 0.5, NaN, 2 slice along X and Z, while 0.5, 0, 2 throws.
            if (!std::isnan(spacing) && (!std::isfinite(spacing) || !(spacing > 0.0)))
                throw Exception(EditText("Geometry Error"),
                                EditText("The slice spacing must be a positive finite distance"));
        }
        static char const* const axis_names[3] = {"X", "Y", "Z"};
        for (UUID const& id : target_ids)
        {
            Model const target = lookup.modelOrLayer(id);
            if (!target.isValid())
                continue;
            // A fresh list for each target: a mesh below two targets is sliced once for each, and
            // each target gets its own polylines.
            Buffer<Geometry> meshes;
            EditCollectMeshes(lookup, id, meshes);
            // Slicing works in world coordinates, but the points are stored below the target. For
            // a target shifted by 10 along X, world point (12, 1, 0) is stored as (2, 1, 0). This
            // relies on the new child keeping the transform it is created with.
            Matrix<double, 4, 4> const into_target = target.getCompleteTransform().invert();
            for (Geometry const& mesh : meshes)
            {
                Matrix<double, 4, 4> const world = mesh.getParent().getCompleteTransform();
                for (unsigned axis = 0; axis < 3; ++axis)
                {
                    if (std::isnan(m_vector[axis]))
                        continue;
                    for (auto const& line : mesh.slice(world, m_matrix, axis, m_vector[axis]))
                    {
                        // Each polyline becomes a model of its own holding one geometry. All those
                        // of one axis bear the same name, such as "Slice X".
                        Model const child = target.createChild();
                        child.setProperty(DesignObjectBase::name_cell, String("Slice ") + axis_names[axis]);
                        Geometry const geometry = child.createChildGeometry();
                        geometry.setGeometryType(GeometryType::LINEWORK);
                        geometry.setVertexSize(static_cast<std::uint32_t>(line.size()));
                        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION,
                                                                               TypeInfo{24, 8, 3, true, false, true});
                        Buffer<std::uint32_t> indices;
                        // Rows in the column start at the geometry's offset, while indices count
                        // from the geometry's first vertex. With offset 100 and three points, rows
                        // 100 to 102 are written and the indices are 0, 1, 2.
                        std::uint32_t const first = geometry.vertexOffset();
                        for (std::uint32_t v = 0; v < line.size(); ++v)
                        {
                            Vertex<3, double> const local =
                                into_target * Vertex<3, double>(line[v][0], line[v][1], line[v][2]);
                            for (std::uint32_t c = 0; c < 3; ++c)
                                positions.set(first + v, c, local[c]);
                            indices.add(v);
                        }
                        geometry.setIndices(indices);
                        child.updateModifiedTime(now);
                        // Undo finds the polyline model through this id.
                        m_made.add(child.uuid());
                    }
                }
            }
        }
        return;
    }
    for (UUID const& id : target_ids)
    {
        DesignObject const object = lookup.object(id);
        if (!object)
            continue;
        switch (m_kind)
        {
        case SET_TRANSFORM:
            keepState(object.record());
            if (object.isDesignType(DesignObjectBase::model_kind))
                Model(object).updateTransform(m_matrix, nullptr);
            else
                object.record()->writeMatrixCell(Model::transform_cell, m_matrix);
            break;
        case SET_METADATA:
            keepState(object.record());
            object.setMetaData(m_key, m_params);
            break;
        case SET_UV_COLOR:
        {
            Material material(object);
            if (!material.isValid() && object.isDesignType(DesignObjectBase::model_kind))
                material = Model(object).getRootMaterial(PrimitiveProperty::SOLID);
            // The continue statements in this switch go on to the next target, so a target without
            // a usable material is neither copied nor stamped.
            if (!material.isValid() || m_mode >= UVTypeCount)
                continue;
            // The material is what changes, so its record is kept and stamped, and not that of the
            // model that led to it.
            keepState(material.record());
            material.setUVColor(UVType(m_mode), m_color);
            material.updateModifiedTime(now);
            continue;
        }
        case SET_MODEL_MATERIAL_MODE:
            if (!object.isDesignType(DesignObjectBase::model_kind))
                continue;
            keepState(object.record());
            Model(object).setMaterialMode(PrimitiveProperty(m_number), MaterialMode(m_mode));
            break;
        default:
            break;
        }
        // Reached only by the cases that leave the switch with break, which are those that changed
        // the target itself.
        object.updateDesignModifiedTime(now);
    }
}

void ManagedDesignCommand::moveUnder(DesignObjectLookup& lookup, Model const& model, Model const& parent_model,
                                     Matrix<double, 4, 4> const& into, Time const& now)
{
    // The own transform is rewritten below, so the copy has to come first.
    keepState(model.record());
    // Read while the model still hangs under its old parent, because the complete transform
    // includes the parents above.
    Matrix<double, 4, 4> const world = model.getCompleteTransform();
    DesignObjectBase::Pointer const parent = model.record()->parent();
    // A model without a parent is recorded with a null parent; undo then detaches it and adopts it
    // nowhere, which makes it stand alone again.
    m_moves.push_back(KeptMove{model.record(), parent, parent ? parent->childPosition(model.record().get()) : 0u});
    if (parent)
        parent->removeChild(model.record().get());
    parent_model.record()->adoptChild(model.record(), 0xFFFFFFFFu);
    // Own transform = inverse of the new parent's world transform times the old world transform.
    // With the parent shifted by 10 and the model at 12 along X, the own shift becomes 2, and 10 +
    // 2 gives 12 again.
    model.setTransform(into * world);
    lookup.updateModelTopLevel(model);
    model.updateModifiedTime(now);
}

void ManagedDesignCommand::groupTargets(DesignObjectLookup& lookup)
{
    ModelBuffer models;
    for (UUID const& id : target_ids)
    {
        Model const model = lookup.modelOrLayer(id);
        // A project is never grouped; a model of its own beside it is.
        if (model.isValid() && !model.isLayer() &&
            (model.getParent().isValid() || model.type() != Project::TypeName()) &&
            models.indexOf(model) == ModelBuffer::npos)
            models.add(model);
    }
    // When no target can be grouped the run ends without an error and without an empty group.
    if (models.isEmpty())
        return;
    bool top_level = false;
    for (Model const& model : models)
        top_level = top_level || !model.getParent().isValid();
    // The nearest model above every target; with a target of its own, the active project.
    Model common = top_level ? lookup.activeProjectModel() : models[0].getParent();
    for (Model const& model : top_level ? ModelBuffer() : models)
    {
        // Raises common until it lies strictly above this target. For P/A/x and P/B/y it starts at
        // A, which holds x; y has only B and P above it, so common moves up to P. The search
        // starts at the target's parent, so a target is never its own common parent.
        while (common.isValid())
        {
            Model above = model.getParent();
            while (above.isValid() && !(above == common))
                above = above.getParent();
            if (above.isValid())
                break;
            common = common.getParent();
        }
    }
    // Happens when the targets lie in separate trees, or when a top-level target has no active
    // project to go under.
    if (!common.isValid())
        throw Exception(EditText("Command Error"), EditText("The objects to group have no common parent"));
    // A target inside another target moves with it.
    ModelBuffer moving;
    for (Model const& model : models)
    {
        // Looks for another target between this one and common. With A and A/x as targets only A
        // moves, and x keeps its place inside A.
        bool inside = false;
        for (Model above = model.getParent(); above.isValid() && !(above == common); above = above.getParent())
            inside = inside || models.indexOf(above) != ModelBuffer::npos;
        if (!inside)
            moving.add(model);
    }
    Time const now = Time::SystemTime();
    Model group;
    if (!m_unmade.empty())
    {
        // Copied by value, because clearing the list destroys the entry it came from.
        KeptMove const unmade = m_unmade.front();
        m_unmade.clear();
        // Redo: the record goes back under its old parent first and is then revived, so the group
        // keeps its id and position. m_made still holds that id.
        unmade.parent->adoptChild(unmade.record, unmade.position);
        group = lookup.restoreModel(unmade.record->uuid());
    }
    if (!group.isValid())
    {
        // The value stands for the end of the child list. If the first moving target is a direct
        // child of common, the group takes its place instead: grouping b and c of a, b, c gives a,
        // group.
        std::uint32_t index = 0xFFFFFFFFu;
        // moving is never empty here, since the topmost of the targets has no other target above
        // it.
        if (moving[0].getParent() == common)
            index = common.getChildIndex(moving[0]);
        group = common.createChild(index);
        group.setProperty(DesignObjectBase::name_cell, m_params);
        m_made.clear();
        m_made.add(group.uuid());
    }
    // Computed after the group is in its place, and once for all models, as moving models into it
    // does not alter its own transform.
    Matrix<double, 4, 4> const into_group = group.getCompleteTransform().invert();
    for (Model const& model : moving)
        moveUnder(lookup, model, group, into_group, now);
    group.invalidateBounds();
    group.updateModifiedTime(now);
    common.updateModifiedTime(now);
}

void ManagedDesignCommand::explodeTargets(DesignObjectLookup& lookup)
{
    Time const now = Time::SystemTime();
    m_made.clear();
    // Deepest first, so an exploded model inside another lands where the outer one's children go.
    ModelBuffer models;
    for (UUID const& id : target_ids)
    {
        Model const model = lookup.modelOrLayer(id);
        // Layers stay as they are, and so does a model without a parent, because its children
        // would have nowhere to go.
        if (model.isValid() && !model.isLayer() && model.getParent().isValid() &&
            models.indexOf(model) == ModelBuffer::npos)
            models.add(model);
    }
    // Insertion sort by falling depth: depths 1, 3, 2 become 3, 2, 1. The strict comparison keeps
    // targets of equal depth in their given order.
    for (std::uint32_t i = 1; i < models.size(); ++i)
        for (std::uint32_t j = i; j > 0 && EditDepth(models[j - 1]) < EditDepth(models[j]); --j)
            std::swap(models[j - 1], models[j]);
    for (Model const& model : models)
    {
        Model const parent = model.getParent();
        Matrix<double, 4, 4> const own = model.getTransform();
        // The children go in right behind the exploded model, which is still in the list. With a,
        // M, b and M at 1, its children c and d take 2 and 3, giving a, M, c, d, b.
        std::uint32_t position = parent.record()->childPosition(model.record().get());
        for (Model const& child : model.getChildren())
        {
            keepState(child.record());
            m_moves.push_back(
                KeptMove{child.record(), model.record(), model.record()->childPosition(child.record().get())});
            model.record()->removeChild(child.record().get());
            parent.record()->adoptChild(child.record(), ++position);
            // The new parent is the exploded model's own parent, so folding in that one transform
            // keeps the world placement: shifts of 5 and 2 become a single 7.
            child.setTransform(own * child.getTransform());
            lookup.updateModelTopLevel(child);
            child.updateModifiedTime(now);
        }
        // Notes what was already deleted inside the model. This must run before eraseModel, after
        // which old and new deletions look alike. Returning false stops at the top of a deleted
        // subtree, since undo marks the whole subtree again.
        model.record()->walk(false, true,
                             [&](DesignObjectBase::Pointer const& record)
                             {
                                 if (!record->isDeleted())
                                     return true;
                                 m_dead.add(record);
                                 return false;
                             });
        lookup.eraseModel(model.uuid());
        m_made.add(model.uuid());
        parent.invalidateBounds();
        parent.updateModifiedTime(now);
    }
}

void ManagedDesignCommand::moveTargets(DesignObjectLookup& lookup)
{
    Model const destination = lookup.modelOrLayer(m_destination);
    // Checked before the first move, so a missing destination or a layer leaves the tree
    // untouched.
    if (!destination.isValid() || destination.isLayer())
        throw Exception(EditText("Command Error"), EditText("The group to move into is not there"));
    Time const now = Time::SystemTime();
    // Stays right for the whole loop, because neither the destination nor a model above it is ever
    // moved.
    Matrix<double, 4, 4> const into = destination.getCompleteTransform().invert();
    for (UUID const& id : target_ids)
    {
        Model const model = lookup.modelOrLayer(id);
        // The last test also catches a target listed twice: after its first move it is already
        // under the destination. Models that were there from the start keep their order.
        if (!model.isValid() || model.isLayer() || model == destination || model.getParent() == destination)
            continue;
        if (!model.getParent().isValid() && model.type() == Project::TypeName())
            continue;
        // A model never goes inside itself.
        bool above = false;
        // Walks from the destination to the top. Moving A into P/A/B meets A on the way up and is
        // skipped; otherwise A would hang below its own descendant and the tree would hold a loop.
        for (Model up = destination; up.isValid() && !above; up = up.getParent())
            above = up == model;
        if (above)
            continue;
        // Fetched before the move, after which getParent() returns the destination.
        Model const old_parent = model.getParent();
        moveUnder(lookup, model, destination, into, now);
        if (old_parent.isValid())
        {
            old_parent.invalidateBounds();
            old_parent.updateModifiedTime(now);
        }
    }
    destination.invalidateBounds();
    destination.updateModifiedTime(now);
}
} // namespace KALTO
