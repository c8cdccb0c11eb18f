#pragma once

#include "Base/Containers/DynamicPointer.h"

#include <functional>

namespace KALTO
{
class Model;
class QTDesignObject;

/// Runs an edit of the action model an editor shows, under its scene's write lock. Returns false, without calling
/// the edit, when the editor has no target or the model is gone.
bool EditBuildActionModel(DynamicPointer<QTDesignObject> const& target, std::function<void(Model const&)> const& edit);
} // namespace KALTO
