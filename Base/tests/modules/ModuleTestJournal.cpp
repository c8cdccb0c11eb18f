/*
 * Keeps one process-wide list of strings, built on first use, which recording appends to, reading
 * copies and clearing empties.
 */
#include "ModuleTestJournal.h"

namespace KALTO::Testing::ModuleJournal
{
namespace
{
std::vector<std::string>& Journal()
{
    static std::vector<std::string> entries;
    return entries;
}
} // namespace

void Record(std::string const& entry)
{
    Journal().push_back(entry);
}

std::vector<std::string> Entries()
{
    return Journal();
}

void Clear()
{
    Journal().clear();
}
} // namespace KALTO::Testing::ModuleJournal
