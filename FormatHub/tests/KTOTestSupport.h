#pragma once
// Projects built in memory and written or read through the project format, for the project file tests.
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <fstream>
#include <iterator>
#include <string>

namespace KALTO
{
/// Reaches the factory's private fix-ups.
class KTOFactoryTestPeer
{
  public:
    static void TidyUp(FactoryParameters const& parameters, Scene& scene, Buffer<UUID> const& ids,
                       std::uint64_t version, ModelBuffer& models, MaterialBuffer& materials, bool has_project,
                       Time now)
    {
        KTOFactory::DefaultFactory().tidyUpScene(parameters, scene, ids, version, models, materials, has_project, now);
    }
};
} // namespace KALTO

namespace KALTO::FormatHubTest
{
inline std::string ReadBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A request on the path for the project format.
inline FactoryParameters KTORequest(std::string const& path, DesignObjectLookup* lookup)
{
    FactoryParameters parameters(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    parameters.lookup = lookup;
    return parameters;
}
} // namespace KALTO::FormatHubTest
