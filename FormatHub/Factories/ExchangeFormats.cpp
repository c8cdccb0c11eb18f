#include "FormatHub/Factories/ExchangeFormats.h"

#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/DTHFactory.h"
#include "FormatHub/Survey/ImageModelFactory.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "FormatHub/Survey/RockWorksFactory.h"

namespace KALTO
{
namespace
{
/// The survey and mining formats, in the order they are registered.
void enableSurveyFormats(ModelFactory& registry)
{
    // Never freed: the registry keeps the pointers until the program ends.
    static ImageModelFactory* const images = new ImageModelFactory();
    static RockWorksFactory* const rockworks = new RockWorksFactory();
    static CRDFactory* const crd = new CRDFactory();
    static DTHFactory* const dth = new DTHFactory();
    static LandXMLFactory* const landxml = new LandXMLFactory();
    static QPHFactory* const qph = new QPHFactory();
    registry.addFactory(images);
    registry.addFactory(rockworks);
    registry.addFactory(crd);
    registry.addFactory(dth);
    registry.addFactory(landxml);
    registry.addFactory(qph);
}
} // namespace

void ExchangeFormats::EnableAll()
{
    enableSurveyFormats(ModelFactory::DefaultFactory());
}
} // namespace KALTO
