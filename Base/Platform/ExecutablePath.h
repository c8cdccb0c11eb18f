#pragma once
#include <string>

namespace KALTO::Platform
{
/// The full path of the running executable; empty when the system does not tell it.
std::string ExecutablePath();
} // namespace KALTO::Platform
