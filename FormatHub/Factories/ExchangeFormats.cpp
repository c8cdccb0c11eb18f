#include "FormatHub/Factories/ExchangeFormats.h"

#include "FormatHub/Delimited/AsciiDeploymentFactory.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "FormatHub/Delimited/AsciiStationFactory.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/DTHFactory.h"
#include "FormatHub/Survey/ImageModelFactory.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "FormatHub/Survey/RockWorksFactory.h"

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
                       // The survey and mining formats first, then the column-template exchange formats.
                       static ImageModelFactory images;
                       static RockWorksFactory rockworks;
                       static CRDFactory crd;
                       static DTHFactory dth;
                       static LandXMLFactory landxml;
                       static QPHFactory qph;
                       registry.addFactory(&images);
                       registry.addFactory(&rockworks);
                       registry.addFactory(&crd);
                       registry.addFactory(&dth);
                       registry.addFactory(&landxml);
                       registry.addFactory(&qph);
                       static AsciiDeploymentFactory deployments;
                       static AsciiMeasurementFactory measurements;
                       static AsciiStationFactory stations;
                       registry.addFactory(&deployments);
                       registry.addFactory(&measurements);
                       registry.addFactory(&stations);
                   });
}
} // namespace KALTO
