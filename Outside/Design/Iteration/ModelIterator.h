#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
/// Walks model trees in pre-order, children in order, leaving out deleted models. What parseModel
/// answers decides whether the walk goes into a model's children. The walk keeps its own stack, so a
/// tree of any depth is safe.
class ModelIterator
{
  public:
    enum ParseResult : std::uint8_t
    {
        /// Go on into the model's children.
        parse_children = 0,
        /// Leave the model's children out.
        skip_children = 1
    };

    ModelIterator() = default;
    virtual ~ModelIterator() = default;

    void parseAll(Model const& model);
    void parseAll(Buffer<Model> const& models);

  protected:
    virtual ParseResult parseModel(Model const& model) = 0;

  private:
    Buffer<DesignObjectBase::Pointer> m_stack;
};
} // namespace KALTO
