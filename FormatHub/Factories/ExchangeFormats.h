#pragma once

namespace KALTO
{
/// The exchange formats of field and mine-planning programs that the program offers.
class ExchangeFormats
{
  public:
    /// Registers one program-lifetime instance of each exchange format factory with the program's registry.
    /// Calling it again registers the same instances again, which changes nothing but their order.
    static void EnableAll();
};
} // namespace KALTO
