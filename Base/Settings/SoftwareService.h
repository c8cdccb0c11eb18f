#pragma once

namespace KALTO
{
/// Marks a class as a service that a component offers to the rest of the program.
class SoftwareService
{
};
} // namespace KALTO
