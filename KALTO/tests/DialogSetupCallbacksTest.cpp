// The registry of properties-dialog setup callbacks, on a registry of its own per case.
#include "Base/Errors/Exception.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
/// Opens the registry's protected construction to the test.
class TestDialogSetupRegistry : public DesignObjectDialogFactory
{
  public:
    TestDialogSetupRegistry() = default;
};

/// A callback that appends its name to the calls when run.
DesignObjectDialogFactory::SetupCallback NamedSetupCallback(std::vector<std::string>& calls, std::string name)
{
    // The list is captured by reference, so it must outlive each run of the callback; the name is
    // copied, because the parameter ends when this function returns.
    return [&calls, name](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& target)
    {
        // The cases hand setupDialog a null dialog and a null target, so these two checks show
        // that both arguments reach the callback unchanged.
        EXPECT_EQ(dialog, nullptr);
        EXPECT_TRUE(target.isNull());
        calls.push_back(name);
    };
}
} // namespace

TEST(DialogSetupCallbacks, RunTypeCallbacksByExactKeyBeforeGeneralOnesInRegistrationOrder)
{
    TestDialogSetupRegistry factory;
    std::vector<std::string> calls;
    // General and typed registrations are mixed on purpose: "general 1" is registered first and
    // still has to run after "camera 2", so plain registration order cannot satisfy the cases.
    factory.addSetupCallback(NamedSetupCallback(calls, "general 1"));
    factory.addSetupCallback("camera", NamedSetupCallback(calls, "camera 1"));
    factory.addSetupCallback("Camera", NamedSetupCallback(calls, "Camera"));
    factory.addSetupCallback(NamedSetupCallback(calls, "general 2"));
    factory.addSetupCallback("camera", NamedSetupCallback(calls, "camera 2"));
    // Keys that differ only in their last byte share the hash's low bits; they must not meet.
    factory.addSetupCallback("camerb", NamedSetupCallback(calls, "camerb"));

    struct Case
    {
        char const* type;
        // The calls in exact order. A key that differs in case, has a trailing space or is empty
        // matches no typed list and gets just the two general callbacks.
        std::vector<std::string> expected;
    } const cases[] = {
        {"camera", {"camera 1", "camera 2", "general 1", "general 2"}},
        {"Camera", {"Camera", "general 1", "general 2"}},
        {"CAMERA", {"general 1", "general 2"}},
        {"camera ", {"general 1", "general 2"}},
        {"scan", {"general 1", "general 2"}},
        {"", {"general 1", "general 2"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The cases share one registry and one list, so names left from the case before would
        // break the comparison.
        calls.clear();
        factory.setupDialog(c.type, DynamicPointer<QTDesignObject>(), nullptr);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(DialogSetupCallbacks, CallbacksRegisteredDuringARunForItsKeyRunInThatRun)
{
    TestDialogSetupRegistry factory;
    std::vector<std::string> calls;
    // Enough registrations from inside a callback that the list has to grow while the callback runs.
    factory.addSetupCallback("scan",
                             [&](DesignObjectDialog*, DynamicPointer<QTDesignObject> const&)
                             {
                                 calls.push_back("first");
                                 for (int i = 0; i < 12; ++i)
                                     factory.addSetupCallback("scan",
                                                              NamedSetupCallback(calls, "added " + std::to_string(i)));
                                 // Registered while the typed callbacks are still running, this
                                 // general one is expected to run in the same pass, after the last
                                 // typed one.
                                 factory.addSetupCallback(NamedSetupCallback(calls, "general"));
                             });
    factory.setupDialog("scan", DynamicPointer<QTDesignObject>(), nullptr);
    // One "first", twelve "added" and one "general" make 14.
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls.front(), "first");
    // "first" sits at index 0, so "added i" is at index i + 1 and "added 11" at 12.
    EXPECT_EQ(calls[12], "added 11");
    EXPECT_EQ(calls.back(), "general");

    // A second dialog runs the first callback again, and with it twelve more registrations.
    calls.clear();
    factory.setupDialog("scan", DynamicPointer<QTDesignObject>(), nullptr);
    // "first" runs once; the twelve callbacks kept from the first run and the twelve added now
    // make 24; the general one kept and the one added now make 2.
    EXPECT_EQ(calls.size(), 1u + 24u + 2u);
}

TEST(DialogSetupCallbacks, EmptyCallbacksAreRefusedWithTheirKeyAndNothingIsStored)
{
    TestDialogSetupRegistry factory;
    std::vector<std::string> calls;
    factory.addSetupCallback("scan", NamedSetupCallback(calls, "scan"));
    try
    {
        factory.addSetupCallback("scan", DesignObjectDialogFactory::SetupCallback());
        // Reached only when nothing was thrown; it also ends the test here.
        FAIL() << "an empty callback was taken";
    }
    catch (Exception const& error)
    {
        std::string const message = error.message().translation().c_str();
        // The key is looked for with its quotation marks, so the bare word scan elsewhere in the
        // text would not be enough.
        EXPECT_NE(message.find("\"scan\""), std::string::npos) << message;
    }
    EXPECT_THROW(factory.addSetupCallback(DesignObjectDialogFactory::SetupCallback()), Exception);
    EXPECT_THROW(factory.addSetupCallback("other", nullptr), Exception);

    // The registry is as it was: the dialogs still build.
    EXPECT_NO_THROW(factory.setupDialog("scan", DynamicPointer<QTDesignObject>(), nullptr));
    EXPECT_NO_THROW(factory.setupDialog("other", DynamicPointer<QTDesignObject>(), nullptr));
    // One entry: the valid "scan" callback ran once, the refused one left no trace, and "other"
    // had nothing to run.
    EXPECT_EQ(calls, std::vector<std::string>{"scan"});
}

TEST(DialogSetupCallbacks, CopiesKeepTheirOwnListsAndTheDefaultRegistryIsOne)
{
    TestDialogSetupRegistry factory;
    std::vector<std::string> calls;
    factory.addSetupCallback("scan", NamedSetupCallback(calls, "original"));
    // The copy is taken after "original" was registered, and a later registration on it must not
    // show when the source registry runs.
    TestDialogSetupRegistry copy = factory;
    copy.addSetupCallback("scan", NamedSetupCallback(calls, "copy"));
    factory.setupDialog("scan", DynamicPointer<QTDesignObject>(), nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"original"});
    EXPECT_EQ(&DesignObjectDialogFactory::DefaultInstance(), &DesignObjectDialogFactory::DefaultInstance());
}
