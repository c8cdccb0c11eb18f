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
    // Program-lifetime instances: the registry keeps the pointers and never deletes them.
    static ImageModelFactory images;
    static RockWorksFactory rockworks;
    static CRDFactory crd;
    static DTHFactory dth;
    static LandXMLFactory landxml;
    static QPHFactory qph;
    static AsciiDeploymentFactory deployments;
    static AsciiMeasurementFactory measurements;
    static AsciiStationFactory stations;
    // Registered on every call, not once per program: a registry that was cleared gets the formats back, and
    // one that holds them ends in the same order, since enabling moves a factory already listed to the front.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    ModelFactory::SetFallbackFactory([] { return std::make_unique<AsciiFactory>(); });
    ModelFactory& registry = ModelFactory::DefaultFactory();
    // The survey and mining formats first, then the column-template exchange formats.
    for (FormatHub* factory :
         {static_cast<FormatHub*>(&images), static_cast<FormatHub*>(&rockworks), static_cast<FormatHub*>(&crd),
          static_cast<FormatHub*>(&dth), static_cast<FormatHub*>(&landxml), static_cast<FormatHub*>(&qph),
          static_cast<FormatHub*>(&deployments), static_cast<FormatHub*>(&measurements),
          static_cast<FormatHub*>(&stations)})
        registry.addFactory(factory);
}
} // namespace KALTO
