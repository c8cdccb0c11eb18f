/*
 * Exercises translation against real files: an .ini file describes a language and a .tr table
 * holds its entries, either shipped or in a writable folder that takes precedence. The fixture
 * sends both folders into a scratch folder, so a test writes its files first and then creates
 * translators. A table is read at the first translation and kept, which the tests use by changing
 * files in between. The main translator and the application name are shared by the process and
 * restored after each test. Two tests translate from several threads at once.
 */
#include "Base/Text/Translator.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Text/TranslatedString.h"
#include "FileTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Passes the length along, so the text is not measured by its terminating zero.
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// Points every folder of the program into a fresh scratch folder, with a shipped and a writable
// translations folder, and restores the folders, the application name and the main translator afterwards.
class TranslatorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Saved before the test body runs, since the bodies replace both.
        m_name = ApplicationResource::application_name.get();
        m_main = Translator::main_translator.get();
        FileResource::SetPathToUserDynamicResources(File(S(m_folder / "user/")));
        FileResource::setPathToConstResources(File(S(m_folder / "const/")));
        File(S(shipped())).create();
        File(S(writable())).create();
    }
    void TearDown() override
    {
        // Tests may leave a pointer to a translator of their own body, which is gone by now, so
        // the old one returns before anything can translate.
        Translator::SetMainTranslator(m_main);
        ApplicationResource::application_name.set(m_name);
        FileResource::SetPathToUserDynamicResources(File());
        FileResource::setPathToConstResources(File());
    }

    std::string shipped() const { return m_folder / "const/Translations/"; }
    std::string writable() const { return m_folder / "user/application_settings/Translations/"; }
    std::string settings() const { return m_folder / "user/application_settings/"; }

    ScratchFolder m_folder;

  private:
    TranslatedString m_name;
    Translator* m_main = nullptr;
};

// Counts the open events waiting in the queue. The descriptor has to be non-blocking: read() then
// fails on an empty queue and ends the loop, where it would otherwise wait forever.
int CountOpens(int inotify)
{
    char buffer[4096];
    int opens = 0;
    for (;;)
    {
        ssize_t const got = read(inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (char* p = buffer; p < buffer + got;)
        {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->mask & IN_OPEN)
                ++opens;
            // Events vary in size, as a name of len bytes may follow the header. Stepping by the
            // header alone would land inside that name.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return opens;
}
} // namespace

TEST_F(TranslatorTest, LooksUpTheTable)
{
    WriteText(shipped() + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\ndecimal_sep=,\nnumber_sep=.\n");
    // The file holds a backslash and an n, which reading turns into a line break. The entry
    // without a value still counts as one of the three.
    WriteText(shipped() + "de_DE.tr", "save_as=Speichern unter\nempty=\nhello=Hallo\\nWelt\n");
    Translator german(String("de_DE"));
    EXPECT_EQ(german.name(), S("Deutsch"));
    EXPECT_EQ(german.decimalSeparator(), ',');
    EXPECT_EQ(german.convertText("save_as", "Save As"), S("Speichern unter"));
    EXPECT_EQ(german.convertText("missing", "Missing"), S("Missing"));
    EXPECT_EQ(german.convertText("", "Save As"), S("Save As"));
    // An entry that exists but is empty shows nothing; the English text stands in just for missing
    // entries.
    EXPECT_EQ(german.convertText("empty", "Empty"), S(""));
    EXPECT_EQ(german.convertText("hello", "x"), S("Hallo\nWelt"));
    // Without an ID one is made from the English text, so "Save As" finds save_as.
    EXPECT_EQ(german.convertText(String("Save As")), S("Speichern unter"));
    EXPECT_EQ(german.convertText(String("Other")), S("Other"));
    EXPECT_EQ(german.translatedStrings().size(), 3u);
    EXPECT_EQ(german.convertNumber("1234.5", true, 2, 2, 0), S("1.234,50"));

    // A translator without id touches no file.
    Translator none;
    EXPECT_EQ(none.convertText("save_as", "Save As"), S("Save As"));
    EXPECT_EQ(none.commonCharacters().size() > 92, true);
}

TEST_F(TranslatorTest, TheWritableTableWinsOverTheShippedOne)
{
    WriteText(shipped() + "fr.tr", "yes=Oui\n");
    WriteText(writable() + "fr.tr", "yes=Oui (edited)\n");
    Translator edited(String("fr"));
    EXPECT_EQ(edited.convertText("yes", "Yes"), S("Oui (edited)"));
    // The first translator has already read the edited table. Deleting the file makes any later
    // first read fall back to the shipped one, so "Oui" below proves that the copy did not take
    // over the loaded entries.
    unlink((writable() + "fr.tr").c_str());
    Translator shipped_only(String("fr"));
    EXPECT_EQ(shipped_only.convertText("yes", "Yes"), S("Oui"));
    // The copy reads its own table on first use.
    Translator copy(edited);
    EXPECT_EQ(copy.convertText("yes", "Yes"), S("Oui"));
}

TEST_F(TranslatorTest, TwoThreadsTranslatingFirstReadTheTableOnce)
{
    std::string const table = shipped() + "it.tr";
    std::string content;
    // A long table widens the time in which the threads can meet while it is being read.
    for (int i = 0; i < 2000; ++i)
        content += "id" + std::to_string(i) + "=testo " + std::to_string(i) + "\n";
    WriteText(table, content);
    Translator italian(String("it"));

    int const inotify = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(inotify, 0);
    // Watching starts after the table was written, so writing it is not counted.
    ASSERT_GE(inotify_add_watch(inotify, table.c_str(), IN_OPEN), 0);
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes its own element, and the vector does not move
    // under them.
    std::vector<String> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = italian.convertText("id1999", "x"); });
    for (std::thread& thread : threads)
        thread.join();
    for (String const& result : results)
        EXPECT_EQ(result, S("testo 1999"));
    // One open means that one thread read the table while the others waited for the result.
    EXPECT_EQ(CountOpens(inotify), 1);
    close(inotify);
}

TEST_F(TranslatorTest, AvailableTranslations)
{
    Dictionary<String, Translator> missing = Translator::GetAvailableTranslations(File(S(m_folder / "nothing/")));
    // A folder that does not exist still yields one language, the built-in English.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.at(String("en_US")).name(), S("English"));

    // The ending is accepted in upper case too. The second file repeats the ID, the third has none
    // and the fourth is no .ini file, so one language remains. English is not added once something
    // was found.
    WriteText(shipped() + "nl.INI", "translation_id=nl_NL\nlanguage_name=Nederlands\n");
    WriteText(shipped() + "copy.ini", "translation_id=nl_NL\nlanguage_name=Second\n");
    WriteText(shipped() + "noid.ini", "language_name=Nobody\n");
    WriteText(shipped() + "notes.txt", "translation_id=xx\n");
    Dictionary<String, Translator> found = Translator::GetAvailableTranslations();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(String("nl_NL")).id(), S("nl_NL"));
}

TEST_F(TranslatorTest, CopyFromKeepsTheOwnSettings)
{
    WriteText(shipped() + "es.ini", "translation_id=es\nlanguage_name=Espanol\ndecimal_sep=,\nleft_to_right=F\n");
    WriteText(shipped() + "es.tr", "yes=Si\n");
    // This file does not exist yet, so the translator starts with default settings.
    File own(S(settings() + "language_settings.ini"));
    Translator main(own);
    Translator spanish(String("es"));
    // ID, name and table come from the other translator, while separator and direction stay:
    // es.ini asks for a comma and right to left, the checks below find a point and left to right.
    main.copyFrom(spanish, true);
    EXPECT_EQ(main.id(), S("es"));
    EXPECT_EQ(main.name(), S("Espanol"));
    EXPECT_EQ(main.decimalSeparator(), '.');
    EXPECT_TRUE(main.isLeftToRight());
    EXPECT_EQ(main.convertText("yes", "Yes"), S("Si"));
    EXPECT_TRUE(main.saveINIOptions(false));
    // The copied ID is written to the translator's own file, not to es.ini.
    EXPECT_NE(ReadText(settings() + "language_settings.ini").find("translation_id=es\n"), std::string::npos);
}

TEST_F(TranslatorTest, SavingATableNeverReadKeepsItsEntries)
{
    WriteText(writable() + "pt.tr", "yes=Sim\n");
    Translator portuguese(String("pt"));
    // Nothing has been translated yet, so saving must take in the entries on disk first, or it
    // would replace them with an empty table.
    portuguese.saveTranslation();
    EXPECT_EQ(ReadText(writable() + "pt.tr"), "yes=Sim\n");
    // The new entry joins those from the file and is written after them.
    portuguese.translationINI().addManagedOption("no", "Nao", true);
    portuguese.saveTranslation();
    EXPECT_EQ(ReadText(writable() + "pt.tr"), "yes=Sim\nno=Nao\n");
}

TEST_F(TranslatorTest, AnUnreadableTableShowsEnglish)
{
    // A folder where the table should be: it exists but is no table.
    File(S(shipped() + "ru.tr/")).create();
    Translator russian(String("ru"));
    EXPECT_EQ(russian.convertText("yes", "Yes"), S("Yes"));
    // Asked a second time, because the failed read must not turn into an error later either.
    EXPECT_EQ(russian.convertText("no", "No"), S("No"));
}

TEST_F(TranslatorTest, TranslatedStringsFollowTheMainTranslator)
{
    WriteText(shipped() + "de_DE.tr", "greeting=Hallo [name]\nworld=Welt\n");
    WriteText(settings() + "language_settings.ini", "translation_id=de_DE\n");
    // With no main translator and no application name, translating must not create one yet; the
    // null check below pins this.
    Translator::SetMainTranslator(nullptr);
    ApplicationResource::application_name.set(TranslatedString());

    TranslatedString greeting("greeting", "Hello [name]");
    greeting.replace("[name]", TranslatedString("world", "World"));
    EXPECT_EQ(greeting.translation(), S("Hello World")); // not named yet: English
    EXPECT_EQ(Translator::main_translator.get(), nullptr);

    // The name opens the way: the next translation creates the main translator with the language
    // from the settings file. The English shown before must not stick, so the same object now
    // answers in German, nested value included.
    ApplicationResource::application_name.set(TranslatedString("", "Test App"));
    EXPECT_EQ(greeting.translation(), S("Hallo Welt"));
    Translator* main = Translator::MainTranslator();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->id(), S("de_DE"));
    EXPECT_EQ(Translator::MainTranslator(), main);
    // A language can be asked for by name without changing the main one.
    EXPECT_EQ(greeting.translation(String("en_US")), S("Hello World"));
    EXPECT_EQ(greeting.translation(String("de_DE")), S("Hallo Welt"));
    EXPECT_EQ(TranslatedString().translation(), S(""));
    EXPECT_EQ(TranslatedString("", "plain [x]").translation(), S("plain [x]"));
    // The main translator was created on demand and is released here; TearDown then replaces the
    // stored pointer.
    delete main;
}

TEST_F(TranslatorTest, SwitchingLanguagesWhileThreadsTranslate)
{
    std::string german;
    std::string french;
    for (int i = 0; i < 500; ++i)
    {
        german += "id" + std::to_string(i) + "=de " + std::to_string(i) + "\n";
        french += "id" + std::to_string(i) + "=fr " + std::to_string(i) + "\n";
    }
    WriteText(shipped() + "de.tr", german);
    WriteText(shipped() + "fr.tr", french);
    Translator const de(String("de"));
    Translator const fr(String("fr"));
    // The one object in contention: four threads translate with it while this thread exchanges its
    // language.
    Translator shared(String("de"));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Lets the main thread wait for 20 further translations after a switch, so that the switches
    // really meet running translations.
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // 7 and 500 share no factor, so each thread passes through all 500 entries before
                // it repeats.
                for (int i = t; !stop.load(); i = (i + 7) % 500)
                {
                    std::string const number = std::to_string(i);
                    String const text = shared.convertText(S("id" + number), "x");
                    // One language or the other, never a mixture or a missing entry.
                    if (text != S("de " + number) && text != S("fr " + number))
                        ++wrong;
                    ++done;
                }
            });
    for (int round = 0; round < 200; ++round)
    {
        // Odd rounds bring German, even ones French. Every fiftieth round also exchanges the table
        // alone: German in rounds 0 and 100, French in 50 and 150.
        shared.copyFrom(round % 2 ? de : fr, true);
        if (round % 50 == 0)
            shared.copyTranslationsFrom(round % 4 ? fr : de);
        // Let the translating threads in between switches.
        for (long seen = done.load(); done.load() < seen + 20;)
            std::this_thread::yield();
    }
    // The threads run until this is set, so it has to come before the joins.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // With the threads gone, one last switch gives a result that does not depend on timing.
    shared.copyFrom(fr, true);
    EXPECT_EQ(shared.convertText("id3", "x"), S("fr 3"));
    EXPECT_EQ(shared.id(), S("fr"));
}

TEST_F(TranslatorTest, RetranslatingAlsoRenewsTheReplacementValues)
{
    WriteText(shipped() + "de_DE.tr", "greeting=Hallo [name]\nworld=Welt\n");
    ApplicationResource::application_name.set(TranslatedString("", "Test App"));
    Translator english;
    // Points at a local object, which is enough as long as TearDown restores the old pointer.
    Translator::SetMainTranslator(&english);
    TranslatedString greeting("greeting", "Hello [name]");
    greeting.replace("[name]", TranslatedString("world", "World"));
    EXPECT_EQ(greeting.translation(), S("Hello World"));

    Translator german(String("de_DE"));
    Translator::SetMainTranslator(&german);
    TranslatedString copy = greeting;
    // Shown texts are kept, so the object has to be told to look again, and its nested value with
    // it: renewing the outer text alone would give "Hallo World".
    copy.retranslate();
    EXPECT_EQ(copy.translation(), S("Hallo Welt"));
    Translator::SetMainTranslator(&english);
    copy.retranslate();
    EXPECT_EQ(copy.translation(), S("Hello World"));
}
