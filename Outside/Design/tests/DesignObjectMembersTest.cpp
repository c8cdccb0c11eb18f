/*
 * Exercises design objects and their raw records in three tests, each building its own objects.
 * The first takes one model below a scene through property, text search, parent, icon and
 * visibility calls. The second walks a scene, group and image chain for an inherited property, and
 * the third writes cells straight into records and copies them.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

TEST(DesignObjectMembers, PropertyUpdatesTextTestsParentsAndVisibility)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("s"));
    lookup.addScene(scene, false);
    Model const model = scene.createChild();
    model.setProperty(5, String("North Wall"));

    // Writing the value already held must not count as a change, so the time stays equal here and
    // moves only with the different text below.
    Time const before = model.getModifiedTime();
    model.updateProperty(5, String("North Wall"), lookup.lockPtr());
    EXPECT_EQ(model.getModifiedTime(), before);
    model.updateProperty(5, String("South Wall"), lookup.lockPtr());
    EXPECT_EQ(model.getProperty<String>(5), String("South Wall"));
    EXPECT_GT(model.getModifiedTime().time(), before.time());

    EXPECT_TRUE(model.doesPropertyContain(5, "wall", true));
    EXPECT_FALSE(model.doesPropertyContain(5, "wall", false));
    EXPECT_TRUE(model.doesPropertyBeginWith(5, "south", true));
    EXPECT_FALSE(model.doesPropertyBeginWith(5, "Wall", false));

    EXPECT_EQ(model.getDesignParent(), DesignObject(scene));
    EXPECT_EQ(model.getDesignParentIndex(), DesignObject::propertyRow());
    // The scene has no parent here, so it reports all 32 bits set instead of a row.
    EXPECT_EQ(scene.getDesignParentIndex(), 0xFFFFFFFFu);
    EXPECT_TRUE(model.getIcon().isEmpty());
    model.setProperty(DesignProperty::ICON, String("four_window"));
    EXPECT_EQ(model.getIcon(), String("four_window"));

    model.setDesignVisible(false);
    EXPECT_FALSE(model.isVisible());
    model.updateDesignVisible(true, lookup.lockPtr());
    EXPECT_TRUE(model.isVisible());
    // A null lock is accepted as well; the flag changes just as it does with one.
    model.updateDesignVisible(false, nullptr);
    EXPECT_FALSE(model.isVisible());
}

TEST(DesignObjectMembers, InheritedPropertyIsTheOwnElseTheNearestNonEmptyParents)
{
    Scene scene(TranslatedString("s"));
    Model const group = scene.createChild();
    Model const image = group.createChild();
    // Asks again on every call, so it sees each property set below. They are set from the farthest
    // object to the nearest, each new one hiding the last.
    auto description = [&image]
    {
        return std::string(
            image.getInheritedProperty<TranslatedString>(DesignProperty::DESCRIPTION).translation().c_str());
    };
    EXPECT_EQ(description(), "") << "nothing up the tree";
    scene.setProperty(DesignProperty::DESCRIPTION, String("Site notes"));
    EXPECT_EQ(description(), "Site notes") << "an empty parent is passed over";
    group.setProperty(DesignProperty::DESCRIPTION, String("Group notes"));
    EXPECT_EQ(description(), "Group notes") << "the nearest parent's";
    image.setProperty(DesignProperty::DESCRIPTION, String("Own"));
    EXPECT_EQ(description(), "Own");
    EXPECT_EQ(DesignObject().getInheritedProperty<String>(DesignProperty::DESCRIPTION), String());
}

TEST(DesignObjectMembers, CellsReadBackWhetherARecordHoldsFewOrMany)
{
    // A record keeps the index of its first few cells in place and the rest apart: every count reads back,
    // and a copy of the content holds the same cells.
    for (unsigned count : {1u, 3u, 4u, 9u})
    {
        SCOPED_TRACE(count);
        DesignObjectBase::Pointer const record = DesignObjectBase::Create(DesignObjectBase::model_kind);
        // Values run 1, 8, 15 and so on, never 0, so a read that leaves its zeroed variable
        // untouched cannot pass.
        for (unsigned c = 0; c < count; ++c)
            record->writeCell(1000 + c, std::uint32_t(7 * c + 1));
        DesignObjectBase::Pointer const copy = DesignObjectBase::Create(DesignObjectBase::model_kind);
        // The source record lacks this cell, so it must be gone after the copy: content is
        // replaced, not merged.
        copy->writeCell(2000, std::uint32_t(5));
        copy->copyContentFrom(*record);
        for (DesignObjectBase::Pointer const& holder : {record, copy})
        {
            for (unsigned c = 0; c < count; ++c)
            {
                std::uint32_t value = 0;
                ASSERT_TRUE(holder->readCell(1000 + c, value)) << c;
                EXPECT_EQ(value, 7 * c + 1);
            }
            // The first index past those written: with a count of 3, cells 1000 to 1002 exist and
            // 1003 must be refused.
            std::uint32_t unwritten = 0;
            EXPECT_FALSE(holder->readCell(1000 + count, unwritten));
        }
        std::uint32_t replaced = 0;
        EXPECT_FALSE(copy->readCell(2000, replaced));
    }
}
