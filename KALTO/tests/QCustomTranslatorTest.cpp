/*
 * Runs Qt's text look-up through the program's own translation tables and checks that a language
 * switch reaches open widgets. The fixture writes German and French tables into a scratch folder
 * and points the resource folders there, and the main translator then reads from them. A switch
 * changes the main translator and Qt posts language-change events. Those wait in the queue, so a
 * test must deliver them before it reads a label again.
 */
#include "KALTO/Startup/QCustomTranslator.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/tests/FileTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::WriteText;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

/// A form that sets its text again whenever Qt tells it the language changed.
class RetranslatingLabel : public QLabel
{
  public:
    // Takes the first text at construction, since no language event need arrive before the first
    // switch.
    RetranslatingLabel() { retranslate(); }
    int changes = 0;

  protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
        {
            ++changes;
            retranslate();
        }
        QLabel::changeEvent(event);
    }

  private:
    // Asks the translators installed in Qt and falls back to the source text "Log Folder" when
    // none of them answers.
    void retranslate() { setText(QCoreApplication::translate("FileAndFolderSettingsUI", "Log Folder")); }
};

// Shipped German and French tables in a scratch folder; the application is named so that texts translate.
class QCustomTranslatorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        FileResource::SetPathToUserDynamicResources(File(S(m_folder / "user/")));
        FileResource::setPathToConstResources(File(S(m_folder / "const/")));
        File(S(shipped())).create();
        File(S(m_folder / "user/application_settings/")).create();
        // A main translator of this folder, made at its first use.
        m_old_main = Translator::main_translator.get();
        // Clears the static pointer so that the next MainTranslator() call makes a translator from
        // the scratch folder. The former one is kept in m_old_main, not deleted.
        Translator::SetMainTranslator(nullptr);
        WriteText(shipped() + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\n");
        // A key is context, underscore and source in lower case with underscores for spaces:
        // "FileAndFolderSettingsUI" and "Log Folder" give "fileandfoldersettingsui_log_folder". An
        // empty source leaves the bare "dialog_".
        WriteText(shipped() + "de_DE.tr", "fileandfoldersettingsui_log_folder=Protokollordner\ndialog_=Leer\n");
        WriteText(shipped() + "fr_FR.ini", "translation_id=fr_FR\nlanguage_name=Francais\n");
        WriteText(shipped() + "fr_FR.tr", "fileandfoldersettingsui_log_folder=Dossier des journaux\n");
        ApplicationResource::application_name.set(TranslatedString("", "KALTO Tests"));
    }
    void TearDown() override
    {
        // Qt must let go of the bridge first. The old main translator is then put back before this
        // test's own is deleted, so the static pointer does not refer to a deleted object.
        QCoreApplication::removeTranslator(QCustomTranslator::Instance());
        Translator* const mine = Translator::main_translator.get();
        Translator::SetMainTranslator(m_old_main);
        delete mine;
        FileResource::SetPathToUserDynamicResources(File());
        FileResource::setPathToConstResources(File());
    }

    std::string shipped() const { return m_folder / "const/Translations/"; }

    Testing::ScratchFolder m_folder;
    Translator* m_old_main = nullptr;
};

/// Delivers the language-change events Qt posted to the widgets.
void DeliverLanguageChange()
{
    // A null receiver means the posted events of all objects, so the label need not be named.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
}
} // namespace

TEST_F(QCustomTranslatorTest, TextsAreLookedUpUnderTheLabelsOfContextAndSource)
{
    QCustomTranslator* bridge = QCustomTranslator::Instance();
    EXPECT_EQ(bridge, QCustomTranslator::Instance());
    EXPECT_FALSE(bridge->isEmpty());
    Translator::MainTranslator()->copyFrom(Translator(String("de_DE")), true);
    EXPECT_EQ(bridge->translate("FileAndFolderSettingsUI", "Log Folder"), QString("Protokollordner"));
    // Case and spaces versus underscores lead to the same id.
    EXPECT_EQ(bridge->translate("fileandfoldersettingsui", "log_folder"), QString("Protokollordner"));
    // A null source is the empty English text under "<context>_".
    EXPECT_EQ(bridge->translate("Dialog", nullptr), QString("Leer"));
    // With no table entry the source text itself comes back, even under a null context.
    EXPECT_EQ(bridge->translate(nullptr, "Untranslated Text"), QString("Untranslated Text"));
}

TEST_F(QCustomTranslatorTest, EachSwitchRetranslatesFormsAndLeavesTheBridgeOnceInTheChain)
{
    RetranslatingLabel label;
    EXPECT_EQ(label.text(), QString("Log Folder"));

    QCustomTranslator::SwitchLanguage(Translator(String("de_DE")));
    DeliverLanguageChange();
    EXPECT_EQ(Translator::MainTranslator()->id(), String("de_DE"));
    EXPECT_EQ(label.text(), QString("Protokollordner"));
    // The choice was saved in the main translator's own settings.
    std::string const settings = ReadText(Translator::MainTranslator()->defaultINIFile().getPath().c_str());
    EXPECT_NE(settings.find("translation_id=de_DE"), std::string::npos);

    QCustomTranslator::SwitchLanguage(Translator(String("fr_FR")));
    DeliverLanguageChange();
    EXPECT_EQ(label.text(), QString("Dossier des journaux"));
    // A lower bound, because one switch may cause more than one language event.
    EXPECT_GE(label.changes, 2);

    // Qt reports true only if it removed an installed translator. True and then false after two
    // switches shows that the second switch did not install the bridge twice.
    EXPECT_TRUE(QCoreApplication::removeTranslator(QCustomTranslator::Instance()));
    EXPECT_FALSE(QCoreApplication::removeTranslator(QCustomTranslator::Instance()));
}
