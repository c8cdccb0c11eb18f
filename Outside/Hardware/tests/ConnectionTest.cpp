/*
 * Runs connections, devices and two-sided forwarding against a LoopbackHub that plays the far end:
 * hub.send feeds an endpoint, hub.take drains what an endpoint sent, and setRefusal makes an open
 * fail with a chosen state. A connection finds the hub through the factory the fixture registers,
 * picked by the record's type, so registration comes before an open. Incoming data surfaces
 * through the event loop, which is why the tests wait for an announcement or for bytes before they
 * compare.
 */
#include "Outside/Hardware/Connections/Connection.h"

#include "HardwareTestSupport.h"
#include "Outside/Hardware/Connections/ConnectionForwarding.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"

#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::LogTexts;
using KALTO::Testing::Std;
using KALTO::Testing::WaitForCondition;

namespace
{
// The type chooses the factory and is matched with its case, as the "loop" row further down shows;
// the address is the endpoint's name on the hub.
ConnectionInfo LoopInfo(char const* endpoint, char const* type = "LOOP")
{
    ConnectionInfo info;
    info.type = String(type);
    info.address = String(endpoint);
    return info;
}

/// Registers a loopback factory on its own hub for the test's length.
class LoopbackFixture : public ::testing::Test
{
  protected:
    // Registration hands over a bare pointer to a member, so TearDown has to take it back before
    // the fixture and its factory are destroyed.
    void SetUp() override { ConnectionFactory::RegisterConnectionFactory(&factory); }
    void TearDown() override { ConnectionFactory::UnregisterConnectionFactory(&factory); }

    LoopbackHub hub;
    // Built from the hub, so it is declared after it; members go in reverse order and the factory
    // is gone before the hub.
    LoopbackConnectionFactory factory{hub};
};

// The slot writes through a reference, so the caller's vector must live as long as the connection
// can still emit. The return value is a copy made at connect time and holds none of the later
// states; callers read the vector they passed in.
std::vector<ConnectionState> StatesOf(Connection& connection, std::vector<ConnectionState>& states)
{
    QObject::connect(&connection, &Connection::connectionStateChangedSignal,
                     [&states](ConnectionState state) { states.push_back(state); });
    return states;
}
} // namespace

TEST(ConnectionInfoTest, DefaultsAndFieldByFieldCopies)
{
    ConnectionInfo const info;
    EXPECT_TRUE(info.name.isEmpty());
    EXPECT_TRUE(info.isEmpty());
    EXPECT_EQ(info.open_mode, ConnectionOpenMode::READ_WRITE);
    EXPECT_EQ(info.timeout.duration, 5000000000LL);
    // A default timeout has a duration but is not running: it has no start yet.
    EXPECT_FALSE(info.timeout.start.isValid());
    EXPECT_EQ(info.log, nullptr);
    Log log;
    ConnectionInfo other;
    other.name = TranslatedString("Probe");
    other.type = String(ConnectionInfo::TCPType);
    other.address = String("host:7000");
    // The cast puts a bare number into the enum, and the check below compares it as a number, so a
    // copy has to carry the value over unchanged.
    other.open_mode = static_cast<ConnectionOpenMode>(9);
    other.log = &log;
    other.extra = String("kept");
    ConnectionInfo const copy = other;
    EXPECT_EQ(copy.name.translation(), String("Probe"));
    EXPECT_EQ(copy.type, String("TCP"));
    EXPECT_EQ(copy.address, String("host:7000"));
    EXPECT_EQ(static_cast<std::uint32_t>(copy.open_mode), 9u);
    // Compares addresses: the copy points at the same Log, it does not get one of its own.
    EXPECT_EQ(copy.log, &log);
    EXPECT_EQ(copy.extra, String("kept"));
}

TEST_F(LoopbackFixture, OpeningReportsEachStateOnceAndClosedConnectionsSendNothing)
{
    struct Case
    {
        char const* type;
        char const* endpoint;
        // VALID means the hub refuses nothing, as the first row opens with it; the NO_SERVICE rows
        // therefore fail before any refusal counts.
        ConnectionState refusal;
        // The whole expected sequence in order. Its last entry is also the state the connection
        // must rest in after open().
        std::vector<ConnectionState> states;
        bool opens;
    };
    Case const cases[] = {
        {"LOOP", "probe", ConnectionState::VALID, {ConnectionState::ATTEMPTING, ConnectionState::VALID}, true},
        // No factory takes these records.
        {"TCP", "host", ConnectionState::VALID, {ConnectionState::ATTEMPTING, ConnectionState::NO_SERVICE}, false},
        {"loop", "probe", ConnectionState::VALID, {ConnectionState::ATTEMPTING, ConnectionState::NO_SERVICE}, false},
        {"LOOP", "", ConnectionState::VALID, {ConnectionState::ATTEMPTING, ConnectionState::NO_SERVICE}, false},
        // The transport's refusal.
        {"LOOP", "busy", ConnectionState::ERROR, {ConnectionState::ATTEMPTING, ConnectionState::ERROR}, false},
        {"LOOP",
         "locked",
         ConnectionState::PERMISSION_DENIED,
         {ConnectionState::ATTEMPTING, ConnectionState::PERMISSION_DENIED},
         false},
    };
    for (Case const& c : cases)
    {
        // The hub outlives the rows and keeps refusals by endpoint, so "busy" still refuses after
        // the loop until it is lifted there.
        hub.setRefusal(String(c.endpoint), c.refusal);
        Connection connection(LoopInfo(c.endpoint, c.type), Model(), nullptr, nullptr, nullptr);
        std::vector<ConnectionState> states;
        StatesOf(connection, states);
        EXPECT_EQ(connection.open(), c.opens) << c.type << " " << c.endpoint;
        EXPECT_EQ(states, c.states) << c.type << " " << c.endpoint;
        EXPECT_EQ(connection.isOpen(), c.opens);
        EXPECT_EQ(connection.connectionState(), c.states.back());
        // After a failed open, tx() must return false and also leave nothing on the hub; checking
        // only the result would miss bytes that slipped out.
        if (!c.opens)
        {
            EXPECT_FALSE(connection.tx(String("lost")));
            EXPECT_TRUE(hub.take(String(c.endpoint)).isEmpty());
        }
        // Emptied so that the next check sees the close alone. Closing reports NO_CONNECTION
        // exactly once, even where the open had failed and the state was, say, NO_SERVICE.
        states.clear();
        connection.close();
        EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::NO_CONNECTION});
        EXPECT_FALSE(connection.tx(String("after")));
        EXPECT_TRUE(hub.take(String(c.endpoint)).isEmpty());
    }
    // A refusal lifted lets the endpoint open again.
    hub.setRefusal(String("busy"), ConnectionState::NO_CONNECTION);
    Connection again(LoopInfo("busy"), Model(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(again.open());
}

TEST_F(LoopbackFixture, StatesTravelThroughQueuedConnections)
{
    // A queued signal stores a copy of its argument in an event, which needs the type to be known
    // to Qt's meta-type system.
    EXPECT_TRUE(QMetaType::fromType<ConnectionState>().isRegistered());
    Connection connection(LoopInfo("queued"), Model(), nullptr, nullptr, nullptr);
    QObject receiver;
    std::vector<ConnectionState> states;
    // With a queued connection the slot runs only when the receiver's thread handles events, so
    // the vector is still empty after open() and close() have returned.
    QObject::connect(
        &connection, &Connection::connectionStateChangedSignal, &receiver,
        [&states](ConnectionState state) { states.push_back(state); }, Qt::QueuedConnection);
    ASSERT_TRUE(connection.open());
    connection.close();
    ASSERT_TRUE(WaitForCondition([&] { return states.size() >= 3; }));
    // Each event carries the state as it was when emitted: ATTEMPTING arrives first although the
    // connection is already closed by then.
    EXPECT_EQ(states, (std::vector<ConnectionState>{ConnectionState::ATTEMPTING, ConnectionState::VALID,
                                                    ConnectionState::NO_CONNECTION}));
}

TEST_F(LoopbackFixture, EchoAndTheOwnTrafficLogCarryEveryByteWithItsPrefix)
{
    Log device_log;
    Connection connection(LoopInfo("echo"), Model(), &device_log, nullptr, nullptr);
    // No traffic log was passed in, so the connection has to provide one itself.
    ASSERT_NE(connection.trafficLog(), nullptr);
    EXPECT_EQ(connection.log(), &device_log);
    hub.setEcho(String("echo"), true);
    ASSERT_TRUE(connection.open());
    int announced = 0;
    QObject::connect(&connection, &Connection::dataAvailableSignal, [&announced]() { ++announced; });
    ASSERT_TRUE(connection.tx(String("ping")));
    // The echo comes back through the event loop, not inside tx(), so reading at once could find
    // nothing.
    ASSERT_TRUE(WaitForCondition([&] { return announced > 0; }));
    // rx() takes at most the given number of bytes and leaves the rest: "ping" gives "pi", then
    // "ng", then nothing. 4294967295 is the largest 32-bit count and so asks for all that is left.
    EXPECT_EQ(connection.rx(2), String("pi"));
    EXPECT_EQ(connection.rx(4294967295u), String("ng"));
    EXPECT_TRUE(connection.rx(4294967295u).isEmpty());
    EXPECT_TRUE(hub.take(String("echo")).isEmpty());
    auto const* const traffic = dynamic_cast<Log const*>(connection.trafficLog());
    ASSERT_NE(traffic, nullptr);
    // Traffic is logged as it passes over the link, not as it is read: the split into "pi" and
    // "ng" still leaves a single Rx line.
    EXPECT_EQ(LogTexts(*traffic), (std::vector<std::string>{"Tx: ping", "Rx: ping"}));
    for (LogMessage const& message : traffic->messages())
        EXPECT_EQ(message.logRecordLevel(), 10);
}

TEST(DeviceTest, WarningsGoToTheDeviceLogAtLevelFifty)
{
    Log log;
    Model const model = Model::Create("probe");
    Device device(model, nullptr, nullptr);
    // The device has no log yet, so this warning is lost; that is why exactly one message is
    // expected below.
    device.showWarning(TranslatedString("lost"));
    device.setLog(&log);
    device.showWarning(TranslatedString("Battery low"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].logRecordLevel(), 50);
    EXPECT_EQ(Std(log.messages()[0].rawMessage()), "Battery low");
    EXPECT_EQ(device.uuid(), model.uuid());

    // Without a model of its own a device still is one; a connection takes its record's name.
    Device bare(Model(), nullptr, nullptr);
    EXPECT_TRUE(bare.isValid());
    // The device makes an id of its own here, since the empty model brings none to take over.
    EXPECT_TRUE(bare.uuid() != UUID());
    ConnectionInfo info;
    info.name = TranslatedString("Probe Link");
    Connection named(info, Model(), nullptr, nullptr, nullptr);
    EXPECT_EQ(named.displayName(), String("Probe Link"));
}

TEST_F(LoopbackFixture, ForwardingRelaysOnlyTheDirectionsThatAreOn)
{
    Log log;
    ConnectionForwarding forwarding(LoopInfo("a"), LoopInfo("b"), &log);
    EXPECT_TRUE(forwarding.uuid() != UUID());
    forwarding.setForwardAToB(true);
    forwarding.setForwardBToA(false);
    ASSERT_TRUE(forwarding.open(true));
    EXPECT_TRUE(forwarding.isOpen());
    hub.send(String("a"), String("from a"));
    // take() empties the endpoint, so partial arrivals are collected here until the six characters
    // of "from a" are in.
    String at_b;
    ASSERT_TRUE(WaitForCondition(
        [&]
        {
            at_b.append(hub.take(String("b")));
            return at_b.size() >= 6;
        }));
    EXPECT_EQ(at_b, String("from a"));

    // The announcement proves the data reached side B. Without waiting for it, an empty endpoint
    // "a" could just mean that nothing had happened yet.
    int b_announced = 0;
    QObject::connect(forwarding.bConnection(), &Connection::dataAvailableSignal, [&b_announced]() { ++b_announced; });
    hub.send(String("b"), String("from b"));
    ASSERT_TRUE(WaitForCondition([&] { return b_announced > 0; }));
    EXPECT_TRUE(hub.take(String("a")).isEmpty());
    // The switched-off direction was read and dropped, so nothing piles up.
    EXPECT_TRUE(forwarding.bConnection()->rx(4294967295u).isEmpty());

    forwarding.close();
    EXPECT_FALSE(forwarding.isOpen());
    EXPECT_FALSE(hub.isAttached(String("a")));
}

TEST_F(LoopbackFixture, ForwardingOpensBothSidesOrNeither)
{
    Log log;
    hub.setRefusal(String("refusing"), ConnectionState::NO_RESPONSE);
    ConnectionForwarding forwarding(LoopInfo("first"), LoopInfo("refusing"), &log);
    EXPECT_FALSE(forwarding.open(false));
    EXPECT_FALSE(forwarding.isOpen());
    // The side that could have opened must not stay attached when its partner refuses.
    EXPECT_FALSE(hub.isAttached(String("first")));
    // Stops the test here on an empty log, as last() needs at least one message.
    ASSERT_FALSE(log.messages().isEmpty());
    EXPECT_EQ(log.messages().last().logRecordLevel(), 50);

    // A new record for a side of an open forwarding reopens it there.
    ConnectionForwarding open(LoopInfo("left"), LoopInfo("right"), &log);
    ASSERT_TRUE(open.open(false));
    // Kept to show that changing side B leaves side A's connection object in place, not just an
    // equal one.
    Connection* const left = open.aConnection();
    open.setBConnectionInfo(LoopInfo("other"));
    EXPECT_TRUE(open.isOpen());
    EXPECT_EQ(open.aConnection(), left);
    EXPECT_TRUE(hub.isAttached(String("left")));
    // The reopened side relays at once.
    hub.send(String("left"), String("moved"));
    String at_other;
    // No direction was switched on in this test, so A to B relays by default, also towards the
    // replaced side.
    ASSERT_TRUE(WaitForCondition(
        [&]
        {
            at_other.append(hub.take(String("other")));
            return at_other.size() >= 5;
        }));
    EXPECT_EQ(at_other, String("moved"));
    EXPECT_EQ(open.bConnectionInfo().address, String("other"));
    EXPECT_FALSE(hub.isAttached(String("right")));
    EXPECT_TRUE(hub.isAttached(String("other")));
    // A new record that refuses closes both.
    open.setAConnectionInfo(LoopInfo("refusing"));
    // "refusing" still carries the refusal set at the top, so the reopen fails and takes the
    // healthy side B down with it.
    EXPECT_FALSE(open.isOpen());
    EXPECT_FALSE(hub.isAttached(String("other")));
    EXPECT_FALSE(hub.isAttached(String("left")));

    // Without records both sides are empty, so there is nothing to open and open() must fail.
    ConnectionForwarding defaults(&log);
    EXPECT_TRUE(defaults.aConnectionInfo().isEmpty());
    EXPECT_FALSE(defaults.open(false));
}
