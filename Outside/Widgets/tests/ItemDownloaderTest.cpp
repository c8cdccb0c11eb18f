/*
 * Runs downloads against a local test server and local files and checks that each one ends in
 * exactly one final signal, either success or failure with a code. Watch records the signals into
 * an Outcome; Download adds the start, the wait for the end and a short extra wait in which a
 * second final signal would show up. Results must arrive through the event loop and not from
 * inside start, so the tests pump events before reading most of them. Data is available only after
 * success, and failures leave it empty.
 */
#include "Outside/Widgets/Services/ItemDownloader.h"

#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/tests/TestHttpServer.h"
#include "WidgetsTestSupport.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PumpFor;
using KALTO::Testing::PumpUntil;

using KALTO::Testing::TestServer;

namespace
{
QByteArray Body(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 7919 + i / 251) & 0xff);
    return body;
}

/// Everything a downloader reported.
struct Outcome
{
    int downloaded = 0;
    std::vector<int> failures;
    std::vector<double> percents;
    // Set when a final signal had already arrived as start returned, before any events were pumped
    // by the test.
    bool signalled_inside_start = false;
    // Successes and failures together, so a value of 1 means the download ended once, and a
    // success followed by a failure would give 2.
    int finals() const { return downloaded + int(failures.size()); }
};

void Watch(ItemDownloader& downloader, Outcome& outcome)
{
    QObject::connect(&downloader, &ItemDownloader::downloadedSignal, [&outcome] { ++outcome.downloaded; });
    QObject::connect(&downloader, &ItemDownloader::downloadFailedSignal,
                     [&outcome](int code) { outcome.failures.push_back(code); });
    // The signal carries no value, so the progress is read at the moment it is sent. This keeps
    // the values in the order they were reported.
    QObject::connect(&downloader, &ItemDownloader::percentChangedSignal,
                     [&outcome, &downloader] { outcome.percents.push_back(downloader.downloadPercent()); });
}

// Connects before starting, so that even a signal sent inside start would be recorded.
Outcome Download(ItemDownloader& downloader, double timeout_seconds = 10.0)
{
    Outcome outcome;
    Watch(downloader, outcome);
    downloader.start(TimeSpan(timeout_seconds));
    // Taken before any events are pumped, which is what separates a signal from inside start from
    // one that came later.
    outcome.signalled_inside_start = outcome.finals() != 0;
    // The 20 seconds are longer than the default timeout of 10, so a stalled download can report
    // its own timeout before the test gives up waiting.
    EXPECT_TRUE(PumpUntil([&] { return outcome.finals() > 0; }, 20000));
    // Nothing more arrives afterwards.
    PumpFor(100);
    return outcome;
}
} // namespace

TEST(ItemDownloaderTest, ABodyWithItsLengthIsDownloadedWithTheProgressReachingOne)
{
    QByteArray const body = Body(300000);
    TestServer server(TestServer::e_with_length, body);
    ItemDownloader downloader(server.address(), nullptr);
    // Before the start the progress is unknown, which is shown as not-a-number and not as zero.
    EXPECT_TRUE(std::isnan(downloader.downloadPercent()));
    Outcome const outcome = Download(downloader);
    EXPECT_FALSE(outcome.signalled_inside_start);
    EXPECT_EQ(outcome.downloaded, 1);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(downloader.downloadPercent(), 1.0);
    ASSERT_FALSE(outcome.percents.empty());
    // The last reported value is exactly 1.0, and the loop below allows equal steps but no step
    // backwards.
    EXPECT_EQ(outcome.percents.back(), 1.0);
    for (std::size_t i = 1; i < outcome.percents.size(); ++i)
        EXPECT_LE(outcome.percents[i - 1], outcome.percents[i]);
    EXPECT_EQ(downloader.downloadedData(), body);
}

TEST(ItemDownloaderTest, ABodyWithoutALengthKeepsTheProgressUnknownUntilItIsDone)
{
    QByteArray const body = Body(50000);
    // The server does not tell the length, so no fraction can be worked out while data arrives.
    // Success alone sets the progress, to 1.0.
    TestServer server(TestServer::e_without_length, body);
    ItemDownloader downloader(server.address(), nullptr);
    Outcome const outcome = Download(downloader);
    EXPECT_EQ(outcome.downloaded, 1);
    ASSERT_FALSE(outcome.percents.empty());
    // The only change is the final one.
    EXPECT_EQ(outcome.percents, std::vector<double>{1.0});
    EXPECT_EQ(downloader.downloadedData(), body);
}

TEST(ItemDownloaderTest, EveryFailureGivesExactlyOneFailureSignalAndNoData)
{
    struct Case
    {
        char const* name;
        TestServer::Mode mode;
        int body_size;
        // The largest accepted body in bytes.
        std::int64_t cap;
        double timeout;
        // The code that must be reported. A value below zero stands for any code except NoError,
        // as used for the connection that is cut short.
        int expected;
    };
    // The stalled case needs its short timeout of 0.3 seconds to end quickly. The last two send
    // 5000 bytes against a limit of 1000: one announces the length beforehand, the other does not,
    // so its size shows only as the data comes in.
    Case const cases[] = {
        {"not found", TestServer::e_not_found, 10, ItemDownloader::c_default_maximum_size, 10.0,
         QNetworkReply::ContentNotFoundError},
        {"stalled", TestServer::e_stall, 1000, ItemDownloader::c_default_maximum_size, 0.3,
         ItemDownloader::e_timed_out},
        {"cut short", TestServer::e_cut_short, 1000, ItemDownloader::c_default_maximum_size, 10.0, -1},
        {"announced too large", TestServer::e_with_length, 5000, 1000, 10.0, ItemDownloader::e_too_large},
        {"grown too large", TestServer::e_without_length, 5000, 1000, 10.0, ItemDownloader::e_too_large},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        TestServer server(test.mode, Body(test.body_size));
        ItemDownloader downloader(server.address(), nullptr);
        // Set before Download, which starts the transfer at once.
        downloader.setMaximumSize(test.cap);
        Outcome const outcome = Download(downloader, test.timeout);
        EXPECT_EQ(outcome.downloaded, 0);
        // Stops here if there is no failure, because the lines below read the first one.
        ASSERT_EQ(outcome.failures.size(), 1u);
        if (test.expected >= 0)
            EXPECT_EQ(outcome.failures[0], test.expected);
        else
            EXPECT_NE(outcome.failures[0], QNetworkReply::NoError);
        // Bytes that arrived before the failure must not be handed out as if they were the item.
        EXPECT_TRUE(downloader.downloadedData().isEmpty());
        EXPECT_FALSE(downloader.isDownloaded());
    }
}

TEST(ItemDownloaderTest, LocalFilesAndRefusedSchemes)
{
    KALTO::Testing::ScratchFolder folder;
    // The length is given because the text contains a zero byte, where a plain C string would end.
    // It is 10 characters, the zero byte and 16 more, 27 in all.
    std::string const content("local item\0with a zero byte", 27);
    KALTO::Testing::WriteText(folder / "item.bin", content);
    {
        ItemDownloader downloader(String(("file://" + folder.path() + "item.bin").c_str()), nullptr);
        Outcome const outcome = Download(downloader);
        EXPECT_FALSE(outcome.signalled_inside_start);
        EXPECT_EQ(outcome.downloaded, 1);
        EXPECT_EQ(downloader.downloadedData(), QByteArray(content.data(), qsizetype(content.size())));
    }
    {
        // The same file given as a bare path without a scheme is accepted too.
        ItemDownloader downloader(String((folder.path() + "item.bin").c_str()), nullptr);
        EXPECT_EQ(Download(downloader).downloaded, 1);
    }
    {
        ItemDownloader downloader(String(("file://" + folder.path() + "missing.bin").c_str()), nullptr);
        Outcome const outcome = Download(downloader);
        ASSERT_EQ(outcome.failures.size(), 1u);
        // A missing file gives the same code as a "not found" answer from the server, so callers
        // can treat both alike.
        EXPECT_EQ(outcome.failures[0], QNetworkReply::ContentNotFoundError);
    }
    // Two schemes that are not served and a text with no scheme at all. Even though these can be
    // refused at once, the failure must still come after start has returned.
    for (char const* address : {"ftp://127.0.0.1/item", "data:text/plain,hello", "not an address"})
    {
        SCOPED_TRACE(address);
        ItemDownloader downloader(address, nullptr);
        Outcome const outcome = Download(downloader);
        EXPECT_FALSE(outcome.signalled_inside_start);
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(outcome.failures[0], QNetworkReply::ProtocolUnknownError);
    }
}

TEST(ItemDownloaderTest, ASecondStartIsIgnored)
{
    TestServer server(TestServer::e_with_length, Body(100));
    ItemDownloader downloader(server.address(), nullptr);
    Outcome outcome;
    Watch(downloader, outcome);
    downloader.start(TimeSpan(10.0));
    // Called while the first download is still under way. A second transfer would bring a second
    // final signal, which the extra wait below gives time to arrive.
    downloader.start(TimeSpan(10.0));
    ASSERT_TRUE(PumpUntil([&] { return outcome.finals() > 0; }));
    PumpFor(100);
    EXPECT_EQ(outcome.finals(), 1);
}
