#pragma once

#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

namespace KALTO
{
class QTModelManager;

/// What the appearance panes share: which material a target stands for and how a material property is
/// posted.

/// The material edited for the target: the target itself when its lookup holds it as a material; else the
/// root material of the primitive kind of the target as a model or layer, or, when that one is missing and a
/// fallback kind is given, the root material of the fallback kind; else an empty material. The caller holds
/// the lookup's read (or write) lock.
[[nodiscard]] Material EditedMaterialOf(QTDesignObject const* target, PrimitiveProperty primitive,
                                        PrimitiveProperty const* fallback = nullptr);

/// Posts a material-property command (kind 4) whose parameter text is the property's text form, "|" and the
/// value text, naming the material alone, without a time stamp of its own. Nothing without a lookup or for
/// an unset material id.
void PostMaterialProperty(QTModelManager* lookup, UUID const& material, Material::MaterialProperties property,
                          String const& value);
} // namespace KALTO
