/*
 * Checks connections whose data is sent by another thread: it has to arrive in order on the
 * connection's own thread, and closing or destroying a connection in the middle of the stream must
 * do no harm. The worker calls the hub directly, while the main thread owns the connection and
 * runs events to receive. Each worker is joined before the factory and the hub it uses go away.
 */
#include "HardwareTestSupport.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::LogTexts;
using KALTO::Testing::WaitForCondition;

namespace
{
ConnectionInfo ThreadsLoopInfo(char const* endpoint)
{
    ConnectionInfo info;
    info.type = String("LOOP");
    info.address = String(endpoint);
    return info;
}
} // namespace

TEST(ConnectionThreadsTest, DataSentFromAWorkerArrivesOnTheConnectionsThreadInOrder)
{
    LoopbackHub hub;
    LoopbackConnectionFactory factory(hub);
    ConnectionFactory::RegisterConnectionFactory(&factory);
    // Declared outside the block because the connection holds only a pointer to it; the block also
    // ends the connection before its factory is unregistered.
    Log traffic;
    {
        Connection connection(ThreadsLoopInfo("worker"), Model(), nullptr, &traffic, nullptr);
        ASSERT_TRUE(connection.open());
        EXPECT_EQ(connection.trafficLog(), &traffic);
        // Atomic because in the failing case the slot would run on the worker.
        std::atomic<int> wrong_thread{0};
        int announced = 0;
        QThread* const own = QThread::currentThread();
        // Connected without a receiver object, so the slot runs directly in whichever thread
        // emits; that makes currentThread() a true probe.
        QObject::connect(&connection, &Connection::dataAvailableSignal,
                         [&]()
                         {
                             ++announced;
                             if (QThread::currentThread() != own)
                                 ++wrong_thread;
                         });
        std::thread worker(
            [&hub]()
            {
                for (char c = 'a'; c <= 'j'; ++c)
                    hub.send(String("worker"), String(&c, 1u));
            });
        // Joined before any events run here, so all ten bytes are sent and a single read can
        // expect them together.
        worker.join();
        ASSERT_TRUE(WaitForCondition([&] { return announced > 0; }));
        EXPECT_EQ(connection.rx(4294967295u), String("abcdefghij"));
        EXPECT_EQ(wrong_thread.load(), 0);
        ASSERT_TRUE(connection.tx(String("ok")));
        EXPECT_EQ(hub.take(String("worker")), String("ok"));
        std::vector<std::string> const texts = LogTexts(traffic);
        ASSERT_GE(texts.size(), 2u);
        std::string received;
        // The ten bytes may be spread over one or more Rx lines, so their texts are joined without
        // the four-character prefix. The last line is the Tx and is left out.
        for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        {
            ASSERT_EQ(texts[i].rfind("Rx: ", 0), 0u) << texts[i];
            received += texts[i].substr(4);
        }
        EXPECT_EQ(received, "abcdefghij");
        EXPECT_EQ(texts.back(), "Tx: ok");
    }
    ConnectionFactory::UnregisterConnectionFactory(&factory);
}

TEST(ConnectionThreadsTest, AConnectionClosedOrDestroyedWhileAWorkerSendsIsNeverTouched)
{
    LoopbackHub hub;
    LoopbackConnectionFactory factory(hub);
    ConnectionFactory::RegisterConnectionFactory(&factory);
    std::atomic<bool> stop{false};
    std::thread worker(
        [&]()
        {
            while (!stop.load())
                hub.send(String("churn"), String("x"));
        });
    for (int round = 0; round < 20; ++round)
    {
        auto connection = std::make_unique<Connection>(ThreadsLoopInfo("churn"), Model(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(connection->open());
        QCoreApplication::processEvents();
        // Even rounds close first, odd rounds destroy a connection that is still open: ten of
        // each.
        if (round % 2 == 0)
            connection->close();
        connection.reset();
        // Runs what was still queued when the connection went; a hand-over aimed at the destroyed
        // object would surface here.
        QCoreApplication::processEvents();
    }
    stop.store(true);
    worker.join();
    ConnectionFactory::UnregisterConnectionFactory(&factory);
}
