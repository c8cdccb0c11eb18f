/*
 * Implements a handle on the root of a model tree: making the root record from a title or a file,
 * narrowing a model to a scene, and gathering what lies in the tree. The lookups walk the records
 * afresh at each call and return new buffers, so nothing is cached in the handle. The column
 * queries go through joinedTable, which has the geometries bring in their rows before it gives out
 * the shared table. An empty handle has no record; lookups then give empty buffers and column
 * accessors throw.
 */
#include "Outside/Design/Objects/Scene.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"

namespace KALTO
{
Scene::Scene(TranslatedString const& title, DesignObjectBase*) : Model(Model::Create())
{
    setProperty(DesignObjectBase::name_cell, title);
}

Scene::Scene(File const& file, DesignObjectBase*) : Model(Model::Create())
{
    setProperty(DesignObjectBase::name_cell, TranslatedString(file.getPath(File::NAME)));
    setProperty(DesignObjectBase::file_cell, file);
}

// A model that has a parent, or is itself invalid, turns into an empty handle instead of raising
// an error. Validity is tested first, so getParent is asked only of a valid model.
Scene::Scene(Model const& model) : Model(model.isValid() && !model.getParent().isValid() ? model : Model()) {}

bool Scene::isApplicationOwned() const
{
    return m_record && m_record->isApplicationOwned();
}

Buffer<Model> Scene::getSceneModels(bool with_layers, bool with_deleted) const
{
    Buffer<Model> list;
    if (!m_record)
        return list;
    m_record->walk(false, with_deleted,
                   [&](DesignObjectBase::Pointer const& record)
                   {
                       if (!record->isKind(DesignObjectBase::model_kind))
                           return false;
                       // A layer that is left out of the list still returns true, so the walk goes
                       // on into it and the models inside are found.
                       if (with_layers || !record->isKind(DesignObjectBase::layer_kind))
                           list.add(Model(record));
                       return true;
                   });
    return list;
}

Buffer<Model> Scene::getSceneLayers(bool with_deleted) const
{
    Buffer<Model> list;
    // The list must be asked for with layers: with false they would be dropped before isLayer
    // could pick them.
    for (Model const& model : getSceneModels(true, with_deleted))
    {
        if (model.isLayer())
            list.add(model);
    }
    return list;
}

Buffer<Material> Scene::getSceneMaterials() const
{
    return getMaterialDescendents(false);
}

Buffer<Geometry> Scene::getSceneGeometries() const
{
    Buffer<Geometry> list;
    if (!m_record)
        return list;
    m_record->walk(true, false,
                   [&](DesignObjectBase::Pointer const& record)
                   {
                       if (record->isKind(DesignObjectBase::geometry_kind))
                           list.add(Geometry(DesignObject(record)));
                       // Only models are descended into, so the walk does not look below a
                       // geometry or a material.
                       return record->isKind(DesignObjectBase::model_kind);
                   });
    return list;
}

SceneVertexTable* Scene::joinedTable() const
{
    if (!m_record)
        return nullptr;
    // The result is dropped because the call is made for its effect: it puts the geometry's rows
    // into the shared table. It must come before the table is handed out, and it runs at each
    // query, so geometries added since the last one are included.
    for (Geometry const& geometry : getSceneGeometries())
        (void)geometry.data(true);
    return m_record->vertexTable().get();
}

namespace
{
// Marked as not returning, which lets the accessors dereference their column straight after the
// check.
[[noreturn]] void ThrowNoSceneColumn()
{
    throw Exception(
        TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
        TranslatedString(Translator::DefaultLabel("The scene has no such column"), "The scene has no such column"),
        false);
}
} // namespace

bool Scene::hasVertexColumn(VertexProperty property) const
{
    return hasVertexColumn(GeometryData::Label(property));
}

bool Scene::hasVertexColumn(String const& name) const
{
    SceneVertexTable const* table = joinedTable();
    return table != nullptr && table->find(name) != nullptr;
}

TableColumn& Scene::vertexColumn(VertexProperty property) const
{
    return vertexColumn(GeometryData::Label(property));
}

TableColumn& Scene::vertexColumn(String const& name) const
{
    SceneVertexTable const* table = joinedTable();
    // A missing table and an unknown name both end as a null column, so one check covers the two.
    TableColumn* column = table != nullptr ? table->find(name) : nullptr;
    if (column == nullptr)
        ThrowNoSceneColumn();
    return *column;
}

bool Scene::hasIndexColumn() const
{
    SceneVertexTable const* table = joinedTable();
    return table != nullptr && table->hasIndexColumn();
}

TableColumn& Scene::indexColumn() const
{
    SceneVertexTable const* table = joinedTable();
    if (table == nullptr || !table->hasIndexColumn())
        ThrowNoSceneColumn();
    return *table->findIndexColumn();
}

Buffer<Model> Scene::getSceneEffects() const
{
    return Buffer<Model>();
}
} // namespace KALTO
