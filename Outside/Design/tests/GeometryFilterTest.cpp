/*
 * Runs geometry filters as commands on a small point model and checks which vertices remain. A
 * fixture builds the model and registers its scene, then sends commands through the lookup so that
 * they can be undone and redone. The heights double as row labels: vertex v starts at height v, so
 * the list read back shows exactly which rows were kept. The filters form a chain stored on the
 * model, and the tests check the chain together with the vertices.
 */
#include "Outside/Design/Filters/GeometryFilter.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
// Three doubles of 8 bytes make the 24 bytes of one position.
constexpr TypeInfo FilterDouble3{24, 8, 3, true, false, true};

/// A model whose point geometry holds ten vertices at heights 0 to 9.
struct FilterScene
{
    // The scene is registered with the lookup because the commands name their target by id only.
    // The vertex count is set before the position column is created and filled.
    FilterScene()
    {
        lookup.addScene(scene, false);
        model = scene.createChild();
        points = model.createChildGeometry();
        points.setGeometryType(GeometryType::POINTS);
        points.setVertexSize(10);
        TableColumn& column = points.createVertexProperty(VertexProperty::POSITION, FilterDouble3);
        // Only component 2, the height, is written, since the tests read nothing else.
        for (std::uint32_t v = 0; v < 10; ++v)
            column.set(points.vertexOffset() + v, 2u, double(v));
    }
    // The target id must be added before the command runs. Going through the lookup also puts the
    // command on the undo stack that the tests step through.
    void run(DynamicPointer<DesignCommand> command, UUID const& target)
    {
        command->target_ids.add(target);
        lookup.runCommand(command);
    }
    // Fetches the column, offset and count afresh on each call, because a filter or an undo
    // changes the rows between calls.
    std::vector<double> heights() const
    {
        std::vector<double> z;
        TableColumn const& column = points.column(VertexProperty::POSITION);
        for (std::uint32_t v = 0; v < points.vertexCount(); ++v)
        {
            double value = 0;
            column.get(points.vertexOffset() + v, 2u, value);
            z.push_back(value);
        }
        return z;
    }
    FilterDescription filter(char const* id) const
    {
        for (FilterDescription const& description : GeometryFilter::GetAvailableDescriptions())
            if (description.id == id)
                return description;
        // An unknown id is recorded as a failure, and the empty description lets the test carry on
        // to its end.
        ADD_FAILURE() << "no filter " << id;
        return {};
    }

    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    Model model;
    Geometry points;
};
} // namespace

TEST(GeometryFilters, AddRemoveClearAndUndoRestoreTheRows)
{
    FilterScene f;
    EXPECT_EQ(GeometryFilter::AvailableFilters(), (std::vector<String>{"decimate", "height range"}));
    FilterDescription decimate = f.filter("decimate");
    decimate.parameters.getOption("step").set("2");
    FilterDescription range = f.filter("height range");
    range.parameters.getOption("minimum").set("2");
    range.parameters.getOption("maximum").set("6");

    // Taken before the command so that the model's stamp can be compared with it; the stamp must
    // be strictly later.
    Time const before_run = Time::SystemTime();
    f.run(GeometryFilter::AddFilterCommand(decimate), f.model.uuid());
    // A step of 2 keeps the first row and then every second one.
    EXPECT_EQ(f.heights(), (std::vector<double>{0, 2, 4, 6, 8}));
    EXPECT_TRUE(f.model.getModifiedTime().isValid());
    EXPECT_GT(f.model.getModifiedTime().time(), before_run.time()) << "stamped, so that the change is reported";
    f.run(GeometryFilter::AddFilterCommand(range), f.model.uuid());
    // The range is applied to what decimation left, and both of its ends are included: 2 and 6
    // stay.
    EXPECT_EQ(f.heights(), (std::vector<double>{2, 4, 6}));
    ASSERT_EQ(f.model.activeFilters().size(), 2u);
    EXPECT_EQ(f.model.activeFilters()[1], range);

    // Removing the first filter brings back the rows it alone took away.
    f.run(ManagedDesignCommand::RemoveActiveFilter(0), f.model.uuid());
    // The result equals the range filter applied to all ten rows, so 3 and 5 return although
    // decimation had dropped them before the range filter ran.
    EXPECT_EQ(f.heights(), (std::vector<double>{2, 3, 4, 5, 6}));
    ASSERT_EQ(f.model.activeFilters().size(), 1u);
    EXPECT_EQ(f.model.activeFilters()[0].id, String("height range"));

    DesignCommandManager& manager = f.lookup.commandManager();
    manager.undo();
    EXPECT_EQ(f.heights(), (std::vector<double>{2, 4, 6}));
    manager.redo();
    EXPECT_EQ(f.heights(), (std::vector<double>{2, 3, 4, 5, 6}));

    f.run(GeometryFilter::SetFiltersCommand({}), f.model.uuid());
    EXPECT_EQ(f.points.vertexCount(), 10u);
    EXPECT_TRUE(f.model.activeFilters().empty());
    // Clearing the chain removes its metadata entry instead of leaving an empty chain behind.
    EXPECT_FALSE(f.model.hasMetaData(GeometryFilter::MetaDataKey));
    manager.undo();
    EXPECT_EQ(f.heights(), (std::vector<double>{2, 3, 4, 5, 6}));
    // The undo before this one took back the clearing. The next three take back the removal, the
    // range filter and the decimation, in that order, down to the ten original rows.
    manager.undo();
    manager.undo();
    manager.undo();
    EXPECT_EQ(f.points.vertexCount(), 10u);
    EXPECT_TRUE(f.model.activeFilters().empty());

    // An index past the chain removes nothing.
    f.run(GeometryFilter::AddFilterCommand(decimate), f.model.uuid());
    f.run(ManagedDesignCommand::RemoveActiveFilter(5), f.model.uuid());
    // Decimation alone leaves 5 of 10 rows, and the request for index 5 in a chain of one filter
    // changes nothing.
    EXPECT_EQ(f.points.vertexCount(), 5u);
}

// For linework the chain grows by one entry while the ten vertices stay.
TEST(GeometryFilters, GeometriesOtherThanPointsOnlyRecordTheChain)
{
    FilterScene f;
    f.points.setGeometryType(GeometryType::LINEWORK);
    f.run(GeometryFilter::AddFilterCommand(f.filter("decimate")), f.model.uuid());
    EXPECT_EQ(f.points.vertexCount(), 10u);
    EXPECT_EQ(f.model.activeFilters().size(), 1u);
}
