// The data-set download widget: a local HTTP server stands in for the web; nothing leaves the machine.
#include "KALTO/Library/DownloadDatasetWidget.h"

#include "Base/Platform/FileSystem.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/tests/TestHttpServer.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QFile>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The error number is the return value itself; errno is not touched.
int FailingSync(int)
{
    return EIO;
}

/// Restores fsync when it goes.
struct FailingSyncScope
{
    // Scopes do not nest: the destructor sets a null hook instead of putting back whatever hook
    // was there before.
    FailingSyncScope() { Platform::SetSyncHook(&FailingSync); }
    ~FailingSyncScope() { Platform::SetSyncHook(nullptr); }
};

QByteArray ReadAll(std::string const& path)
{
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened gives the same empty array as an empty file, so callers compare
    // with bytes known not to be empty.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteAll(std::string const& path, QByteArray const& bytes)
{
    // Creates the missing parent folders first, since opening a QFile for writing does not make
    // them.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QFile file(QString::fromStdString(path));
    // A failed assertion returns from this helper only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class DownloadDatasetWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        EnableProjectFormat();
        // Listening starts before a test can start a download, so even a signal sent from within
        // startDownload is recorded.
        recorder.listen(&widget);
    }

    /// A project file of one scene "Served" holding "Served Post", as bytes.
    QByteArray projectBytes()
    {
        Scene scene{TranslatedString(String("Served"))};
        Model post = scene.createChild();
        post.setProperty(DesignProperty::NAME, String("Served Post"));
        // Written to a folder of its own, "made", so that it does not add to the folders whose
        // entries the tests count.
        std::string const path = folder.path() + "made/served.kto";
        std::filesystem::create_directories(folder.path() + "made");
        EXPECT_TRUE(ModelFactory::DefaultFactory().writeScenesToFile(File(path.c_str()), Buffer<Scene>{scene}));
        return ReadAll(path);
    }

    /// How many top-level objects of the manager carry the name.
    int rootsNamed(char const* name)
    {
        settle();
        int count = 0;
        for (UUID const& id : manager->getRootObjectIDs(false))
            if (manager->model(id).displayName() == String(name))
                ++count;
        return count;
    }

    // The format string as it is set on the bar, in contrast to the drawn text below.
    QString format() const { return widget.progressWidget()->progressBar()->format(); }
    /// The text the bar draws: none while it is busy.
    QString shown() const { return widget.progressWidget()->progressBar()->text(); }

    /// Waits until the transfer has ended one way or the other.
    bool waitForEnd()
    {
        return PumpUntil(
            [this]()
            {
                // The text is needed as a third condition because a failed write sends neither of
                // the two end signals; the bar's text is then the only sign that the transfer is
                // over.
                return recorder.events.contains("onFailureSignal") || recorder.events.contains("onFinishedSignal") ||
                       format() == "Download\nFailed";
            },
            10000);
    }

    // Declared before the widget and therefore destroyed after it, so the folder object outlives
    // the widget that writes into it.
    ScratchFolder folder;
    DownloadDatasetWidget widget;
    SignalRecorder recorder;
};

TEST_F(DownloadDatasetWidgetTest, AFinishedDownloadMakesTheFolderWritesTheBytesAndReadsThemOnce)
{
    QByteArray const body = projectBytes();
    // ReadAll gives an empty array on failure; with an empty body, the later comparison could pass
    // although no file was written.
    ASSERT_FALSE(body.isEmpty());
    TestServer server(TestServer::e_with_length, body);
    widget.setUpdateTarget(manager.get());
    // Neither "missing" nor "deeper" exists yet, so the download has to create two levels of
    // folders.
    std::string const target = folder.path() + "missing/deeper/data.kto";

    widget.startDownload(server.address("/data.kto"), File(target.c_str()));
    // No events have been processed since the call, so this first signal must come from
    // startDownload itself.
    EXPECT_EQ(recorder.events, QStringList{"downloadActiveSignal"});
    EXPECT_EQ(widget.progressWidget()->message(), "Downloading");
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(ReadAll(target), body);
    EXPECT_EQ(recorder.events, (QStringList{"downloadActiveSignal", "downloadActiveSignal", "onFinishedSignal"}));
    EXPECT_EQ(format(), "Success");
    EXPECT_EQ(shown(), "Success");
    // The scene made by projectBytes was not added to the manager, so the one match comes from
    // reading the download; a second read would give 2.
    EXPECT_EQ(rootsNamed("Served"), 1);
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() + "missing/deeper"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(SaveScreenshot(widget, "download_success.png"));
}

TEST_F(DownloadDatasetWidgetTest, FailedTransfersAndRefusedAddressesWriteNothing)
{
    TestServer not_found(TestServer::e_not_found, QByteArray());
    TestServer cut(TestServer::e_cut_short, QByteArray(4000, 'x'));
    std::string const local = folder.path() + "local.kto";
    // The local file really exists and has content, so a refusal cannot be explained by a missing
    // file.
    WriteAll(local, "local content");
    QByteArray const file_url = QByteArray("file://") + local.c_str();
    TestServer to_file(TestServer::e_redirect, file_url);
    struct Case
    {
        char const* name;
        String address;
    };
    // The first three addresses lead to a local test server and fail in its answer; the last three
    // are not HTTP addresses at all.
    Case const cases[] = {
        {"404", not_found.address()},
        {"body cut short", cut.address()},
        {"redirect to a local file", to_file.address()},
        {"file address", String(file_url.constData())},
        {"local path", String(local.c_str())},
        {"ftp address", String("ftp://127.0.0.1/data.kto")},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Widget and recorder are shared by the cases, and an end signal left from the case before
        // would make waitForEnd return at once.
        recorder.events.clear();
        std::string const target = folder.path() + "never/data.kto";
        widget.startDownload(c.address, File(target.c_str()));
        ASSERT_TRUE(waitForEnd());
        // Events keep running for a moment after the end, so that a late or doubled signal would
        // show in the exact list below.
        PumpFor(20);
        EXPECT_EQ(format(), "Download\nFailed");
        EXPECT_EQ(shown(), "Download\nFailed");
        EXPECT_EQ(recorder.events, (QStringList{"downloadActiveSignal", "onFailureSignal"}));
        // Not even the folder may exist, which shows that it is not created ahead of a successful
        // transfer.
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "never"));
    }
    EXPECT_EQ(to_file.answered(), 1) << "the redirect was asked for, its target never read";
    EXPECT_TRUE(SaveScreenshot(widget, "download_failed_widget.png"));
}

TEST_F(DownloadDatasetWidgetTest, AFileThatCannotBeWrittenLeavesTheEarlierOneWhole)
{
    // The server answers properly in both cases, so the failure can come only from writing the
    // file.
    TestServer server(TestServer::e_with_length, QByteArray("new content"));
    std::string const target = folder.path() + "kept/data.kto";
    WriteAll(target, "earlier content");
    // A plain file takes the place of the folder, so the first case's path can be neither created
    // nor opened.
    std::string const blocked = folder.path() + "a_file";
    WriteAll(blocked, "x");
    struct Case
    {
        char const* name;
        std::string path;
        bool failing_sync;
    };
    Case const cases[] = {
        {"its folder is a file", blocked + "/data.kto", false},
        {"the commit fails", target, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        widget.startDownload(server.address(), File(c.path.c_str()));
        {
            // The hook has to stay in place while waitForEnd processes events, since the file is
            // written in that time. It is removed at the end of the block, and also when the
            // assertion returns early; in the first case the pointer stays null.
            std::unique_ptr<FailingSyncScope> sync;
            if (c.failing_sync)
                sync = std::make_unique<FailingSyncScope>();
            ASSERT_TRUE(waitForEnd());
        }
        PumpFor(20);
        EXPECT_EQ(format(), "Download\nFailed");
        EXPECT_EQ(recorder.events, QStringList{"downloadActiveSignal"}) << "only the bar's text changes";
    }
    EXPECT_EQ(ReadAll(target), "earlier content");
    // A single entry means that only the earlier file is there and the failed commit left no
    // temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() + "kept"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(DownloadDatasetWidgetTest, AFileTheRegistryCannotReadStillEndsTheDownload)
{
    TestServer server(TestServer::e_with_length, QByteArray("not a project file at all"));
    widget.setUpdateTarget(manager.get());
    std::string const target = folder.path() + "bad.kto";
    widget.startDownload(server.address(), File(target.c_str()));
    ASSERT_TRUE(waitForEnd());
    // The downloaded bytes stay on disk even though they could not be read as a project.
    EXPECT_EQ(ReadAll(target), "not a project file at all");
    EXPECT_EQ(format(), "Download\nFailed");
    // The finished signal is sent although the bar reads failed: it reports the end of the
    // download, and only the text tells that the reading went wrong.
    EXPECT_EQ(recorder.events, (QStringList{"downloadActiveSignal", "downloadActiveSignal", "onFinishedSignal"}));
}

TEST_F(DownloadDatasetWidgetTest, WithoutATargetTheFileIsOnlyWritten)
{
    QByteArray const body = projectBytes();
    TestServer server(TestServer::e_without_length, body);
    std::string const target = folder.path() + "plain.kto";
    widget.startDownload(server.address(), File(target.c_str()));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(ReadAll(target), body);
    EXPECT_EQ(format(), "Success");
    // The manager is filled only through setUpdateTarget, which this test does not call, so the
    // valid project on disk adds no object.
    EXPECT_EQ(rootsNamed("Served"), 0);
    EXPECT_EQ(recorder.events, (QStringList{"downloadActiveSignal", "downloadActiveSignal", "onFinishedSignal"}));
}

TEST_F(DownloadDatasetWidgetTest, ASecondStartDropsTheFirstTransfer)
{
    TestServer first(TestServer::e_with_length, QByteArray("first"));
    TestServer second(TestServer::e_with_length, QByteArray("second"));
    std::string const first_target = folder.path() + "first.bin";
    std::string const second_target = folder.path() + "second.bin";
    widget.startDownload(first.address(), File(first_target.c_str()));
    // No events are processed between the two starts, so the first transfer is still open when the
    // second replaces it.
    widget.startDownload(second.address(), File(second_target.c_str()));
    ASSERT_TRUE(waitForEnd());
    // Gives a first transfer that had not really been dropped the time to write its file or send a
    // signal.
    PumpFor(100);
    EXPECT_FALSE(std::filesystem::exists(first_target));
    EXPECT_EQ(ReadAll(second_target), "second");
    EXPECT_EQ(recorder.events.count("onFinishedSignal"), 1);
    // Dropping a transfer is not reported as a failure; only the second one's end is heard.
    EXPECT_EQ(recorder.events.count("onFailureSignal"), 0);
}
