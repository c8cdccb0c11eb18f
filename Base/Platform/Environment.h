#pragma once
#include <string>
#include <vector>

namespace KALTO::Platform::Environment
{
/// Whether the variable is set in the process environment, and its value.
bool Lookup(char const* name, std::string& value);

/// Sets NAME=value in a list of NAME=value entries: the entry of that name is replaced, or one is
/// appended.
void Overlay(std::vector<std::string>& environment, std::string const& name, std::string const& value);

/// The line NAME="value" of an environment file, with \, ", ` and $ escaped by a backslash.
std::string FileLine(std::string const& name, std::string const& value);

/// Writes the variable into an environment file (NAME="value" lines): the line of that name is
/// replaced, or one is appended; other lines stay. Missing folders are made (owner only), and the
/// file is replaced through a synced temporary file. 0 or the errno of the failure.
int WriteFileVariable(std::string const& file, std::string const& name, std::string const& value);
} // namespace KALTO::Platform::Environment
