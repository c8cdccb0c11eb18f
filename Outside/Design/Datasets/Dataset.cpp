/*
 * Finds datasets by name and entries by key with linear searches over exact bytes, the manager's
 * list being read and changed under locks keyed by its own address.
 */
#include "Outside/Design/Datasets/Dataset.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

#include <cstring>

namespace KALTO
{
namespace
{
bool SameDatasetBytes(String const& a, String const& b)
{
    // Sizes are compared first, so memcmp stays within both texts: "ab" and "abc" differ before a
    // byte is read.
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}
} // namespace

Dataset::Entry const* Dataset::entry(String const& key) const
{
    for (Entry const& candidate : m_entries)
        if (SameDatasetBytes(candidate.key, key))
            return &candidate;
    return nullptr;
}

DatasetManager& DatasetManager::DefaultManager()
{
    static DatasetManager manager;
    return manager;
}

void DatasetManager::addSource(DynamicPointer<Dataset> const& source)
{
    if (!source)
        return;
    WLock guard(static_cast<void const*>(this));
    for (DynamicPointer<Dataset>& existing : m_sources)
        if (SameDatasetBytes(existing->name(), source->name()))
        {
            // Replacing in place keeps each name once in the list, at its old position.
            existing = source;
            return;
        }
    m_sources.push_back(source);
}

bool DatasetManager::hasSource(String const& name) const
{
    // The lock is gone once source() returns, so a caller that needs the dataset itself should
    // call source() and test the pointer.
    return static_cast<bool>(source(name));
}

DynamicPointer<Dataset> DatasetManager::source(String const& name) const
{
    RLock guard(static_cast<void const*>(this));
    for (DynamicPointer<Dataset> const& existing : m_sources)
        if (SameDatasetBytes(existing->name(), name))
            return existing;
    return DynamicPointer<Dataset>();
}
} // namespace KALTO
