// The registry of the map-area chooser: one creator, the last registered wins, an empty one unregisters.
#include "KALTO/Properties/CoordinateBoundsSelector.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
/// A selector that keeps the area it is given.
class KeptAreaSelector : public CoordinateBoundsSelector
{
  public:
    // The number is the selector's only mark of origin: it tells a test which of several
    // registered creators built the object.
    explicit KeptAreaSelector(int number) : made_by(number) {}
    void setCoordinateBounds(Bounds<2, double, Vertex<2, double>> const& bounds) override { m_bounds = bounds; }
    [[nodiscard]] Bounds<2, double, Vertex<2, double>> coordinateBounds() const override { return m_bounds; }

    int const made_by;

  private:
    Bounds<2, double, Vertex<2, double>> m_bounds;
};

std::function<CoordinateBoundsSelector*(QWidget*)> MakerNumbered(int number)
{
    // The number is captured by value, so the creator still works after this function has
    // returned.
    return [number](QWidget* parent)
    {
        auto* selector = new KeptAreaSelector(number);
        selector->setParent(parent);
        return selector;
    };
}
} // namespace

TEST(CoordinateBoundsSelectorTest, RegistryKeepsTheLastCreatorAndEmptyUnregisters)
{
    struct Case
    {
        char const* what;
        bool register_first;
        std::function<CoordinateBoundsSelector*(QWidget*)> creator;
        bool can_create;
        int made_by; // 0: no selector
    };
    // The rows share one registry and run in order, so each starts from what the one before left.
    // The null-answering row shows that being able to create depends on a registered creator, not
    // on its result.
    Case const cases[] = {
        {"no creator yet", false, nullptr, false, 0},
        {"first creator", true, MakerNumbered(1), true, 1},
        {"a second creator replaces the first", true, MakerNumbered(2), true, 2},
        {"a creator answering null", true, [](QWidget*) -> CoordinateBoundsSelector* { return nullptr; }, true, 0},
        {"an empty function unregisters", true, std::function<CoordinateBoundsSelector*(QWidget*)>(), false, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first row registers nothing, so it relies on the registry being empty when the test
        // begins.
        if (c.register_first)
            CoordinateBoundsSelector::RegisterCreator(c.creator);
        EXPECT_EQ(CoordinateBoundsSelector::CanCreateCoordinateSelector(), c.can_create);
        QWidget parent;
        // The parent lives for one pass and deletes its child selector at the end of it.
        CoordinateBoundsSelector* const made = CoordinateBoundsSelector::CreateCoordinateSelector(&parent);
        if (c.made_by == 0)
        {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        // The registry returns the base type; the cast proves the selector came from this test's
        // creators.
        auto* const kept = dynamic_cast<KeptAreaSelector*>(made);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->made_by, c.made_by);
        EXPECT_EQ(kept->parent(), &parent) << "owned through its parent";
        Bounds<2, double, Vertex<2, double>> const area(Vertex<2, double>(1.0, 2.0), Vertex<2, double>(3.0, 4.0));
        kept->setCoordinateBounds(area);
        EXPECT_EQ(kept->coordinateBounds(), area);
    }
    // A selector without a parent belongs to the caller.
    CoordinateBoundsSelector::RegisterCreator(MakerNumbered(3));
    // With no Qt parent to delete the selector, the unique_ptr has to.
    std::unique_ptr<CoordinateBoundsSelector> const alone(CoordinateBoundsSelector::CreateCoordinateSelector(nullptr));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->parent(), nullptr);
    // The registry outlives the test, so it is left empty for whatever runs next.
    CoordinateBoundsSelector::RegisterCreator(nullptr);
}
