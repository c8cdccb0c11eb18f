/*
 * Checks how a resource name finds its resolver: the static entry points offer it to the
 * registered resolvers one after another until one takes it, and the local resolver maps it to a
 * file below the user or const folder. A recording resolver shows which arguments are passed on.
 * Registry and folder paths are static state, so the fixture swaps the registry around a test
 * body, and the test of the local resolver resets the two paths itself.
 */
#include "Base/Settings/ResourceResolver.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Settings/LocalResourceResolver.h"
#include "Base/Text/String.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Answers with a fixed result and keeps the arguments of its last call for comparison. It does not
// run the callback, so a test sees the dispatch alone.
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
    // The address serves for an identity check: a copied callback would have another one.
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
        // The copy has to come before the clear, or TearDown would restore an empty registry.
        m_saved = ResourceResolver::s_resolvers;
        ResourceResolver::s_resolvers.clear();
    }
    // This also drops the pointers to resolvers that lived on the stack of the test body.
    void TearDown() override { ResourceResolver::s_resolvers = m_saved; }

  private:
    Buffer<ResourceResolver*> m_saved;
};
} // namespace

TEST_F(ResourceResolverTest, NoResolverTakesNothing)
{
    bool called = false;
    ResourceResolver::Callback const callback = [&](bool, String const&) { called = true; };
    // With nobody to ask, the false result is the sole answer; the callback does not report the
    // failure.
    EXPECT_FALSE(ResourceResolver::ResolveResource("Sounds/click.wav", callback, false));
    EXPECT_FALSE(ResourceResolver::CheckAndUnzipResource("Translations/de_DE.tr", callback));
    EXPECT_FALSE(called);
}

TEST_F(ResourceResolverTest, AskedInRegistrationOrderUntilOneTakesIt)
{
    Recording declines(false);
    Recording takes(true);
    Recording never(true);
    // The registration order decides: the first one returns false, so the second is asked, and its
    // true ends the search before the third.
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

    // The next request starts again at the front, so the declining resolver is asked a second
    // time.
    EXPECT_TRUE(ResourceResolver::ResolveResource("RCC/pack.rcc", empty, false));
    EXPECT_FALSE(takes.last_unzip);
    EXPECT_EQ(declines.asked, 2);
}

TEST_F(ResourceResolverTest, LocalResolverFindsOnlyFilesInTheResourceFolders)
{
    Testing::ScratchFolder folder;
    FileResource::SetPathToUserDynamicResources(File(String((folder / "user/").c_str())));
    FileResource::setPathToConstResources(File(String((folder / "const/").c_str())));
    File(String((folder / "const/Translations/").c_str())).create();
    File(String((folder / "user/application_settings/Translations/").c_str())).create();
    File(String((folder / "const/Sounds/").c_str())).create();
    Testing::WriteText(folder / "const/Sounds/click.wav", "RIFF");
    // This name exists in both folders with different owners, the next one only in the const
    // folder. Together they show that the user's file wins and that the const folder is the
    // fallback.
    Testing::WriteText(folder / "const/Translations/de.tr", "shipped");
    Testing::WriteText(folder / "const/Translations/fr.tr", "shipped");
    Testing::WriteText(folder / "user/application_settings/Translations/de.tr", "edited");
    // The file really exists one level above the resource folders, so a refused parent path below
    // fails because of its form and not because the file is absent.
    Testing::WriteText(folder / "secret.txt", "outside");

    LocalResourceResolver::Register();
    // A second registration must not add a second entry.
    LocalResourceResolver::Register();
    ASSERT_EQ(ResourceResolver::s_resolvers.size(), 1u);

    std::vector<std::string> found;
    ResourceResolver::Callback const callback = [&](bool ok, String const& path)
    {
        EXPECT_TRUE(ok);
        found.push_back(path.c_str());
    };
    EXPECT_TRUE(ResourceResolver::ResolveResource("Sounds/click.wav", callback, false));
    EXPECT_TRUE(ResourceResolver::CheckAndUnzipResource("Translations/de.tr", callback));
    EXPECT_TRUE(ResourceResolver::CheckAndUnzipResource("Translations/fr.tr", callback));
    // An empty callback is allowed: the result is still true, but nothing is recorded, so four
    // successful calls leave three paths.
    EXPECT_TRUE(ResourceResolver::CheckAndUnzipResource("Translations/fr.tr", ResourceResolver::Callback()));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], folder / "const/Sounds/click.wav");
    EXPECT_EQ(found[1], folder / "user/application_settings/Translations/de.tr");
    EXPECT_EQ(found[2], folder / "const/Translations/fr.tr");

    // The rows cover parent steps at the start and in the middle, absolute paths with either
    // slash, a drive letter, no name, folders and a file that does not exist. The unchanged size
    // afterwards proves that a refusal does not run the callback.
    for (char const* refused : {"../secret.txt", "Sounds/../../secret.txt", "/etc/passwd", "\\etc\\passwd", "C:/x", "",
                                "Sounds", "Sounds/missing.wav", "Translations/"})
        EXPECT_FALSE(ResourceResolver::ResolveResource(refused, callback, false)) << refused;
    EXPECT_EQ(found.size(), 3u);

    // The fixture restores the registry but not these paths, which would otherwise still name the
    // scratch folder in later tests.
    FileResource::SetPathToUserDynamicResources(File());
    FileResource::setPathToConstResources(File());
}
