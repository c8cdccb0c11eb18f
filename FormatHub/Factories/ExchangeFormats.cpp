#include "FormatHub/Factories/ExchangeFormats.h"

#include "FormatHub/Delimited/AsciiDeploymentFactory.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "FormatHub/Delimited/AsciiStationFactory.h"
#include "FormatHub/Factories/ModelFactory.h"

#include <memory>
#include <mutex>

namespace KALTO
{
void ExchangeFormats::EnableAll()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       ModelFactory::SetFallbackFactory([] { return std::make_unique<AsciiFactory>(); });
                       ModelFactory& registry = ModelFactory::DefaultFactory();
                       // Program-lifetime instances: the registry keeps the pointers and never deletes them.
                       static AsciiDeploymentFactory deployments;
                       static AsciiMeasurementFactory measurements;
                       static AsciiStationFactory stations;
                       registry.addFactory(&deployments);
                       registry.addFactory(&measurements);
                       registry.addFactory(&stations);
                   });
}
} // namespace KALTO
