#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

#include <initializer_list>

namespace KALTO
{
class Model;
class QTDesignObject;

/// The parent object that a table of children is bound to (static members only): its model, read from the
/// parent's own lookup, its direct children of some types, and whether a model is one of its children. An
/// empty pointer binds nothing.
class TableParent
{
  public:
    TableParent() = delete;

    /// The parent's model; invalid for an empty pointer or an object that is no model.
    [[nodiscard]] static Model ModelOf(DynamicPointer<QTDesignObject> const& parent);
    /// The ids of the parent's direct children of each type in turn, in the order the model gives them.
    [[nodiscard]] static Buffer<UUID> ChildIDs(DynamicPointer<QTDesignObject> const& parent,
                                               std::initializer_list<String> types);
    /// Whether the model's parent is the bound one; true while none is bound.
    [[nodiscard]] static bool Accepts(DynamicPointer<QTDesignObject> const& parent, Model const& model);
};
} // namespace KALTO
