#pragma once
#include <string>
#include <vector>

#define KALTO_JOURNAL_EXPORT __attribute__((visibility("default")))

/// The record of what the test modules did, shared by the modules and the test program: every
/// module library links it, and the loader keeps one copy of it in the process.
namespace KALTO::Testing::ModuleJournal
{
KALTO_JOURNAL_EXPORT void Record(std::string const& entry);
KALTO_JOURNAL_EXPORT std::vector<std::string> Entries();
KALTO_JOURNAL_EXPORT void Clear();
} // namespace KALTO::Testing::ModuleJournal
