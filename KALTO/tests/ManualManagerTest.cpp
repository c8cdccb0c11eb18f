/*
 * Checks that the one shared list of manuals hands back what was added, in the order of addition,
 * and keeps a manual added twice as two entries.
 */
#include "KALTO/Startup/ManualManager.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(ManualManagerTest, ManualsAreKeptInOrderOfAdditionDuplicatesIncluded)
{
    ManualManager& manager = ManualManager::DefaultManager();
    EXPECT_EQ(&manager, &ManualManager::DefaultManager());
    // The manager is shared, so it may already hold entries; counting from here keeps the indices
    // below right either way.
    unsigned int const before = manager.manualCount();
    Manual const guide(TranslatedString("user_guide", "User Guide"), "book", "Manuals/guide.pdf");
    manager.addManual(guide);
    manager.addManual(guide);
    manager.addManual(Manual(TranslatedString("online_help", "Online Help"), "web", "https://help.example/"));
    ASSERT_EQ(manager.manualCount(), before + 3);
    Manual const& first = manager.manual(before);
    EXPECT_EQ(first.icon, String("book"));
    EXPECT_EQ(first.name.englishTranslation(), String("User Guide"));
    EXPECT_EQ(first.file, String("Manuals/guide.pdf"));
    EXPECT_EQ(manager.manual(before + 1).file, String("Manuals/guide.pdf"));
    EXPECT_EQ(manager.manual(before + 2).icon, String("web"));
}
