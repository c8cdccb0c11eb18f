#pragma once
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/VertexProperty.h"

namespace KALTO
{
class File;
class String;
class TableColumn;
class SceneVertexTable;
class Geometry;
class Scene;
class TranslatedString;
using GeometryBuffer = Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// A handle of a top-level model: the root of one model tree, made from a title or a file. Held by a
/// lookup it lists its models, layers, materials and geometries.
class Scene : public Model
{
  public:
    Scene() noexcept = default;
    /// A new scene with that name. Scenes are always top level: an owner record passed by callers that
    /// have one does not become the scene's parent.
    explicit Scene(TranslatedString const& title, DesignObjectBase* owner = nullptr);
    /// A new scene named after the file without its extension, with property 21 the file.
    explicit Scene(File const& file, DesignObjectBase* owner = nullptr);
    /// Empty unless the model is top-level.
    Scene(Model const& model);

    [[nodiscard]] bool isApplicationOwned() const;
    /// The models below the scene in pre-order, without the scene.
    [[nodiscard]] ModelBuffer getSceneModels(bool with_layers, bool with_deleted) const;
    [[nodiscard]] ModelBuffer getSceneLayers(bool with_deleted) const;
    [[nodiscard]] MaterialBuffer getSceneMaterials() const;
    [[nodiscard]] GeometryBuffer getSceneGeometries() const;
    /// The tree's shared vertex columns (by vertex property or name), its index and fan columns; every
    /// geometry of the tree keeps its rows there. A missing column answers false / throws the "Geometry
    /// Error" exception.
    [[nodiscard]] bool hasVertexColumn(VertexProperty property) const;
    [[nodiscard]] bool hasVertexColumn(String const& name) const;
    [[nodiscard]] TableColumn& vertexColumn(VertexProperty property) const;
    [[nodiscard]] TableColumn& vertexColumn(String const& name) const;
    [[nodiscard]] bool hasIndexColumn() const;
    [[nodiscard]] TableColumn& indexColumn() const;
    /// Empty: the scene has no effects yet.
    [[nodiscard]] ModelBuffer getSceneEffects() const;

  private:
    /// The table once every live geometry of the tree has its rows there; null for an empty handle.
    [[nodiscard]] SceneVertexTable* joinedTable() const;
};
KALTO_RELOCATABLE(Scene);
} // namespace KALTO
