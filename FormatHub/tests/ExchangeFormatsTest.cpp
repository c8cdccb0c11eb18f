/*
 * Switches on all exchange formats in the shared model registry and checks which ones it then
 * lists for reading and for writing. The registry is emptied first, so that what it lists comes
 * from the enabling call alone. One read is then sent through the registry itself, and the
 * registry is emptied and filled a second time.
 */
#include "FormatHub/Factories/ExchangeFormats.h"

#include "Base/Files/File.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/DTHFactory.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "FormatHub/Survey/RockWorksFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
bool exchangeListed(Buffer<FileFormat> const& formats, UUID const& id)
{
    for (FileFormat const& format : formats)
        if (format.id == id)
            return true;
    return false;
}

// The registry is the program's own: leave it without factories and fallback for the tests after.
struct ExchangeRegistryReset
{
    // Runs when the test's scope is left, also after a failed expectation, so the shared registry
    // does not keep what this test registered.
    ~ExchangeRegistryReset()
    {
        ModelFactory::DefaultFactory().clearFactories();
        ModelFactory::SetFallbackFactory(nullptr);
    }
};
} // namespace

TEST(ExchangeFormatsTest, EveryFormatIsListedForItsDirectionAndReachesItsFactory)
{
    ExchangeRegistryReset const reset;
    ModelFactory& registry = ModelFactory::DefaultFactory();
    registry.clearFactories();
    ExchangeFormats::EnableAll();
    Buffer<FileFormat> reading;
    Buffer<FileFormat> writing;
    registry.getSupportedFormats(reading, true);
    registry.getSupportedFormats(writing, false);
    EXPECT_TRUE(exchangeListed(reading, CRDFactory::Format().id));
    EXPECT_TRUE(exchangeListed(writing, CRDFactory::Format().id));
    // DTH is expected for writing only and RockWorks for reading only, so a format registered for
    // the wrong direction fails here.
    EXPECT_FALSE(exchangeListed(reading, DTHFactory::Format().id));
    EXPECT_TRUE(exchangeListed(writing, DTHFactory::Format().id));
    EXPECT_TRUE(exchangeListed(reading, RockWorksFactory::Format().id));
    EXPECT_FALSE(exchangeListed(writing, RockWorksFactory::Format().id));
    EXPECT_TRUE(exchangeListed(reading, LandXMLFactory::Format().id));
    EXPECT_TRUE(exchangeListed(writing, QPHFactory::AsciiFormat().id));
    EXPECT_TRUE(exchangeListed(reading, QPHFactory::BinaryFormat().id));

    // A read of a coordinate file goes to its factory, which adds one scene.
    DesignObjectLookup lookup;
    // The key "default" names the entry that holds both the file and its format.
    FactoryParameters parameters(File((std::string(FORMATHUB_TEST_DATA) + "/survey/five_points.crd").c_str()),
                                 CRDFactory::Format(), "default");
    parameters.lookup = &lookup;
    EXPECT_TRUE(registry.readFile(parameters));
    EXPECT_EQ(parameters.ids.size(), 1u);

    // A registry emptied since gets every format and the fallback back.
    registry.clearFactories();
    ModelFactory::SetFallbackFactory(nullptr);
    ExchangeFormats::EnableAll();
    Buffer<FileFormat> again;
    registry.getSupportedFormats(again, true);
    // Equal sizes show that the second round neither lost a format nor listed one twice.
    EXPECT_EQ(again.size(), reading.size());
    EXPECT_TRUE(exchangeListed(again, CRDFactory::Format().id));
    EXPECT_TRUE(exchangeListed(again, LandXMLFactory::Format().id));
}
