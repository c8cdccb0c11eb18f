/*
 * Finds the model that supplies a primitive's material, creates materials at the top of the tree,
 * and resets materials or modes across descendants.
 */
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
MaterialMode Model::getMaterialMode(PrimitiveProperty primitive) const
{
    return materialMode(primitive);
}

Model Model::getRootMaterialModel(PrimitiveProperty primitive) const
{
    if (hasMaterial(primitive))
        return *this;
    if (hasLayer() && getLayer().hasMaterial(primitive))
        return getLayer();
    // Each ancestor repeats the whole lookup, its layer included; one without a material whose
    // mode is not BY_PARENT ends the climb with an empty Model.
    if (getMaterialMode(primitive) == MaterialMode::BY_PARENT && getParent().isValid())
        return getParent().getRootMaterialModel(primitive);
    return Model();
}

Material Model::createSceneMaterial() const
{
    Model top = *this;
    // Stops at the last valid model, so a parentless one is its own top.
    while (top.getParent().isValid())
        top = top.getParent();
    return top.isValid() ? top.createChildMaterial(false) : Material();
}

void Model::clearMaterialDescendents(PrimitiveProperty primitive) const
{
    for (Model const& model : getDescendents(false, false))
        model.removeMaterial(primitive);
}

void Model::overrideMaterialDescendents(PrimitiveProperty primitive, MaterialMode mode) const
{
    for (Model const& model : getDescendents(false, false))
        model.setMaterialMode(primitive, mode);
}
} // namespace KALTO
