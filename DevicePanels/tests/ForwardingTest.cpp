/*
 * Drives the window that lists pairs of forwarded connections and compares it with the JSON file
 * kept in the user settings folder. Each test starts without that file, works through the table's
 * cells and the dialog's buttons, and then looks at the forwardings, at the saved bytes or at a
 * second dialog, which reads the file while it is built. In a row, columns 0 and 2 hold the two
 * sides, 1 the mode and 3 the Active button. The fixture puts its own log in place of the UI log
 * to count warnings, and registers a loopback factory so that "LOOP" entries can open without
 * hardware.
 */
#include "Base/Application/FileResource.h"
#include "Base/Logging/Log.h"
#include "Base/Text/StringStream.h"
#include "DevicePanels/Connections/ConnectionSetupWidget.h"
#include "DevicePanels/Connections/ConnectionWidget.h"
#include "DevicePanels/Forwarding/ConnectionForwardingDialog.h"
#include "DevicePanels/Forwarding/ForwardingFile.h"
#include "Outside/Hardware/Connections/ConnectionForwarding.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Support/TestConnectionPages.h"

#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace KALTO;
using KALTO::Testing::TestConnectionPage;

namespace
{
std::string ForwardingFilePath()
{
    File file = FileResource::PathToUserSettings();
    file += String(ForwardingFile::FileName);
    String const path = file.getPath();
    return std::string(path.c_str(), path.size());
}

std::string ReadWholeFile(std::string const& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file. Binary mode
    // keeps line ends as they are, so the comparison with the golden text is byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWholeFile(std::string const& path, std::string const& text)
{
    // An output stream does not create folders, and a test may write here before any dialog has
    // saved. Truncation drops the text of the case before.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Builds one entry's JSON object. Nothing is escaped, so the arguments must hold no quotes or
// backslashes, and "open" goes in bare as true or false. Both directions are on.
std::string EntryText(char const* open, char const* type_a, char const* address_a, char const* type_b,
                      char const* address_b)
{
    return std::string("{\"open\":") + open + ",\"address_a\":\"" + address_a + "\",\"address_b\":\"" + address_b +
           "\",\"type_a\":\"" + type_a + "\",\"type_b\":\"" + type_b +
           "\",\"forward_a_to_b\":true,\"forward_b_to_a\":true}";
}

// Column 0 is side A and column 2 is side B. The cast gives null when the cell holds no such
// widget, and callers use the result unchecked, so the row must exist first.
ConnectionWidget* SideWidget(ConnectionForwardingDialog& dialog, int row, int column)
{
    return qobject_cast<ConnectionWidget*>(dialog.table()->cellWidget(row, column));
}

QCustomComboBox* ModeCombo(ConnectionForwardingDialog& dialog, int row)
{
    return qobject_cast<QCustomComboBox*>(dialog.table()->cellWidget(row, 1));
}

Button* ActiveButton(ConnectionForwardingDialog& dialog, int row)
{
    return qobject_cast<Button*>(dialog.table()->cellWidget(row, 3));
}

/// Chooses a record for one side through its pop-up.
void ChooseSide(ConnectionWidget& side, char const* type, char const* address)
{
    QTest::mouseClick(side.mainButton(), Qt::LeftButton);
    auto* const page = dynamic_cast<TestConnectionPage*>(side.setupWidget()->currentWidget());
    // This assertion leaves only the helper; the calling test runs on and its own checks must
    // catch the missing choice.
    ASSERT_NE(page, nullptr);
    // Typed keys are added to the text already in a field, so both fields are emptied first.
    page->type_edit->clear();
    page->address_edit->clear();
    QTest::keyClicks(page->type_edit, QString::fromUtf8(type));
    QTest::keyClicks(page->address_edit, QString::fromUtf8(address));
    QTest::mouseClick(page->ok_button, Qt::LeftButton);
}

// The title joins type and address with a bar, for example "TCP|h:5000".
std::string SideTitle(ConnectionForwardingDialog& dialog, int row, int column)
{
    String const title = SideWidget(dialog, row, column)->mainButton()->title().translation();
    return std::string(title.c_str(), title.size());
}

class ForwardingFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Testing::RegisterTestConnectionFactories();
        // The result is ignored because a missing file is the wanted state.
        std::remove(ForwardingFilePath().c_str());
        // The option is global and will point at a member of this fixture, so the pointer from
        // before is kept for TearDown to put back.
        m_previous_log = WidgetOptions::ui_log.get();
        WidgetOptions::ui_log.set(&log);
        ConnectionFactory::RegisterConnectionFactory(&loopback);
    }
    void TearDown() override
    {
        // The registry was given the address of a member, so it must let go before the fixture is
        // destroyed.
        ConnectionFactory::UnregisterConnectionFactory(&loopback);
        WidgetOptions::ui_log.set(m_previous_log);
        std::remove(ForwardingFilePath().c_str());
    }

    /// Level-50 messages that name the forwarding file.
    int fileWarnings() const
    {
        // Counts from the start of the test, as each test has a fresh log. A caller that wants the
        // warnings of one step takes the difference of two calls.
        int count = 0;
        String const path(ForwardingFilePath().c_str());
        for (LogMessage const& message : log.messages())
            if (message.logRecordLevel() == 50 && message.hasSubString(path, false))
                ++count;
        return count;
    }

    Log log;
    // Declared before the factory, which is built with a reference to it; members are built in
    // order of declaration.
    LoopbackHub hub;
    LoopbackConnectionFactory loopback{hub};

  private:
    InfoPipe* m_previous_log = nullptr;
};
} // namespace

TEST_F(ForwardingFixture, SavesTheGoldenFileAndReadsItBack)
{
    // Lives outside the block because the dialog and its forwardings are gone by the time the
    // golden text needs the id.
    std::string id;
    {
        ConnectionForwardingDialog dialog;
        dialog.resize(520, 200);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connections"));
        EXPECT_EQ(dialog.table()->rowCount(), 0);
        QTest::mouseClick(dialog.newButton(), Qt::LeftButton);
        ASSERT_EQ(dialog.table()->rowCount(), 1);
        ASSERT_EQ(dialog.table()->columnCount(), 4);
        EXPECT_EQ(dialog.table()->horizontalHeaderItem(3)->text(), QStringLiteral("Active"));
        ChooseSide(*SideWidget(dialog, 0, 0), "TCP", "h:5000");
        ChooseSide(*SideWidget(dialog, 0, 2), "UDPLH", "6001");
        ConnectionForwarding* const forwarding = dialog.forwardings()[0];
        EXPECT_EQ(forwarding->aConnectionInfo().address, String("h:5000"));
        EXPECT_EQ(forwarding->bConnectionInfo().type, String("UDPLH"));

        // The mode: "☒" turns both directions off, "↔" both on, "→" A to B only.
        QCustomComboBox* const mode = ModeCombo(dialog, 0);
        // A new forwarding starts with both directions on, which is the first choice.
        EXPECT_EQ(mode->currentIndex(), 0);
        mode->setFocus();
        // End picks the last choice, Home the first and Down the one after it. The keys go to the
        // focused combo box, so the change takes the same path as a user's.
        QTest::keyClick(mode, Qt::Key_End);
        EXPECT_FALSE(forwarding->forwardAToB() || forwarding->forwardBToA());
        QTest::keyClick(mode, Qt::Key_Home);
        EXPECT_TRUE(forwarding->forwardAToB() && forwarding->forwardBToA());
        QTest::keyClick(mode, Qt::Key_Down);
        // The mode left here, A to B only, is the one that gets saved and that the second dialog
        // must show as "→".
        EXPECT_TRUE(forwarding->forwardAToB());
        EXPECT_FALSE(forwarding->forwardBToA());

        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        String text;
        StringStream<UUID>::toString(forwarding->uuid(), text);
        id.assign(text.c_str(), text.size());
    }
    // The golden file carries "@ID@" in place of the forwarding's id, which differs from run to
    // run. Line ends at its end are cut because the saved text has none.
    std::string golden = ReadWholeFile(KALTO_TEST_DATA_DIR "/connection_forwarding_golden.json");
    while (!golden.empty() && (golden.back() == '\n' || golden.back() == '\r'))
        golden.pop_back();
    // Four is the length of "@ID@". The mark must be in the golden file, since replacing at a
    // position that was not found throws.
    golden.replace(golden.find("@ID@"), 4, id);
    EXPECT_EQ(ReadWholeFile(ForwardingFilePath()), golden);

    // No path or data is passed: the constructor itself reads the saved file.
    ConnectionForwardingDialog reread;
    reread.resize(520, 200);
    reread.show();
    ASSERT_EQ(reread.table()->rowCount(), 1);
    EXPECT_EQ(SideTitle(reread, 0, 0), "TCP|h:5000");
    EXPECT_EQ(SideTitle(reread, 0, 2), "UDPLH|6001");
    EXPECT_EQ(ModeCombo(reread, 0)->currentText(), QString::fromUtf8("→"));
    EXPECT_FALSE(ActiveButton(reread, 0)->isChecked());
    EXPECT_EQ(fileWarnings(), 0);
    Testing::SaveScreenshot(reread, "connection_forwarding.png");
}

TEST_F(ForwardingFixture, BluetoothAddressWithABarSurvivesARoundTrip)
{
    // The bar inside this address is the same character that parts type from address in a side's
    // title, so splitting a joined text at a bar would cut the address short.
    String const address("00:11:22:33:44:55|00001101-0000-1000-8000-00805f9b34fb");
    {
        JSONNode root;
        ForwardingEntry entry;
        entry.type_a = String("BTD");
        entry.address_a = address;
        entry.type_b = String("TCP");
        entry.address_b = String("h");
        ForwardingFile::AddEntry(root, String("one"), entry);
        ConnectionForwardingDialog dialog;
        // Fills the dialog from memory, with no file involved; the file first appears with the
        // click on Save.
        dialog.fromJSON(root);
        ASSERT_EQ(dialog.forwardings().size(), 1u);
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    }
    ConnectionForwardingDialog reread;
    ASSERT_EQ(reread.forwardings().size(), 1u);
    EXPECT_EQ(reread.forwardings()[0]->aConnectionInfo().address, address);
    EXPECT_EQ(reread.forwardings()[0]->aConnectionInfo().type, String("BTD"));
}

TEST_F(ForwardingFixture, EmptyAndDamagedFilesStillOpenTheWindow)
{
    std::string const good = EntryText("false", "TCP", "a", "TCP", "b");
    std::string damaged = good;
    std::string const type_b = ",\"type_b\":\"TCP\"";
    // The comma in front goes too, so the text stays well-formed JSON and only the member "type_b"
    // is missing.
    damaged.replace(damaged.find(type_b), type_b.size(), "");
    struct Case
    {
        std::string text;
        unsigned rows;
        int warnings;
    };
    // Empty text counts as an empty list and gives no warning. An entry that is not an object and
    // a text that breaks off give no rows and one warning each.
    Case const cases[] = {
        {"", 0, 0},
        // Names are not used: two entries of the same content give two rows.
        {"{\"x\":" + good + ",\"y\":" + good + "}", 2, 0},
        // The entry without "type_b" ends the reading; the one before stays.
        {"{\"x\":" + good + ",\"y\":" + damaged + ",\"z\":" + good + "}", 1, 1},
        {"{\"x\":[1,2]}", 0, 1},
        {"{\"x\":", 0, 1},
    };
    for (Case const& c : cases)
    {
        WriteWholeFile(ForwardingFilePath(), c.text);
        // The log grows over all cases, so only the difference belongs to this one: the fourth
        // case starts at 1 and ends at 2.
        int const before = fileWarnings();
        ConnectionForwardingDialog dialog;
        EXPECT_EQ(dialog.forwardings().size(), c.rows) << c.text;
        EXPECT_EQ(dialog.table()->rowCount(), static_cast<int>(c.rows)) << c.text;
        EXPECT_EQ(fileWarnings() - before, c.warnings) << c.text;
    }
}

TEST_F(ForwardingFixture, OpenEntriesAreOpenedAndClearThenSaveLeavesAnEmptyList)
{
    // "x" is stored as open and "y" as closed; building the dialog must open the first and leave
    // the second alone.
    WriteWholeFile(ForwardingFilePath(), "{\"x\":" + EntryText("true", "LOOP", "fa", "LOOP", "fb") +
                                             ",\"y\":" + EntryText("false", "LOOP", "ga", "LOOP", "gb") + "}");
    ConnectionForwardingDialog dialog;
    ASSERT_EQ(dialog.forwardings().size(), 2u);
    EXPECT_TRUE(dialog.forwardings()[0]->isOpen());
    EXPECT_TRUE(ActiveButton(dialog, 0)->isChecked());
    EXPECT_FALSE(ActiveButton(dialog, 1)->isChecked());

    // Switching by hand: a side that refuses leaves the button unchecked.
    hub.setRefusal(String("gb"), ConnectionState::NO_RESPONSE);
    QTest::mouseClick(ActiveButton(dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(ActiveButton(dialog, 1)->isChecked());
    EXPECT_FALSE(dialog.forwardings()[1]->isOpen());
    // VALID lifts the refusal, so the same click now succeeds.
    hub.setRefusal(String("gb"), ConnectionState::VALID);
    QTest::mouseClick(ActiveButton(dialog, 1), Qt::LeftButton);
    EXPECT_TRUE(ActiveButton(dialog, 1)->isChecked());
    EXPECT_TRUE(dialog.forwardings()[1]->isOpen());
    QTest::mouseClick(ActiveButton(dialog, 0), Qt::LeftButton);
    EXPECT_FALSE(dialog.forwardings()[0]->isOpen());

    // The second forwarding is still open here, so Clear must also close it: its side "ga" may no
    // longer be attached to the hub.
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    EXPECT_FALSE(hub.isAttached(String("ga")));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    // An empty list is saved as empty text, not as "{}", and reading that back is not reported as
    // damage.
    EXPECT_EQ(ReadWholeFile(ForwardingFilePath()), "");
    ForwardingFile::ReadResult const read = ForwardingFile::ReadFile(File(String(ForwardingFilePath().c_str())));
    EXPECT_TRUE(read.entries.empty());
    EXPECT_FALSE(read.damaged);
}
