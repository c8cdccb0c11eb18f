#include "Base/Threads/RLock.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using namespace KALTO::Testing;

// Two runs on one log at the same time, one of them cancelled, while another thread reads the models under
// the project's read lock: each run keeps its own lines, keywords and cancel.
TEST(BuildRunThreads, ConcurrentRunsCancelAndAReader)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    Model const first = tree.add(BuildAction::workflow, {});
    Model const second = tree.add(BuildAction::workflow, {});
    for (int i = 0; i < 3; ++i)
        tree.add(BuildAction::run, {{"command", "sh"}, {"args", "-c \"for i in 1 2 3 4 5; do echo first-line; done\""}},
                 &first);
    BuildActionDefinition(first).setSuccessKeywords("first-line");
    Model const slow = tree.add(BuildAction::run, {{"command", "sleep"}, {"args", "30"}}, &second);
    tree.add(BuildAction::log_message, {{"Message", "second-after-sleep"}}, &second);
    BuildActionDefinition(second).setFailureKeywords("first-line");

    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]()
        {
            while (reading)
            {
                {
                    RLock const guard(tree.lock());
                    BuildActionDefinition const a(first);
                    BuildActionDefinition const b(second);
                    (void)a.isRunning();
                    (void)b.hasFailed();
                    (void)a.parameters();
                }
                ++reads;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    Log shared;
    BuildActionDefinition(first).executeThreaded(tree.lock(), &shared);
    BuildActionDefinition(second).executeThreaded(tree.lock(), &shared);
    UUID const slow_id = BuildActionDefinition(slow).uuid();
    for (int i = 0; i < 500 && !BuildRunRegistry::isExecuting(slow_id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(BuildRunRegistry::cancel(BuildActionDefinition(second).uuid()));
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(20.0)));
    reading = false;
    reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_TRUE(BuildActionDefinition(first).hasSucceeded()) << LogText(shared);
    // The other run's lines never matched this run's failure keyword; the cancel failed it.
    EXPECT_TRUE(BuildActionDefinition(second).hasFailed());
    EXPECT_TRUE(BuildActionDefinition(slow).hasFailed());
    EXPECT_TRUE(HasLine(shared, "Cancel Requested"));
    EXPECT_EQ(BuildRunRegistry::runCount(), 0u);
}
