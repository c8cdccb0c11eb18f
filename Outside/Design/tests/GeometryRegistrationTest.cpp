/*
 * Checks that model registration is done by engines added at run time, and that its result can be
 * undone. A small engine computes a translation from a target to a reference, and a command looks
 * the engine up by its id and moves the target. The same command is tried before and after the
 * engine is added. The list of engines is shared static state, so the test relies on finding it
 * empty and empties it again at the end.
 */
#include "Outside/Design/Filters/GeometryRegistration.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// Moves each target so that its origin lands on the reference's origin.
class TranslationOnlyEngine : public RegistrationEngine
{
  public:
    // The id translate is what ties the parts together: the command's description and the later
    // RemoveEngine call both use it.
    RegistrationDescription description() const override
    {
        return RegistrationDescription{"translate", TranslatedString("Translate"), {}};
    }
    // Returns the movement still to be made, not the final transform. With the target at (-5, 0,
    // 0.5) and the reference at (1, 2, 3) it is (6, 2, 2.5). An invalid reference counts as the
    // identity, so the target would go to the origin. Rotation and scale are ignored.
    Matrix<double, 4, 4> registerModel(Model const& target, Model const& reference,
                                       RegistrationDescription const&) override
    {
        Matrix<double, 4, 4> const from = target.getTransform();
        Matrix<double, 4, 4> const to =
            reference.isValid() ? reference.getTransform() : Matrix<double, 4, 4>::Identity();
        return Matrix<double, 4, 4>::Translation(
            Vector<3, double>(to(0, 3) - from(0, 3), to(1, 3) - from(1, 3), to(2, 3) - from(2, 3)));
    }
};
} // namespace

TEST(GeometryRegistration, NoEngineIsBuiltInAndAnAddedOneRunsUndoably)
{
    EXPECT_TRUE(GeometryRegistration::AvailableRegistrationEngines().empty());
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("s"));
    lookup.addScene(scene, false);
    Model const reference = scene.createChild();
    Model const target = scene.createChild();
    reference.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(1.0, 2.0, 3.0)));
    target.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(-5.0, 0.0, 0.5)));
    Matrix<double, 4, 4> const before = target.getTransform();

    RegistrationDescription const missing{"translate", TranslatedString("Translate"), {}};
    // Building a command for an unknown engine succeeds; the exception comes when it is run, and
    // the target must not have moved by then.
    DynamicPointer<DesignCommand> refused = GeometryRegistration::RegistrationCommand(reference.uuid(), missing);
    refused->target_ids.add(target.uuid());
    EXPECT_THROW(lookup.runCommand(refused), Exception);
    EXPECT_EQ(target.getTransform(), before);

    GeometryRegistration::AddEngine(std::make_shared<TranslationOnlyEngine>());
    ASSERT_EQ(GeometryRegistration::GetAvailableDescriptions().size(), 1u);
    DynamicPointer<DesignCommand> command = GeometryRegistration::RegistrationCommand(
        reference.uuid(), GeometryRegistration::GetAvailableDescriptions()[0]);
    command->target_ids.add(target.uuid());
    lookup.runCommand(command);
    // An exact comparison works because these sums have no rounding: -5 + 6 = 1 and 0.5 + 2.5 = 3.
    EXPECT_EQ(target.getTransform(), reference.getTransform());
    lookup.commandManager().undo();
    EXPECT_EQ(target.getTransform(), before);
    lookup.commandManager().redo();
    EXPECT_EQ(target.getTransform(), reference.getTransform());
    // Without this the engine would outlive the test, and a repeated run in the same process would
    // fail at its first check.
    GeometryRegistration::RemoveEngine("translate");
    EXPECT_TRUE(GeometryRegistration::AvailableRegistrationEngines().empty());
}
