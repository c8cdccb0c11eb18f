#include "Base/Threads/RLock.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Reads under the project's lock about every millisecond until stopped, as the window does while runs go on.
class LockedReader
{
  public:
    LockedReader(void const* lock, std::function<void()> read)
        : m_thread(
              [this, lock, read = std::move(read)]()
              {
                  while (m_reading)
                  {
                      {
                          RLock const guard(lock);
                          read();
                      }
                      ++m_reads;
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              })
    {
    }
    ~LockedReader()
    {
        if (m_thread.joinable())
            stop();
    }
    LockedReader(LockedReader const&) = delete;
    LockedReader& operator=(LockedReader const&) = delete;

    /// Ends the reading; how many reads were made.
    int stop()
    {
        m_reading = false;
        m_thread.join();
        return m_reads.load();
    }

  private:
    std::atomic<bool> m_reading{true};
    std::atomic<int> m_reads{0};
    std::thread m_thread;
};
} // namespace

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

    LockedReader reader(tree.lock(),
                        [&]()
                        {
                            BuildActionDefinition const a(first);
                            BuildActionDefinition const b(second);
                            (void)a.isRunning();
                            (void)b.hasFailed();
                            (void)a.parameters();
                        });

    Log shared;
    BuildActionDefinition(first).executeThreaded(tree.lock(), &shared);
    BuildActionDefinition(second).executeThreaded(tree.lock(), &shared);
    // The sleep's own attempt has begun (its run is marked), so the cancel reaches a running action: a cancel
    // that comes while the action is only registered ends it before it starts, and it never fails.
    auto const slow_running = [&]()
    {
        RLock const guard(tree.lock());
        return BuildActionDefinition(slow).isRunning();
    };
    for (int i = 0; i < 500 && !slow_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(slow_running());
    EXPECT_TRUE(BuildRunRegistry::cancel(BuildActionDefinition(second).uuid()));
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(20.0)));
    EXPECT_GT(reader.stop(), 0);
    EXPECT_TRUE(BuildActionDefinition(first).hasSucceeded()) << LogText(shared);
    // The other run's lines never matched this run's failure keyword; the cancel failed it.
    EXPECT_TRUE(BuildActionDefinition(second).hasFailed());
    EXPECT_TRUE(BuildActionDefinition(slow).hasFailed());
    EXPECT_TRUE(HasLine(shared, "Cancel Requested"));
    EXPECT_EQ(BuildRunRegistry::runCount(), 0u);
}

// The workflow a user runs from the scene tree: Git Clone of a local bare repository, Zip of the clone and a
// Run of unzip on the archive, on the run's own thread while another thread reads the statuses under the
// project's read lock, as the window's tree and table do.
TEST(BuildRunThreads, CloneZipAndRunWhileTheStatusIsRead)
{
    BuildToolsSandbox sandbox({});
    std::string const w = sandbox.path();
    auto const made = RunCommand("cd '" + w +
                                 "' && git init -q -b main seed && cd seed && echo one > a.txt && mkdir sub &&"
                                 " echo two > sub/b.txt && git add . && git -c user.name=t -c user.email=t@t"
                                 " commit -qm seed && cd .. && git clone -q --bare seed origin.git");
    ASSERT_EQ(made.first, 0) << made.second;
    WorkflowTree tree;
    Model const clone =
        tree.add(BuildAction::git_clone, {{"WorkDir", w + "src"}, {"address", w + "origin.git"}, {"branch", "main"}});
    Model const zip = tree.add(BuildAction::zip, {{"Source", w + "src/"}, {"Dest", w + "out.zip"}});
    Model const run = tree.add(BuildAction::run, {{"command", "unzip"}, {"args", "-t " + w + "out.zip"}});
    BuildActionDefinition(run).setSuccessKeywords("No errors detected");

    LockedReader reader(tree.lock(),
                        [&]()
                        {
                            for (Model const& model : {tree.workflow, clone, zip, run})
                            {
                                BuildActionDefinition const action(model);
                                (void)action.isRunning();
                                (void)action.hasSucceeded();
                                (void)action.getProperty<RGBColor>(ModelProperty::STATUS_COLOR);
                            }
                        });

    Log log;
    BuildActionDefinition(tree.workflow).executeThreaded(tree.lock(), &log);
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(60.0)));
    EXPECT_GT(reader.stop(), 0);
    EXPECT_TRUE(BuildActionDefinition(tree.workflow).hasSucceeded()) << LogText(log);
    for (Model const& model : {clone, zip, run})
        EXPECT_TRUE(BuildActionDefinition(model).hasSucceeded()) << LogText(log);
    EXPECT_TRUE(HasLine(log, "Running: git"));
    EXPECT_TRUE(HasLine(log, "Cloning into")) << LogText(log);
    EXPECT_TRUE(HasLine(log, "No errors detected"));
}
