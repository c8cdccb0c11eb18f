#pragma once
#include "Outside/Design/Iteration/ModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"

#include <functional>

namespace KALTO
{
/// A model walk driven by callbacks: the geometry callback for every visited model that shows a geometry
/// (Model::shownGeometry: its own or the one it links to), an optional filter that leaves a model out with
/// its subtree, and an optional model callback that sees every visited model. Either callback answering
/// skip_children keeps the walk out of the children.
class BasicModelIterator : public ModelIterator
{
  public:
    using GeometryCallback = std::function<ParseResult(Model const&, Geometry const&)>;

    /// Called for each live material a visited model holds (its own material children, in order).
    using MaterialCallback = std::function<ParseResult(Model const&, Material const&)>;

    explicit BasicModelIterator(GeometryCallback callback);
    /// A walk over the materials of the visited models.
    static BasicModelIterator ForMaterials(MaterialCallback callback);
    void setMaterialCallback(MaterialCallback callback);

    void setModelFilter(std::function<bool(Model const&)> filter);
    void setModelCallback(std::function<ParseResult(Model const&)> callback);

  protected:
    ParseResult parseModel(Model const& model) override;

  private:
    GeometryCallback m_callback;
    std::function<bool(Model const&)> m_filter;
    std::function<ParseResult(Model const&)> m_model_callback;
    MaterialCallback m_material_callback;
};
} // namespace KALTO
