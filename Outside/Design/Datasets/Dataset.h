#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Text/String.h"

#include <vector>

namespace KALTO
{
/// A named table of keyed places: each entry a key, a value text and a box.
class Dataset
{
  public:
    struct Entry
    {
        String key;
        String value;
        Bounds<3, double> bounds;
    };

    explicit Dataset(String name, std::vector<Entry> entries = {})
        : m_name(std::move(name)), m_entries(std::move(entries))
    {
    }
    virtual ~Dataset() = default;

    [[nodiscard]] String const& name() const noexcept { return m_name; }
    /// The entries in the order they were given.
    [[nodiscard]] std::vector<Entry> const& entries() const noexcept { return m_entries; }
    /// The first entry whose key has exactly these bytes; null when there is none.
    [[nodiscard]] Entry const* entry(String const& key) const;

  private:
    String m_name;
    std::vector<Entry> m_entries;
};

/// The named datasets of the process. None is built in: sources are registered by whoever has the data.
///
/// Thread safety: the registry is guarded by its lock (keyed by the manager's address).
class DatasetManager
{
  public:
    DatasetManager() = default;
    DatasetManager(DatasetManager const&) = delete;
    DatasetManager& operator=(DatasetManager const&) = delete;

    [[nodiscard]] static DatasetManager& DefaultManager();

    /// Registers the source, replacing one of the same name; an empty pointer is ignored.
    void addSource(DynamicPointer<Dataset> const& source);
    [[nodiscard]] bool hasSource(String const& name) const;
    /// The source of that name; empty when absent.
    [[nodiscard]] DynamicPointer<Dataset> source(String const& name) const;

  private:
    std::vector<DynamicPointer<Dataset>> m_sources;
};
} // namespace KALTO
