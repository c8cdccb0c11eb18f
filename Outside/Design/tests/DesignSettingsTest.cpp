/*
 * Tests the settings object with its author label, debug flag and model callbacks: defaults and
 * resets, saving to and reading from an INI file, and replacing a callback while other threads
 * fetch it. The process-wide settings need a fresh process, so the program starts itself again
 * with a marker variable set. A static object in that child then does the check before main and
 * answers through the exit status.
 */
#include "Outside/Design/Settings/DesignSettings.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// Not called by the tests; the thread test only looks at which function's address it gets back.
bool GetterA(String const&, Model&)
{
    return true;
}
bool GetterB(String const&, Model&)
{
    return false;
}
bool Setter(String const&, Model const&)
{
    return true;
}

using GetterPointer = bool (*)(String const&, Model&);
using SetterPointer = bool (*)(String const&, Model const&);

// Only whether the variable is set matters, not its value.
constexpr char const* DefaultSettingsChildVariable = "KALTO_DESIGN_SETTINGS_DEFAULT_CHILD";

// The process-wide settings pick their file at the first call, which any earlier test may have made: a
// freshly started program makes that first call under the HOME it is given, saves, and reports in its exit
// status whether the one object's file was where expected (10), elsewhere (11) or not written (12).
struct DefaultSettingsChild
{
    // Runs during static initialisation at each start of this program. Without the marker variable
    // it returns and main runs the tests as usual; in the child it ends in _exit, so no test runs
    // there.
    DefaultSettingsChild()
    {
        char const* home = std::getenv(DefaultSettingsChildVariable) ? std::getenv("HOME") : nullptr;
        if (home == nullptr)
            return;
        // Name and folder have to be cleared before the first defaultSettings() call, which fixes
        // the file. The empty name is what leads to "Unnamed" in the expected path.
        ApplicationResource::application_name.set(TranslatedString());
        FileResource::SetPathToUserDynamicResources(File());
        DesignSettings& settings = DesignSettings::defaultSettings();
        // HOME must end with a slash, as none is put between it and ".local".
        std::string const expected =
            std::string(home) + ".local/share/KALTO/Unnamed/application_settings/design_settings.ini";
        if (&settings != &DesignSettings::defaultSettings() || Str(settings.defaultINIFile().getPath()) != expected)
            _exit(11);
        _exit(settings.saveINIOptions(true) ? 10 : 12);
    }
} const defaultSettingsChild;
} // namespace

// The two resets differ in reach: the graphics reset must leave debug_mode alone, while the user
// reset brings back both the label and the flag.
TEST(DesignSettings, DefaultsAndReset)
{
    DesignSettings settings;
    EXPECT_EQ(Str(settings.author_label.value.translation()), "Author");
    EXPECT_EQ(Str(settings.author_label.value.translationID()), "author");
    EXPECT_FALSE(settings.debug_mode.value);
    EXPECT_FALSE(settings.modelGetter());
    EXPECT_FALSE(settings.modelSetter());
    // Without a file nothing is written.
    EXPECT_FALSE(settings.saveINIOptions(false));

    settings.author_label.set(TranslatedString(String("surveyor"), String("Surveyor")));
    settings.debug_mode.set(true);
    settings.setGraphicsSettingsToDefaults();
    EXPECT_TRUE(settings.debug_mode.value);
    settings.setUserSettingsToDefaults();
    EXPECT_EQ(settings.author_label.value, DesignSettings::DefaultAuthorLabel());
    EXPECT_FALSE(settings.debug_mode.value);
}

TEST(DesignSettings, FileRoundTrip)
{
    ScratchFolder dir;
    // The folder is made by the save.
    File file(String((dir / "settings/inner/design_settings.ini").c_str()));
    DesignSettings settings(file);
    settings.author_label.set(TranslatedString(String("surveyor"), String("Surveyor")));
    settings.debug_mode.set(true);
    ASSERT_TRUE(settings.saveINIOptions(true));
    ASSERT_TRUE(file.exists());

    // Giving the file to the constructor does not read it: debug_mode stays false until
    // readINIOptions is called.
    DesignSettings read(file);
    EXPECT_FALSE(read.debug_mode.value);
    ASSERT_TRUE(read.readINIOptions(file));
    EXPECT_EQ(read.author_label.value, settings.author_label.value);
    EXPECT_EQ(Str(read.author_label.value.translation()), "Surveyor");
    EXPECT_TRUE(read.debug_mode.value);

    // A file without the author label leaves the label as it is.
    KALTO::Testing::WriteText(dir / "partial.ini", "debug_mode=F\n");
    File partial(String((dir / "partial.ini").c_str()));
    ASSERT_TRUE(read.readINIOptions(partial));
    EXPECT_EQ(Str(read.author_label.value.translation()), "Surveyor");
    EXPECT_FALSE(read.debug_mode.value);
}

// "blocker" is a plain file, so the folder for the settings file cannot be made below it, and the
// save has to return false.
TEST(DesignSettings, SaveFailureIsReported)
{
    ScratchFolder dir;
    KALTO::Testing::WriteText(dir / "blocker", "a file where a folder should be");
    File file(String((dir / "blocker/design_settings.ini").c_str()));
    DesignSettings settings(file);
    EXPECT_FALSE(settings.saveINIOptions(false));
}

TEST(DesignSettings, DefaultSettingsLiveInTheProgramSettingsFolder)
{
    ScratchFolder dir;
    // HOME points to the scratch folder, which keeps the child's file away from the user's own
    // settings. XDG_DATA_HOME is passed as null, so the expected path rests on HOME alone.
    EXPECT_EQ(KALTO::Testing::RunSelf(
                  {{DefaultSettingsChildVariable, "1"}, {"HOME", dir.path().c_str()}, {"XDG_DATA_HOME", nullptr}}),
              10);
    std::string const expected = dir.path() + ".local/share/KALTO/Unnamed/application_settings/design_settings.ini";
    // The child changed no setting before saving, so the file must hold the default flag.
    EXPECT_NE(KALTO::Testing::ReadText(expected).find("debug_mode=F\n"), std::string::npos);
}

TEST(DesignSettings, CallbacksAcrossThreads)
{
    DesignSettings settings;
    settings.setModelSetter(&Setter);
    ASSERT_TRUE(settings.modelSetter());
    EXPECT_EQ(*settings.modelSetter().target<SetterPointer>(), &Setter);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    // Set before the readers start, because an empty getter would count as wrong.
    settings.setModelGetter(&GetterA);
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    // The local copy keeps the callback alive while the main thread replaces it;
                    // the pointer from target() leads into this copy.
                    DesignSettings::ModelGetter const getter = settings.modelGetter();
                    GetterPointer const* target = getter.target<GetterPointer>();
                    if (target == nullptr || (*target != &GetterA && *target != &GetterB))
                        ++wrong;
                }
            });
    for (int i = 0; i < 20000; ++i)
        settings.setModelGetter(i % 2 ? &GetterA : &GetterB);
    // Has to come before the joins, since the readers loop until they see it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    // Read after the joins, so the counts of all three readers are in.
    EXPECT_EQ(wrong, 0);
    settings.setModelGetter(nullptr);
    EXPECT_FALSE(settings.modelGetter());
}
