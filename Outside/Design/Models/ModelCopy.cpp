// Copies of models, layers and geometries.
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

#include <unordered_map>
#include <vector>

namespace KALTO
{
Model Model::createSceneLayer(TranslatedString const& title) const
{
    if (!m_record)
        return Model();
    Model layer(m_record->createChild(DesignObjectBase::layer_kind));
    layer.setType("layer");
    layer.setProperty(DesignObjectBase::name_cell, title);
    return layer;
}

namespace
{
DesignObjectBase::Pointer CopyTreeTop(DesignObjectBase::Pointer record)
{
    for (DesignObjectBase::Pointer above = record ? record->parent() : record; above; above = above->parent())
        record = above;
    return record;
}
} // namespace

void Geometry::copyFrom(Geometry const& source, bool cells) const
{
    if (!m_record || !source.m_record || m_record == source.m_record)
        return;
    if (cells)
        m_record->copyContentFrom(*source.m_record);
    // The copy's rows go to this geometry's tree, whichever tree the source is in.
    data().copyFrom(source.data());
    invalidateBounds();
}

void Model::copyFrom(Model const& source, bool children, bool content, bool cells) const
{
    if (!m_record || !source.m_record || m_record == source.m_record)
        return;
    // Pairs of source and copy, walked without recursion.
    std::vector<std::pair<DesignObjectBase::Pointer, DesignObjectBase::Pointer>> pending{{source.m_record, m_record}};
    while (!pending.empty())
    {
        auto const [from, to] = pending.back();
        pending.pop_back();
        if (cells)
            to->copyContentFrom(*from);
        std::unordered_map<DesignObjectBase const*, DesignObjectBase::Pointer> copies;
        for (DesignObjectBase::Pointer const& child : from->children(false))
        {
            std::uint8_t const kind = child->kind();
            if (kind == DesignObjectBase::geometry_kind || kind == DesignObjectBase::material_kind)
            {
                // Without content a copy in the same tree shows the source's geometry; in another tree it gets
                // a geometry of its own, whose rows go to that tree's table and save with it.
                if (!content)
                {
                    if (kind != DesignObjectBase::geometry_kind || to->link(DesignObjectBase::link_geometry))
                        continue;
                    if (CopyTreeTop(from) == CopyTreeTop(to))
                    {
                        to->setLink(DesignObjectBase::link_geometry, child);
                        continue;
                    }
                }
                DesignObjectBase::Pointer const copy = to->createChild(kind);
                if (kind == DesignObjectBase::geometry_kind)
                    Geometry(DesignObject(copy)).copyFrom(Geometry(DesignObject(child)), true);
                else
                    Material(DesignObject(copy)).copyFrom(Material(DesignObject(child)));
                copies[child.get()] = copy;
            }
            else if (children && child->isKind(DesignObjectBase::model_kind))
            {
                DesignObjectBase::Pointer const copy = to->createChild(kind);
                copies[child.get()] = copy;
                pending.emplace_back(child, copy);
            }
        }
        // Material slots and the layer follow to the copies made here; links elsewhere stay as they were.
        for (unsigned slot = 0; slot < DesignObjectBase::link_count; ++slot)
        {
            DesignObjectBase::Pointer const target = from->link(slot);
            if (!target)
                continue;
            auto const copied = copies.find(target.get());
            if (copied != copies.end())
                to->setLink(slot, copied->second);
            else if (cells)
                to->setLink(slot, target);
        }
    }
    invalidateBounds();
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
