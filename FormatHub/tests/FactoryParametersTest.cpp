/*
 * Checks the record that carries a read or write request: its files and formats by key, its
 * warnings, its model ids and the guards it opens on an info pipe. A recording pipe counts open
 * guards and keeps messages, so the tests see from outside what the record does. The rule behind
 * most of them is that a guard belongs to exactly one record, while the pipe may be shared. The
 * default feature flags are checked at the end.
 */
#include "FormatHub/Factories/FactoryParameters.h"

#include "FormatHub/Factories/FactoryFeatures.h"
#include "Outside/Design/Objects/Model.h"
#include "RecordingPipe.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace KALTO;
using FormatHubTest::RecordingPipe;

namespace
{
// Gives a request with one entry, "default". No file has to exist at the path, since these tests
// only look at the record.
FactoryParameters MakeRequest()
{
    FileFormat format(UUID::CreateUUID("ASCII"));
    format.extension = ".csv";
    return FactoryParameters(File("/tmp/points.csv"), format, "default");
}
} // namespace

TEST(FactoryParametersTest, EntriesAnswerByNameAndAbsentNamesThrow)
{
    FactoryParameters parameters = MakeRequest();
    EXPECT_EQ(parameters.file("default").getPath(), File("/tmp/points.csv").getPath());
    EXPECT_EQ(parameters.format("default").extension, String(".csv"));
    EXPECT_EQ(parameters.lookup, nullptr);
    EXPECT_FALSE(parameters.progress.isValid());
    // This id stands for no open guard; the tests below use it to tell that a guard has ended or
    // was not copied.
    EXPECT_EQ(parameters.progress.id(), 0xFFFFFFFFu);
    // Caught by hand because the text of the exception is checked as well as its type.
    try
    {
        (void)parameters.file("companion");
        FAIL() << "an absent entry must throw";
    }
    catch (std::out_of_range const& error)
    {
        EXPECT_STREQ(error.what(), "Couldn't find key.");
    }
    // The cast to const picks the const overload, which has to throw in the same way.
    EXPECT_THROW((void)std::as_const(parameters).format("other"), std::out_of_range);
}

TEST(FactoryParametersTest, CopiesAndAssignmentsShareThePipesButNeverAGuard)
{
    RecordingPipe pipe;
    {
        FactoryParameters original = MakeRequest();
        original.setInfoPipe(&pipe);
        original.progress.beginGuard("Reading");
        original.cancel.beginGuard("Reading");
        ASSERT_EQ(pipe.openProgressGuards(), 1u);
        {
            FactoryParameters copy(original);
            EXPECT_EQ(copy.progress.pipe(), &pipe);
            EXPECT_EQ(copy.progress.id(), 0xFFFFFFFFu);
            // This record opens a guard of its own first, so the assignment has something to end.
            // If that guard stayed open or the original's were taken over, the ids and the counts
            // below would be wrong.
            FactoryParameters assigned = MakeRequest();
            assigned.setInfoPipe(&pipe);
            assigned.progress.beginGuard("Other");
            assigned = original;
            // The assigned record ended its own guard and holds none of the original's.
            EXPECT_EQ(assigned.progress.id(), 0xFFFFFFFFu);
            EXPECT_EQ(assigned.cancel.id(), 0xFFFFFFFFu);
            EXPECT_EQ(assigned.cancel.pipe(), &pipe);
        }
        // The copies are gone and the original's guards are still open.
        EXPECT_EQ(pipe.openProgressGuards(), 1u);
        EXPECT_EQ(pipe.openCancelGuards(), 1u);
    }
    // The original has left its scope, and its destruction closed both guards.
    EXPECT_EQ(pipe.openProgressGuards(), 0u);
    EXPECT_EQ(pipe.openCancelGuards(), 0u);
}

TEST(FactoryParametersTest, SetInfoPipeTwiceLeavesNoGuardOnTheFirstPipe)
{
    // Both pipes are declared before the parameters and so are destroyed after them; the record
    // can still reach its pipe while it is being destroyed.
    RecordingPipe first;
    RecordingPipe second;
    FactoryParameters parameters = MakeRequest();
    parameters.setInfoPipe(&first);
    parameters.progress.beginGuard("a");
    parameters.cancel.beginGuard("a");
    parameters.setInfoPipe(&second);
    EXPECT_EQ(first.openProgressGuards(), 0u);
    EXPECT_EQ(first.openCancelGuards(), 0u);
    EXPECT_EQ(parameters.progress.id(), 0xFFFFFFFFu);
    EXPECT_EQ(parameters.cancel.id(), 0xFFFFFFFFu);
    EXPECT_EQ(parameters.progress.pipe(), &second);
}

TEST(FactoryParametersTest, WarningsAreKeptAndSentAsLevelFiftyMessages)
{
    FactoryParameters parameters = MakeRequest();
    // No pipe is set yet, and the warning must still be kept.
    parameters.addWarning(FileFactoryWarning(TranslatedString("Title"), TranslatedString("Body")));
    ASSERT_EQ(parameters.warnings.size(), 1u);

    RecordingPipe pipe;
    parameters.setInfoPipe(&pipe);
    parameters.addWarning(FileFactoryWarning(TranslatedString("Title 2"), TranslatedString("Body 2")));
    EXPECT_EQ(parameters.warnings.size(), 2u);
    auto const messages = pipe.messages();
    // Two messages, not four: the warning added before the pipe was set is not sent later. One
    // warning gives two messages, first the title, then the body.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("Title 2"), 50));
    EXPECT_EQ(messages[1], std::make_pair(std::string("Body 2"), 50));
}

TEST(FactoryParametersTest, LineWarningsNameTheFileAndTheLine)
{
    File const file("/tmp/data/points.csv");
    FileFactoryWarning const warning(TranslatedString("Bad number"), file, 12);
    EXPECT_TRUE(warning.title.isEmpty());
    // File and line go into the message, ahead of the text, and the title stays empty: the path,
    // then ": 12", a line break and "Bad number".
    EXPECT_EQ(std::string(warning.message.translation().c_str()),
              std::string(file.getPath().c_str()) + ": 12\nBad number");
}

TEST(FactoryParametersTest, ShouldWriteModelFollowsTheAncestors)
{
    Model const root = Model::Create();
    Model const child = root.createChild();
    Model const grandchild = child.createChild();
    Model const other = Model::Create();
    FactoryParameters parameters = MakeRequest();
    // With no ids listed, nothing is to be written.
    EXPECT_FALSE(parameters.shouldWriteModel(root));
    // Listing the child covers the child and what lies below it, but neither its parent nor a
    // separate tree.
    parameters.ids.add(child.uuid());
    EXPECT_TRUE(parameters.shouldWriteModel(child));
    EXPECT_TRUE(parameters.shouldWriteModel(grandchild));
    EXPECT_FALSE(parameters.shouldWriteModel(root));
    EXPECT_FALSE(parameters.shouldWriteModel(other));
}

TEST(FactoryFeaturesTest, DefaultsShowOnlyUnitsAndAdvanced)
{
    FactoryFeatures const features;
    EXPECT_TRUE(features.units);
    EXPECT_TRUE(features.advanced);
    // The flags are joined into one check, so a failure here does not tell which of them is on.
    EXPECT_FALSE(features.point_size || features.normals || features.user_password || features.hierarchy);
    for (bool mode : features.compression_modes)
        EXPECT_FALSE(mode);
    EXPECT_EQ(features.delimiter, '\t');
    EXPECT_EQ(features.end_line, 4294967294u);
}
