#include "Base/Settings/ResourceResolver.h"

#include "Base/Text/String.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
class Recording : public ResourceResolver
{
  public:
    explicit Recording(bool takes) : m_takes(takes) {}
    bool resolve(String const& name, Callback const& callback, bool unzip) override
    {
        ++asked;
        last_name = name;
        last_unzip = unzip;
        last_callback = &callback;
        return m_takes;
    }
    int asked = 0;
    String last_name;
    bool last_unzip = false;
    Callback const* last_callback = nullptr;

  private:
    bool m_takes;
};

// The registry is process-wide: each test starts from an empty one and restores it.
class ResourceResolverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = ResourceResolver::s_resolvers;
        ResourceResolver::s_resolvers.clear();
    }
    void TearDown() override { ResourceResolver::s_resolvers = m_saved; }

  private:
    Buffer<ResourceResolver*> m_saved;
};
} // namespace

TEST_F(ResourceResolverTest, NoResolverTakesNothing)
{
    bool called = false;
    ResourceResolver::Callback const callback = [&](bool, String const&) { called = true; };
    EXPECT_FALSE(ResourceResolver::ResolveResource("Sounds/click.wav", callback, false));
    EXPECT_FALSE(ResourceResolver::CheckAndUnzipResource("Translations/de_DE.tr", callback));
    EXPECT_FALSE(called);
}

TEST_F(ResourceResolverTest, AskedInRegistrationOrderUntilOneTakesIt)
{
    Recording declines(false);
    Recording takes(true);
    Recording never(true);
    ResourceResolver::AddResolver(&declines);
    ResourceResolver::AddResolver(&takes);
    ResourceResolver::AddResolver(&never);

    ResourceResolver::Callback const empty;
    EXPECT_TRUE(ResourceResolver::CheckAndUnzipResource("Translations/de_DE.ini", empty));
    EXPECT_EQ(declines.asked, 1);
    EXPECT_EQ(takes.asked, 1);
    EXPECT_EQ(never.asked, 0);
    // The same name, the same callback object and the unzip flag set.
    EXPECT_EQ(takes.last_name, String("Translations/de_DE.ini"));
    EXPECT_TRUE(takes.last_unzip);
    EXPECT_EQ(takes.last_callback, &empty);

    EXPECT_TRUE(ResourceResolver::ResolveResource("RCC/pack.rcc", empty, false));
    EXPECT_FALSE(takes.last_unzip);
    EXPECT_EQ(declines.asked, 2);
}
