/*
 * Drives the connection button and its pop-up with mouse clicks and key presses, then checks what
 * the widgets report back. The fixture fills the factory registry before a test builds a set-up
 * widget, because that widget takes its tabs from the registry once, at construction. A record
 * typed into the page in front reaches the ConnectionWidget when OK is clicked, which announces it
 * through connectionModifiedSignal; Cancel leaves the stored record as it was. The registry and
 * the animation scale outlive a single test, so the scale is put back afterwards.
 */
#include "DevicePanels/Connections/ConnectionWidget.h"

#include "Base/Text/StringStream.h"
#include "DevicePanels/Connections/ConnectionSetupWidget.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Support/TestConnectionPages.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;
using KALTO::Testing::StdText;
using KALTO::Testing::TestConnectionPage;

namespace
{
class ConnectionWidgetFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Testing::RegisterTestConnectionFactories();
        // The clear button takes its size at once, so a click finds it.
        m_animation_scale = WidgetOptions::animation_scale.value.get();
        WidgetOptions::animation_scale.value.set(0.0);
    }
    void TearDown() override { WidgetOptions::animation_scale.value.set(m_animation_scale); }

    static TestConnectionPage* PageOf(ConnectionSetupWidget& setup, int index)
    {
        // The result is null both for an index without a page and for a page of another class.
        return dynamic_cast<TestConnectionPage*>(setup.widget(index));
    }

    /// Opens the pop-up with a click and types the record into the page that shows.
    static TestConnectionPage* OpenAndType(ConnectionWidget& widget, char const* type, char const* address)
    {
        QTest::mouseClick(widget.mainButton(), Qt::LeftButton);
        ConnectionSetupWidget* const setup = widget.setupWidget();
        if (setup == nullptr)
            return nullptr;
        auto* const page = dynamic_cast<TestConnectionPage*>(setup->currentWidget());
        // Key clicks insert at the cursor, so text left from an earlier record would mix with the
        // new one.
        page->type_edit->clear();
        page->address_edit->clear();
        QTest::keyClicks(page->type_edit, QString::fromUtf8(type));
        QTest::keyClicks(page->address_edit, QString::fromUtf8(address));
        return page;
    }

  private:
    double m_animation_scale = 1.0;
};
} // namespace

TEST_F(ConnectionWidgetFixture, RegistryIsCopiedInRegistrationOrder)
{
    Buffer<ConnectionDialogFactory*> const copy = ConnectionDialogFactory::ConnectionDialogFactories();
    // A lower bound, since other tests in the process may have registered more; it must stop the
    // test, as the next lines index the copy.
    ASSERT_GE(copy.size(), 3u);
    EXPECT_EQ(StdText(copy[0]->icon()), "wifi");
    EXPECT_EQ(StdText(copy[1]->icon()), "bluetooth");
    ConnectionSetupWidget setup;
    EXPECT_EQ(setup.count(), static_cast<int>(copy.size()));
    EXPECT_EQ(setup.tabText(0), QStringLiteral("Network"));
    EXPECT_EQ(setup.tabText(1), QStringLiteral("Bluetooth"));
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Connection"));

    // A set-up widget does not see a factory registered after it was built; a copy taken before does not either.
    Buffer<ConnectionDialogFactory*> const before = ConnectionDialogFactory::ConnectionDialogFactories();
    // Static, because the registry is handed the address and tests that run later read the same
    // registry.
    static Testing::TestConnectionFactory late("Late", "link", {"LATE"});
    ConnectionDialogFactory::RegisterConnectionFactory(&late);
    EXPECT_EQ(before.size() + 1, ConnectionDialogFactory::ConnectionDialogFactories().size());
    EXPECT_EQ(setup.count(), static_cast<int>(copy.size()));
}

TEST_F(ConnectionWidgetFixture, RecordsGoToTheFirstPageThatHandlesThem)
{
    ConnectionSetupWidget setup;
    ConnectionInfo bluetooth;
    bluetooth.type = String("BTD");
    bluetooth.address = String("00:11:22:33:44:55");
    setup.setConnectionInfo(bluetooth);
    // The page at index 0 does not take "BTD", so the choice falls on the Bluetooth page at index
    // 1.
    EXPECT_EQ(setup.currentIndex(), 1);
    EXPECT_EQ(StdText(setup.connectionInfo().address), "00:11:22:33:44:55");

    // No page takes a lower-case type: the current tab stays.
    ConnectionInfo unknown;
    unknown.type = String("tcp");
    setup.setConnectionInfo(unknown);
    EXPECT_EQ(setup.currentIndex(), 1);

    setup.clearConnection();
    EXPECT_TRUE(setup.connectionInfo().isEmpty());

    // A page builds a new, unopened connection whatever its record holds.
    std::unique_ptr<Connection> const made(PageOf(setup, 0)->createConnection(Model()));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isOpen());
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(made->log(), nullptr);
}

TEST_F(ConnectionWidgetFixture, SetupClearAndCancel)
{
    ConnectionWidget widget;
    widget.resize(320, 40);
    widget.show();
    EXPECT_EQ(widget.mainButton()->title().translation(), String("Setup"));
    EXPECT_TRUE(widget.clearButton()->isHidden());

    widget.setAllowClearButton(true);
    // Permission alone does not show the button; it also needs a record to clear.
    EXPECT_TRUE(widget.clearButton()->isHidden());
    QSignalSpy modified(&widget, &ConnectionWidget::connectionModifiedSignal);

    // Choosing a TCP record through the pop-up.
    TestConnectionPage* const page = OpenAndType(widget, "TCP", "h:5000");
    ASSERT_NE(page, nullptr);
    // The widget stays disabled while its pop-up is open, and both OK and Cancel must enable it
    // again.
    EXPECT_FALSE(widget.isEnabled());
    QTest::mouseClick(page->ok_button, Qt::LeftButton);
    EXPECT_TRUE(widget.isEnabled());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(StdText(widget.connectionInfo().address), "h:5000");
    // With a record set, the title changes from "Setup" to the type and address joined by a bar.
    EXPECT_EQ(StdText(widget.mainButton()->title().translation()), "TCP|h:5000");
    EXPECT_FALSE(widget.clearButton()->isHidden());
    Testing::SaveScreenshot(widget, "connection_widget.png");

    // Cancelling keeps the record and announces nothing.
    TestConnectionPage* const again = OpenAndType(widget, "UDP", "other:1");
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again->cancel_button, Qt::LeftButton);
    EXPECT_TRUE(widget.isEnabled());
    // The spy counts from its creation, so the total goes 1 after OK, still 1 after Cancel and 2
    // after Clear.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(StdText(widget.connectionInfo().address), "h:5000");

    // Clear forgets it, once.
    QTest::mouseClick(widget.clearButton(), Qt::LeftButton);
    EXPECT_EQ(modified.count(), 2);
    EXPECT_TRUE(widget.connectionInfo().isEmpty());
    EXPECT_EQ(widget.mainButton()->title().translation(), String("Setup"));
    EXPECT_TRUE(widget.clearButton()->isHidden());
}

TEST_F(ConnectionWidgetFixture, AnAddressAloneCountsAsAConnection)
{
    ConnectionWidget widget;
    widget.setAllowClearButton(true);
    ConnectionInfo info;
    info.address = String("somewhere");
    // The type is left empty, so this fails if a record counted as empty whenever its type is.
    widget.setConnection(info);
    EXPECT_FALSE(widget.clearButton()->isHidden());
    widget.setAllowClearButton(false);
    EXPECT_TRUE(widget.clearButton()->isHidden());
}
