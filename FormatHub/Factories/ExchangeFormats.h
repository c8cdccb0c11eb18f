#pragma once

namespace KALTO
{
/// Registers the program's exchange formats with the program's registry of format factories: the
/// column-template factory as the fallback, then one instance of each exchange factory, living until the
/// program ends. The station template factory is registered last, so it owns the ".csv" extension; reads
/// and writes still reach each factory by the request's format id. Calling it again changes nothing, except
/// that formats or the fallback removed from the registry since come back.
class ExchangeFormats
{
  public:
    ExchangeFormats() = delete;

    static void EnableAll();
};
} // namespace KALTO
