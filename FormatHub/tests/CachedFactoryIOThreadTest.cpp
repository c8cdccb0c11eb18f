/*
 * Drives CachedFactoryIOThread, which runs batches of exports or imports in the background and
 * keeps their outcome pending until accept() or cancel(). The fixture registers a fake writer and
 * reader with the default factory registry; tests steer them through hooks and follow progress
 * through pipe messages. The finished callback stores last_result before it raises finished, so a
 * test that sees the new count also sees the matching result. Tests wait on that count first and
 * then join the worker.
 */
#include "FormatHub/IO/CachedFactoryIOThread.h"

#include "Base/Application/FileResource.h"
#include "RecordingPipe.h"
#include "TestFactory.h"
#include "TestFolders.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using FormatHubTest::Format;
using FormatHubTest::RecordingPipe;
using FormatHubTest::TestFactory;

namespace
{
// Polls every 2 ms and gives up after 20 seconds, so a stuck worker fails the test instead of
// hanging it. The condition is tested before the deadline on each round.
template <class Condition> bool WaitFor(Condition condition)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The folder where exports are held while they await confirmation; tests look here to see whether
// pending files were created and later removed.
std::filesystem::path ExportsFolder()
{
    return std::filesystem::path(FileResource::ProgramTempPath().getPath().c_str()) / "Exports";
}

// A folder that doesn't exist counts as empty. If is_empty itself fails it answers false, so an
// unreadable folder counts as not empty.
bool ExportsEmpty()
{
    std::error_code ignored;
    return !std::filesystem::exists(ExportsFolder()) || std::filesystem::is_empty(ExportsFolder(), ignored);
}

// Enables the test factories on the program's registry for one test and clears them after.
class CachedFactoryIOThreadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        writer.write_formats.add(Format("out", ".out", false, true));
        reader.read_formats.add(Format("dat", ".dat", true, false));
        ModelFactory::DefaultFactory().enableFactory(&writer);
        ModelFactory::DefaultFactory().enableFactory(&reader);
        // Each test gets a folder of its own name, wiped first, so a file left by an earlier run
        // can't satisfy or spoil an existence check.
        folder = FormatHubTest::Root() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // The registry was given the addresses of the fixture's own factories, so they are taken out
    // before those members are destroyed.
    void TearDown() override { ModelFactory::DefaultFactory().clearFactories(); }

    FactoryParameters WriteRequest(std::string const& name)
    {
        FactoryParameters request(File((folder + name).c_str()), Format("out", ".out", false, true), "default");
        request.lookup = &lookup;
        request.setInfoPipe(&pipe);
        return request;
    }

    FactoryParameters ReadRequest(std::string const& name)
    {
        // The temporary stream closes at the end of this statement, so the input file is complete
        // on disk before a request refers to it.
        std::ofstream(folder + name) << "data";
        FactoryParameters request(File((folder + name).c_str()), Format("dat", ".dat", true, false), "default");
        request.lookup = &lookup;
        request.setInfoPipe(&pipe);
        return request;
    }

    TestFactory writer{"Test Writer"};
    TestFactory reader{"Test Reader"};
    DesignObjectLookup lookup;
    RecordingPipe pipe;
    std::string folder;
    // Counts callback calls, one per finished run. Both values are atomic because the test thread
    // polls them while a worker may be running.
    std::atomic<int> finished{0};
    std::atomic<bool> last_result{false};
};
} // namespace

TEST_F(CachedFactoryIOThreadTest, AnExportWaitsForAcceptance)
{
    // False makes an exporting thread, true an importing one.
    CachedFactoryIOThread thread(false);
    thread.setFinishedCallback(
        [this](bool result)
        {
            last_result = result;
            ++finished;
        });
    thread.start();
    // The files arrive after start(), so the running worker has to pick them up without being
    // started again.
    thread.setFiles({WriteRequest("a.out")});
    ASSERT_TRUE(WaitFor([&] { return pipe.hasMessage("Waiting for user confirmation to write a.out"); }));
    // While confirmation is pending the target must not exist yet; the output sits in the Exports
    // folder instead.
    EXPECT_FALSE(std::filesystem::exists(folder + "a.out"));
    EXPECT_FALSE(ExportsEmpty());
    EXPECT_FALSE(thread.isFinished());

    thread.accept();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    // The callback comes before the worker has ended, so the join is needed before isFinished() is
    // checked.
    thread.join();
    EXPECT_TRUE(last_result);
    EXPECT_TRUE(std::filesystem::exists(folder + "a.out"));
    EXPECT_TRUE(ExportsEmpty());
    EXPECT_TRUE(pipe.hasMessage("Successfully Saved a.out"));
    EXPECT_TRUE(thread.isFinished());
    ASSERT_EQ(thread.lastRequests().size(), 1u);
    // The remembered request must name the user's target, not the pending copy in the Exports
    // folder.
    EXPECT_EQ(thread.lastRequests()[0].file("default").getPath(), File((folder + "a.out").c_str()).getPath());
}

TEST_F(CachedFactoryIOThreadTest, ACanceledExportLeavesNothingBehind)
{
    CachedFactoryIOThread thread(false);
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    thread.start();
    thread.setFiles({WriteRequest("a.out"), WriteRequest("b.out")});
    // The message for the second file shows that the worker went past a.out without acceptance, so
    // both exports are pending when cancel() arrives.
    ASSERT_TRUE(WaitFor([&] { return pipe.hasMessage("Waiting for user confirmation to write b.out"); }));
    thread.cancel();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    EXPECT_FALSE(last_result);
    EXPECT_TRUE(ExportsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder + "a.out"));
    EXPECT_FALSE(std::filesystem::exists(folder + "b.out"));
    EXPECT_TRUE(pipe.hasMessage("Canceled Saving a.out"));
    EXPECT_TRUE(pipe.hasMessage("Canceled Saving b.out"));
}

TEST_F(CachedFactoryIOThreadTest, ACanceledImportDeletesWhatItRead)
{
    CachedFactoryIOThread thread(true);
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    thread.start();
    thread.setFiles({ReadRequest("a.dat")});
    ASSERT_TRUE(WaitFor([&] { return reader.reads == 1 && !lookup.getRootObjectIDs(true).isEmpty(); }));
    // The ids are taken before cancelling, because afterwards the lookup should no longer list the
    // scene.
    Buffer<UUID> const read_ids = lookup.getRootObjectIDs(true);
    thread.cancel();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    EXPECT_FALSE(last_result);
    ASSERT_FALSE(read_ids.isEmpty());
    for (UUID const& id : read_ids)
        EXPECT_FALSE(lookup.hasSceneID(id)) << "the read scene must be deleted";
    EXPECT_TRUE(pipe.hasMessage("Canceled Reading a.dat"));
}

TEST_F(CachedFactoryIOThreadTest, ABackgroundSaveHandedInWhileTheRunEndsIsWritten)
{
    CachedFactoryIOThread thread(false);
    std::atomic<bool> handed_in{false};
    thread.setFinishedCallback(
        [&](bool result)
        {
            last_result = result;
            ++finished;
            // The callback runs again for the second batch; the exchange lets only the first call
            // hand in more work, otherwise the runs would never stop.
            if (!handed_in.exchange(true))
            {
                // The run is ending: start() is a no-op now, so only the thread itself can pick this up.
                thread.setFiles({WriteRequest("second.out")});
                thread.start();
            }
        });
    // Accepting up front means the worker doesn't stop for confirmation. It is called once, so it
    // has to cover second.out as well.
    thread.accept();
    thread.setFiles({WriteRequest("first.out")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 2; }));
    thread.join();
    EXPECT_TRUE(last_result);
    EXPECT_TRUE(std::filesystem::exists(folder + "first.out"));
    EXPECT_TRUE(std::filesystem::exists(folder + "second.out"));
    EXPECT_TRUE(ExportsEmpty());
}

// A worker slow to leave after its run decided to end: the moment in which a request could go unseen.
class SlowToEndIOThread : public CachedFactoryIOThread
{
  public:
    SlowToEndIOThread() : CachedFactoryIOThread(false) {}

  protected:
    // Stretches the time between the end of the base run, when the finished callback has already
    // been made, and the real end of the thread.
    void run() override
    {
        CachedFactoryIOThread::run();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
};

TEST_F(CachedFactoryIOThreadTest, ASaveHandedInWhileTheWorkerIsLeavingIsWritten)
{
    SlowToEndIOThread thread;
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    thread.accept();
    thread.setFiles({WriteRequest("first.out")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    // Waiting 20 ms aims at the middle of the 100 ms pause in run(): the first run has been
    // reported, yet its thread is still alive when the next file and start() arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.setFiles({WriteRequest("second.out")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 2; }));
    thread.join();
    EXPECT_TRUE(last_result);
    EXPECT_TRUE(std::filesystem::exists(folder + "second.out"));
}

TEST_F(CachedFactoryIOThreadTest, AFailedRequestDoesNotStopTheBatch)
{
    CachedFactoryIOThread thread(true);
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    int calls = 0;
    // The first call compares 1 != 1 and makes the read fail, the second compares 2 != 1 and makes
    // it succeed. So a.dat fails, b.dat is still read, and one failure is enough to make the whole
    // batch report false.
    reader.on_read = [&](FactoryParameters&) { reader.read_result = ++calls != 1; };
    thread.accept();
    thread.setFiles({ReadRequest("a.dat"), ReadRequest("b.dat")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    EXPECT_EQ(reader.reads, 2);
    EXPECT_FALSE(last_result);
    EXPECT_TRUE(pipe.hasMessage("An Error Occured While Reading a.dat"));
}

TEST_F(CachedFactoryIOThreadTest, ErrorsReachTheHandlerAndTheThreadGoesOn)
{
    CachedFactoryIOThread thread(true);
    std::atomic<int> errors{0};
    thread.setExceptionHandler([&](Exception const&) { ++errors; });
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    // Throws a plain int, which is no Exception, yet the handler must still be called once with an
    // Exception.
    reader.on_read = [](FactoryParameters&) { throw 42; };
    thread.accept();
    thread.setFiles({ReadRequest("a.dat")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(last_result);
}

// A read that fails with an error after a run that succeeded is told as a failure, not as the run before.
TEST_F(CachedFactoryIOThreadTest, AReadFailingWithAnErrorAfterASuccessIsToldAsAFailure)
{
    CachedFactoryIOThread thread(true);
    std::atomic<int> errors{0};
    thread.setExceptionHandler([&](Exception const&) { ++errors; });
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    thread.accept();
    thread.setFiles({ReadRequest("a.dat")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    ASSERT_TRUE(last_result);
    // The hook is replaced only after join(), when no worker can be calling it. The same thread
    // object is then started again for a second run.
    reader.on_read = [](FactoryParameters&) { throw Exception("Import Failed", "No line could be read", false); };
    thread.setFiles({ReadRequest("b.dat")});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return finished == 2; }));
    thread.join();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(last_result);
    EXPECT_FALSE(pipe.hasMessage("Successfully Read b.dat"));
    EXPECT_TRUE(pipe.hasMessage("An Error Occured While Reading b.dat"));
}

// The program's import dialog and its background saves share one log: new work handed to one thread stops
// that thread's running batch, never a read of another.
TEST_F(CachedFactoryIOThreadTest, NewRequestsOfOneThreadLeaveAnotherThreadsReadRunning)
{
    CachedFactoryIOThread importer(true);
    CachedFactoryIOThread saver(false);
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> canceled_inside{false};
    // Holds the read open until the test releases it, then samples the cancel flag. The inside
    // flag tells the test that the read has really begun, and WaitFor keeps the hook from blocking
    // forever.
    reader.on_read = [&](FactoryParameters& request)
    {
        inside = true;
        WaitFor([&] { return release.load(); });
        canceled_inside = request.cancel.cancelRequested();
    };
    importer.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    importer.accept();
    importer.setFiles({ReadRequest("a.dat")});
    importer.start();
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    // The save is of another registry: the read holds the command lock of its own.
    DesignObjectLookup saved;
    auto save = [&](char const* name)
    {
        FactoryParameters request = WriteRequest(name);
        request.lookup = &saved;
        return request;
    };
    saver.start();
    saver.setFiles({save("first.out")});
    ASSERT_TRUE(WaitFor([&] { return pipe.hasMessage("Waiting for user confirmation to write first.out"); }));
    // Replaces a batch still waiting for confirmation, which stops it; the cancel() that follows
    // ends the new one. Both happen while the importer is inside its read.
    saver.setFiles({save("second.out")});
    saver.cancel();
    // Released only after the saver was given new work and cancelled, so the flag sampled in the
    // hook would show a cancel that leaked across.
    release = true;
    // Only the importer has a finished callback, so the saver's runs don't add to this count.
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    importer.join();
    saver.join();
    EXPECT_FALSE(canceled_inside.load());
    EXPECT_TRUE(last_result);
    EXPECT_TRUE(pipe.hasMessage("Successfully Read a.dat"));
}

TEST_F(CachedFactoryIOThreadTest, NotFinishedWhileBusyEvenWhenCanceled)
{
    CachedFactoryIOThread thread(false);
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    // Keeps the write busy so that cancel() arrives in the middle of it. A cancelled thread must
    // still count as unfinished until the factory call returns, and then leave neither a pending
    // file nor a target.
    writer.on_write = [&](FactoryParameters&)
    {
        inside = true;
        WaitFor([&] { return release.load(); });
    };
    thread.setFinishedCallback([this](bool result) { last_result = result, ++finished; });
    thread.start();
    thread.setFiles({WriteRequest("slow.out")});
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    thread.cancel();
    EXPECT_FALSE(thread.isFinished());
    release = true;
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    thread.join();
    EXPECT_TRUE(thread.isFinished());
    EXPECT_TRUE(ExportsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder + "slow.out"));
}
