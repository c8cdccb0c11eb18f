/*
 * Checks the behaviour of models, scenes and build action definitions that the build tools rest
 * on. The first four tests run on one thread and use objects they create themselves, writing
 * through one interface and reading back through another. The last test shares one scene between a
 * writer, two readers and a logger, so there the scope of each lock and the order of setup, start
 * and join matter.
 */
#include "Base/Colors/ColorOptions.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Database/Tables/Table.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;

// What the build tools rely on of the design objects.

TEST(DesignServices, EmptyMetadataTextRemovesTheEntry)
{
    // The handle is const and still accepts setMetaData, so const covers the handle and not the
    // data behind it.
    Model const model = Model::Create();
    model.setMetaData("failure_keywords", String("fatal:"));
    EXPECT_TRUE(model.hasMetaData("failure_keywords"));
    model.setMetaData("failure_keywords", String(""));
    EXPECT_FALSE(model.hasMetaData("failure_keywords"));
    // A number is stored as text: 3u reads back as the string "3".
    model.setMetaData("retry_count", 3u);
    EXPECT_EQ(model.metaData("retry_count").value(), String("3"));
}

TEST(DesignServices, CellsThroughThePropertyTable)
{
    Model const model = Model::Create();
    // The row is asked of the class, not of this model, so it cannot depend on the object. The
    // table and the columns do come from the model.
    unsigned const row = DesignObject::propertyRow();
    Table& table = model.propertyTable();

    // Writes by column number and reads by name, which ties 23 to CATEGORY, 26 to RUNNING and 52
    // to STATUS_COLOR. Moving one of these enumerators to another number breaks the test.
    table.get(model.propertyColumn(23)).set(row, String("git_clone"));
    EXPECT_EQ(model.getProperty<String>(DesignProperty::CATEGORY), String("git_clone"));
    table.get(model.propertyColumn(26)).set(row, true);
    EXPECT_TRUE(model.getProperty<bool>(DesignProperty::RUNNING));
    RGBColor const red(255, 0, 0);
    table.get(model.propertyColumn(52)).set(row, red);
    EXPECT_EQ(model.getProperty<RGBColor>(ModelProperty::STATUS_COLOR), red);
    Time const stamp(123456789);
    table.get(model.propertyColumn(45)).set(row, stamp);

    // The targets start out different from the stored values, so a get that returns true without
    // filling its argument is still caught below.
    String text;
    bool flag = false;
    RGBColor color;
    Time time;
    EXPECT_TRUE(table.get(model.propertyColumn(23)).get(row, text));
    EXPECT_TRUE(table.get(model.propertyColumn(26)).get(row, flag));
    EXPECT_TRUE(table.get(model.propertyColumn(52)).get(row, color));
    EXPECT_TRUE(table.get(model.propertyColumn(45)).get(row, time));
    EXPECT_EQ(text, String("git_clone"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(color, red);
    EXPECT_EQ(time, stamp);
}

TEST(DesignServices, ChildrenInsertSwapAndParents)
{
    Scene const scene{TranslatedString("Project")};
    EXPECT_FALSE(scene.getParent().isValid());
    Model const a = scene.createChild();
    Model const c = scene.createChild();
    // Inserting at index 1 gives the order a, b, c although c was created before b. The swap of 0
    // and 2 then gives c, b, a and leaves b in the middle.
    Model const b = scene.createChild(1);
    ASSERT_EQ(scene.childCount(), 3u);
    EXPECT_EQ(scene.getChild(1), b);
    EXPECT_TRUE(scene.swapChildren(0, 2));
    EXPECT_EQ(scene.getChild(0), c);
    EXPECT_EQ(scene.getChild(2), a);
    EXPECT_EQ(b.getParent(), scene);
    // Index 7 is past the last child, 2, and the swap reports this with false.
    EXPECT_FALSE(scene.swapChildren(0, 7));
}

TEST(DesignServices, VisibilitySetsTheDisabledFlag)
{
    Model const model = Model::Create();
    // The action is made before the visibility changes, so a flag copied at construction would
    // fail the checks.
    BuildActionDefinition const action(model);
    model.updateVisible(false);
    EXPECT_TRUE(action.isDisabled());
    model.updateVisible(true);
    EXPECT_FALSE(action.isDisabled());
}

// One writer changes colours and variables under the project's write lock while two readers read them under
// its read lock and a log thread matches keywords; run it under ThreadSanitizer to check the locking.
TEST(DesignServices, WriterAndReadersUnderTheProjectLock)
{
    DesignObjectLookup lookup;
    Scene const scene{TranslatedString("Project")};
    lookup.addScene(scene, false);
    Model model;
    {
        // The block ends the write lock before the threads start. If it were still held during the
        // joins, the writer could never get its own lock and the test would hang.
        WLock lock(lookup.lockPtr());
        model = scene.createChild();
        BuildActionDefinition(model).setAction(BuildAction::run);
    }
    BuildActionDefinition matcher(model);
    {
        WLock lock(lookup.lockPtr());
        matcher.setFailureKeywords("fatal:");
        matcher.startKeywordMatching();
    }
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                WLock lock(lookup.lockPtr());
                BuildActionDefinition const action(model);
                // Odd passes set the valid colour and even ones the error colour, so the readers
                // meet a status that keeps changing.
                action.setProperty(ModelProperty::STATUS_COLOR,
                                   i % 2 ? ColorOptions::valid_color.get() : ColorOptions::error_color.get());
                action.setVariable("I", String(i));
            }
            // Set after the last write and outside the lock; it is what ends both reader loops.
            done = true;
        });
    auto reader = [&]
    {
        unsigned seen = 0;
        while (!done)
        {
            RLock lock(lookup.lockPtr());
            BuildActionDefinition const action(model);
            seen += action.hasFailed() || action.hasSucceeded() || action.isPending();
            seen += action.resolveVariables("%I%", false, false).isEmpty() ? 0 : 1;
        }
        return seen;
    };
    std::thread first([&] { (void)reader(); });
    std::thread second([&] { (void)reader(); });
    // The logger calls addMessage without taking the project lock, so matching runs alongside the
    // writer. Message 150 is the one that holds the keyword.
    std::thread logger(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                matcher.addMessage(LogMessage(i == 150 ? "fatal: stop" : "line", 10));
        });
    writer.join();
    first.join();
    second.join();
    logger.join();
    // The 149 plain lines after the match must not take the failed outcome back.
    EXPECT_EQ(matcher.keywordOutcome(), BuildActionDefinition::KeywordOutcome::failed);
    RLock lock(lookup.lockPtr());
    // The writer's last pass has i = 299, and that value must be the one left in the variable.
    EXPECT_EQ(BuildActionDefinition(model).resolveVariables("%I%", false, false), String("299"));
}
