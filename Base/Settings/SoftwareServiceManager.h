#pragma once

namespace KALTO
{
/// Marks a class as a registry of services.
class SoftwareServiceManager
{
};
} // namespace KALTO
