#include "Base/Settings/KeyController.h"

#include "Base/Settings/KeyEvent.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
/// Records the events it is asked about and answers as told.
class Recorder : public KeyControllerBase
{
  public:
    Recorder(std::string name, std::vector<std::string>& log, bool handles)
        : m_name(name), m_log(log), m_handles(handles)
    {
    }
    bool processKeyEvent(KeyEvent const&, DesignObjectLookup*, Camera*) override
    {
        m_log.push_back(m_name);
        return m_handles;
    }

  private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_handles;
};
} // namespace

TEST(KeyControllerTest, AsksTheNewestControllerFirst)
{
    std::vector<std::string> log;
    Recorder first("first", log, true);
    Recorder second("second", log, true);
    Recorder passing("passing", log, false);
    KeyController registry;
    UUID const a = UUID::CreateUUID("a");
    UUID const b = UUID::CreateUUID("b");
    UUID const c = UUID::CreateUUID("c");
    registry.addController(a, &first);
    registry.addController(b, &second);
    registry.addController(a, &passing); // an id keeps its first controller
    EXPECT_TRUE(registry.processKeyEvent(KeyEvent(65, 0, 1), nullptr, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));

    registry.addController(c, &passing);
    log.clear();
    EXPECT_TRUE(registry.processKeyEvent(KeyEvent(65, 0, 1), nullptr, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"passing", "second"}));

    registry.removeController(b);
    registry.removeController(b);
    registry.removeController(UUID::CreateUUID("unknown"));
    EXPECT_FALSE(registry.hasController(b));
    log.clear();
    EXPECT_TRUE(registry.processKeyEvent(KeyEvent(65, 0, 1), nullptr, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"passing", "first"}));

    registry.removeController(a);
    log.clear();
    EXPECT_FALSE(registry.processKeyEvent(KeyEvent(65, 0, 1), nullptr, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"passing"}));
}

TEST(KeyControllerTest, OneControllerUnderTwoIds)
{
    std::vector<std::string> log;
    Recorder shared("shared", log, false);
    Recorder other("other", log, false);
    KeyController registry;
    UUID const a = UUID::CreateUUID("a");
    UUID const b = UUID::CreateUUID("b");
    registry.addController(a, &shared);
    registry.addController(UUID::CreateUUID("o"), &other);
    registry.addController(b, &shared);
    EXPECT_EQ(registry.controllers(), (Buffer<KeyControllerBase*>{&shared, &other, &shared}));
    registry.removeController(a); // the later of the two entries goes, and only the id a
    EXPECT_EQ(registry.controllers(), (Buffer<KeyControllerBase*>{&shared, &other}));
    EXPECT_TRUE(registry.hasController(b));
    EXPECT_FALSE(registry.hasController(a));
    EXPECT_EQ(registry.controller(b), &shared);
    EXPECT_EQ(registry.controller(UUID::CreateUUID("o")), &other);
    EXPECT_EQ(registry.controller(a), nullptr);
    EXPECT_EQ(&KeyController::DefaultKeyController(), &KeyController::DefaultKeyController());
}
