// The running instance's raise socket: one exact request raises, anything else raises nothing and is cut
// off within a second.
#include "Launcher/InstanceRaise.h"

#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using Clock = std::chrono::steady_clock;

/// What a raw peer saw: whether the bytes went out and how long until the instance closed the line.
struct PeerResult
{
    // Stays false when the socket file is missing or nobody listens on it; closed_after_ms is then
    // -1 as well, so a test checks this field first.
    bool connected = false;
    long long closed_after_ms = -1; ///< -1: still open when the peer gave up
};

/// Connects, sends the payload (keeping the line open when asked) and waits up to 3 s for the other side
/// to close it. Runs off the interface thread, which must keep pumping events.
PeerResult RunPeer(std::string const& path, std::string const& payload, bool keep_open)
{
    PeerResult result;
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The + 1 copies the terminating null too, so the path must be shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    timeval limit{3, 0};
    // These limits bound each send and receive separately. A receive that times out returns -1
    // with EAGAIN, which the last loop does not count as a close, so closed_after_ms keeps its -1.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return result;
    }
    result.connected = true;
    // Timed from the connection, so the result includes the time spent sending.
    Clock::time_point const start = Clock::now();
    std::size_t sent = 0;
    while (sent < payload.size())
    {
        // A stream socket may take only part of the payload, hence the loop. Without MSG_NOSIGNAL,
        // sending to a closed peer would raise SIGPIPE and end the whole test program.
        ssize_t const n = send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the instance hung up (or stopped reading) before taking everything
        sent += static_cast<std::size_t>(n);
    }
    // Ends only the sending half: the instance reads end-of-file after the payload, while this
    // side can still watch for its close.
    if (!keep_open)
        shutdown(fd, SHUT_WR);
    char sink[256];
    for (;;)
    {
        ssize_t const n = recv(fd, sink, sizeof(sink), 0);
        if (n > 0)
            continue;
        // Zero is an orderly close. A reset counts too, since closing a socket that still holds
        // unread bytes, as with an oversized payload, can reach the peer as an error instead.
        if (n == 0 || errno == ECONNRESET || errno == EPIPE)
            result.closed_after_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        break;
    }
    close(fd);
    return result;
}

// Polls the future with a zero wait, so this thread goes on handling events while the worker talks
// to the server living here. Blocking in get() from the start would leave the server unable to
// answer. If 10 s pass, get() waits for the worker anyway; it also rethrows what the worker threw.
template <typename T> T PumpWhile(std::future<T>& pending)
{
    PumpUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 10000);
    return pending.get();
}

// Points XDG_RUNTIME_DIR at a scratch folder, so the server and RequestRaise meet on a socket of
// the test's own and leave the user's real one alone.
class InstanceRaiseTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char const* old = getenv("XDG_RUNTIME_DIR");
        // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an
        // unset variable from an empty one, so TearDown can restore either state.
        m_old_runtime = old != nullptr ? old : "";
        m_had_runtime = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_window.setWindowTitle("raise target");
        m_window.resize(200, 100);
    }
    void TearDown() override
    {
        if (m_had_runtime)
            setenv("XDG_RUNTIME_DIR", m_old_runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    void minimise()
    {
        m_window.showMinimized();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(PumpUntil([&] { return m_window.isMinimized(); }, 2000));
    }

    // Its path ends in a slash: the tests append names to it directly.
    ScratchFolder m_runtime;
    QWidget m_window;
    std::string m_old_runtime;
    bool m_had_runtime = false;
};
} // namespace

TEST_F(InstanceRaiseTest, TheFirstWindowOpensASocketForTheUserAlone)
{
    InstanceRaiseServer server;
    // Constructing the server opens nothing; the first setWindow does.
    EXPECT_FALSE(server.isListening());
    std::string const path = InstanceRaiseServer::RaiseSocketPath();
    EXPECT_EQ(path, m_runtime.path() + "kalto-KALTO_Workbench.sock");

    server.setWindow(&m_window);
    ASSERT_TRUE(server.isListening());
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link to a socket would fail the next check.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask keeps the group and other bits: 0600 gives 0, while 0660 gives 060 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
    EXPECT_EQ(info.st_uid, getuid());
}

TEST_F(InstanceRaiseTest, AMinimisedWindowIsRestoredByOneRaise)
{
    InstanceRaiseServer server;
    server.setWindow(&m_window);
    minimise();

    Clock::time_point const start = Clock::now();
    std::future<bool> request = std::async(std::launch::async, [] { return RequestRaise(); });
    EXPECT_TRUE(PumpWhile(request));
    // The instance answered by closing the line, well before the requester's 1 s limit.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 900);
    EXPECT_TRUE(PumpUntil([&] { return server.raiseCount() == 1; }, 2000));
    EXPECT_FALSE(m_window.isMinimized());
    // Keeps handling events a little longer, so that a second raise from the same request would
    // show in the count.
    PumpFor(50);
    EXPECT_EQ(server.raiseCount(), 1);
}

TEST_F(InstanceRaiseTest, AnythingButTheExactRequestRaisesNothingAndIsCutOff)
{
    struct Case
    {
        char const* name;
        std::string payload;
        bool keep_open;
    };
    std::string big(1 << 20, 'x');
    // Overwrites the first six bytes and leaves the length at 1,048,576, so only the start of the
    // payload is a valid request.
    std::memcpy(big.data(), "raise\n", 6);
    // With the line kept open the instance sees no end-of-file and has to give up by itself; the
    // other cases end with a shutdown.
    Case const cases[] = {
        {"1 MiB starting with the request", big, false}, {"a partial line, line kept open", "rais", true},
        {"a partial line, then closed", "raise", false}, {"another word", "lower\n", false},
        {"the request in capitals", "RAISE\n", false},   {"the request with a carriage return", "raise\r\n", false},
        {"the request twice", "raise\nraise\n", false},  {"nothing, line kept open", "", true},
    };
    InstanceRaiseServer server;
    server.setWindow(&m_window);
    minimise();
    std::string const path = InstanceRaiseServer::RaiseSocketPath();
    // One server and one minimised window serve all cases, so a raise in any of them would also
    // show in those after it.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::future<PeerResult> peer = std::async(std::launch::async, RunPeer, path, c.payload, c.keep_open);
        PeerResult const result = PumpWhile(peer);
        EXPECT_TRUE(result.connected);
        EXPECT_GE(result.closed_after_ms, 0) << "the instance kept the line open";
        // Allows half a second over the one-second cut-off. A line never closed gives -1, which
        // would pass here and is caught by the check above.
        EXPECT_LE(result.closed_after_ms, 1500);
        PumpFor(30);
        EXPECT_EQ(server.raiseCount(), 0);
        EXPECT_TRUE(m_window.isMinimized());
    }
    // The socket still serves a proper request afterwards.
    std::future<bool> request = std::async(std::launch::async, [] { return RequestRaise(); });
    EXPECT_TRUE(PumpWhile(request));
    EXPECT_TRUE(PumpUntil([&] { return server.raiseCount() == 1; }, 2000));
}

TEST_F(InstanceRaiseTest, NullClosesTheSocketAndTheLatestWindowIsRaised)
{
    InstanceRaiseServer server;
    QWidget second;
    server.setWindow(&m_window);
    // Replaces the first window while the socket stays in use; the request below must restore the
    // second.
    server.setWindow(&second);
    EXPECT_EQ(server.window(), &second);
    second.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return second.isMinimized(); }, 2000));
    std::future<bool> request = std::async(std::launch::async, [] { return RequestRaise(); });
    EXPECT_TRUE(PumpWhile(request));
    EXPECT_TRUE(PumpUntil([&] { return !second.isMinimized(); }, 2000));

    server.setWindow(nullptr);
    EXPECT_FALSE(server.isListening());
    struct stat info
    {
    };
    // A non-zero result means that the socket file is gone, not merely unused.
    EXPECT_NE(lstat(InstanceRaiseServer::RaiseSocketPath().c_str(), &info), 0);
    Clock::time_point const start = Clock::now();
    // Called on this thread, as no server needs its events now. The 200 ms bound shows that the
    // request fails at once instead of waiting out its limit.
    EXPECT_FALSE(RequestRaise());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 200);
}

TEST_F(InstanceRaiseTest, ALeftoverSocketIsTakenOver)
{
    std::string const path = InstanceRaiseServer::RaiseSocketPath();
    {
        // A socket file left by an instance that ended without closing it.
        int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)), 0);
        // Closing a bound socket does not remove its file, so the path now exists with nobody
        // behind it.
        close(fd);
    }
    // The file alone must not pass for a running instance.
    EXPECT_FALSE(RequestRaise());
    InstanceRaiseServer server;
    server.setWindow(&m_window);
    EXPECT_TRUE(server.isListening());
    std::future<bool> request = std::async(std::launch::async, [] { return RequestRaise(); });
    EXPECT_TRUE(PumpWhile(request));
    EXPECT_TRUE(PumpUntil([&] { return server.raiseCount() == 1; }, 2000));
}

TEST_F(InstanceRaiseTest, AFolderOthersMayWriteToGetsNoSocket)
{
    // Set before setWindow, which is when the server decides whether to open its socket.
    ASSERT_EQ(chmod(m_runtime.path().c_str(), 0777), 0);
    InstanceRaiseServer server;
    server.setWindow(&m_window);
    EXPECT_FALSE(server.isListening());
    struct stat info
    {
    };
    EXPECT_NE(lstat(InstanceRaiseServer::RaiseSocketPath().c_str(), &info), 0);
    chmod(m_runtime.path().c_str(), 0700);
}

TEST_F(InstanceRaiseTest, AMissingFolderIsMadeForTheUserAlone)
{
    std::string const nested = m_runtime.path() + "run/";
    // Replaces the value from SetUp; TearDown still restores the one saved before the test.
    setenv("XDG_RUNTIME_DIR", nested.c_str(), 1);
    InstanceRaiseServer server;
    server.setWindow(&m_window);
    EXPECT_TRUE(server.isListening());
    struct stat info
    {
    };
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    // The mask drops the file type bits and the comparison is exact, so a folder made as 0755
    // would fail.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
