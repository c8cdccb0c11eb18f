/*
 * Brings one design tree in line with another in place: children that match by kind and UUID stay
 * the same records and take over the source's content, unmatched source children are adopted, and
 * target children the source lacks are queued for deletion. A stack of target and source pairs
 * drives the descent, and a later pass redirects copied links. The lookup's lock, if there is a
 * lookup, spans the whole run, while m_leaf guards single records during field writes. Scene
 * refresh and deletions come last, when the tree has its final shape.
 */
#include "Base/Threads/WLock.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/DesignObjectBase.h"

#include <unordered_map>
#include <vector>

namespace KALTO
{
void DesignObjectBase::updateTreeFrom(DesignObjectBase& source, bool with_children)
{
    if (&source == this)
        return;
    DesignObjectLookup* holder = lookup();
    WLock tree_lock(holder ? holder->lockPtr() : nullptr);
    struct Pair
    {
        DesignObjectBase* target;
        DesignObjectBase* source;
    };
    std::unordered_map<DesignObjectBase const*, DesignObjectBase*> matched;
    std::vector<UUID> removed;
    std::vector<Pair> pending{{this, &source}};
    while (!pending.empty())
    {
        Pair const pair = pending.back();
        pending.pop_back();
        matched[pair.source] = pair.target;
        pair.target->copyContentFrom(*pair.source);
        DynamicPointer<GeometryData> const data = pair.source->findGeometryData();
        // The source is read before m_leaf is taken, so no call into the source happens under the
        // target's lock.
        Pointer links[link_count];
        bool const owned = pair.source->isApplicationOwned();
        for (unsigned slot = 0; slot < link_count; ++slot)
            links[slot] = pair.source->link(slot);
        {
            std::lock_guard guard(pair.target->m_leaf);
            pair.target->m_geometry_data = data;
            pair.target->m_application_owned = owned;
            // An empty link must still clear an older one, but only where m_rare exists; otherwise
            // there is nothing to clear.
            for (unsigned slot = 0; slot < link_count; ++slot)
                if (links[slot] || pair.target->m_rare)
                    pair.target->rareLocked().links[slot] = links[slot];
        }
        if (!with_children)
            continue;
        Buffer<Pointer> const sources = pair.source->children(false);
        Buffer<Pointer> existing = pair.target->children(true);
        // Source order comes first, leftovers last: target A, B, C with source C, D, A gives C, D,
        // A, B, and B is queued in removed.
        Buffer<Pointer> children;
        // An existing child can match only once. If two source children share its kind and UUID,
        // the first takes it and the second is adopted.
        std::vector<std::uint8_t> taken(existing.size(), 0);
        for (Pointer const& child : sources)
        {
            UUID const id = child->uuid();
            std::uint32_t found = existing.size();
            for (std::uint32_t i = 0; i < existing.size() && found == existing.size(); ++i)
            {
                if (!taken[i] && !existing[i]->isDeleted() && existing[i]->kind() == child->kind() &&
                    existing[i]->uuid() == id)
                    found = i;
            }
            if (found < existing.size())
            {
                taken[found] = 1;
                children.add(existing[found]);
                pending.push_back(Pair{existing[found].get(), child.get()});
            }
            else
            {
                // Moves into this tree; the source keeps no say over it.
                {
                    std::lock_guard guard(child->m_leaf);
                    child->m_parent = pair.target;
                }
                children.add(child);
            }
        }
        // What the source lacks goes through the lookup's deletion, so it stays until clean-up.
        for (std::uint32_t i = 0; i < existing.size(); ++i)
        {
            if (taken[i])
                continue;
            if (!existing[i]->isDeleted())
                removed.push_back(existing[i]->uuid());
            children.add(existing[i]);
        }
        std::lock_guard guard(pair.target->m_leaf);
        pair.target->m_children = std::move(children);
        pair.target->childrenChanged();
    }

    // Links that pointed at matched source records now point at their matches.
    Buffer<Pointer> records;
    walk(true, true,
         [&](Pointer const& record)
         {
             records.add(record);
             return true;
         });
    std::unordered_map<DesignObjectBase const*, Pointer> shares;
    for (Pointer const& record : records)
        shares[record.get()] = record;
    for (Pointer const& record : records)
    {
        for (unsigned slot = 0; slot < link_count; ++slot)
        {
            Pointer const target = record->link(slot);
            if (!target)
                continue;
            // A copied link to source record S, matched with T, becomes a link to T; links to
            // adopted or unrelated records have no entry here and stay.
            auto const match = matched.find(target.get());
            if (match != matched.end() && shares.count(match->second) != 0)
                record->setLink(slot, shares[match->second]);
        }
    }

    if (holder == nullptr)
    {
        for (UUID const& id : removed)
        {
            for (Pointer const& record : records)
            {
                if (record->uuid() == id)
                    record->markSubtree(true, false);
            }
        }
        return;
    }
    Pointer top;
    for (Pointer const& record : records)
    {
        if (record.get() == this)
            top = record;
    }
    // The refresh is asked for at the topmost ancestor, which may lie above this record.
    while (top && top->parent())
        top = top->parent();
    if (top)
        holder->refreshScene(top->uuid(), false);
    for (UUID const& id : removed)
        holder->deleteObject(id);
}
} // namespace KALTO
