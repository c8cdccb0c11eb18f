#pragma once
#include "Outside/Design/Iteration/ModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"

#include <functional>

namespace KALTO
{
/// A model walk driven by callbacks: the geometry callback for every visited model that has a geometry,
/// an optional filter that leaves a model out with its subtree, and an optional model callback that sees
/// every visited model. Either callback answering skip_children keeps the walk out of the children.
class BasicModelIterator : public ModelIterator
{
  public:
    using GeometryCallback = std::function<ParseResult(Model const&, Geometry const&)>;

    explicit BasicModelIterator(GeometryCallback callback);

    void setModelFilter(std::function<bool(Model const&)> filter);
    void setModelCallback(std::function<ParseResult(Model const&)> callback);

  protected:
    ParseResult parseModel(Model const& model) override;

  private:
    GeometryCallback m_callback;
    std::function<bool(Model const&)> m_filter;
    std::function<ParseResult(Model const&)> m_model_callback;
};
} // namespace KALTO
