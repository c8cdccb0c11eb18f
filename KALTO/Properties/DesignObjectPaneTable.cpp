/*
 * Keeps the single pane table, aborts on a slot filled twice, and lets a scope swap the table.
 */
#include "KALTO/Properties/DesignObjectPaneTable.h"

#include <cstdio>
#include <cstdlib>

namespace KALTO
{
DesignObjectPaneTable& DesignObjectPaneTable::Get()
{
    static DesignObjectPaneTable table;
    return table;
}

void DesignObjectPaneTable::FilledTwice()
{
    std::fputs("DesignObjectPaneTable: a pane slot was filled twice\n", stderr);
    std::abort();
}

DesignObjectPaneTable::ScopedOverride::ScopedOverride(DesignObjectPaneTable const& table)
    : m_saved(new DesignObjectPaneTable(Get()))
{
    Get() = table;
}

DesignObjectPaneTable::ScopedOverride::~ScopedOverride()
{
    // Nested overrides must end in reverse order, since each restores the table it found.
    Get() = *m_saved;
    delete m_saved;
}
} // namespace KALTO
