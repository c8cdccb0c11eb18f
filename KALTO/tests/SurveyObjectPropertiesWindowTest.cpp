// Texts, scans and telephone numbers opened from their rows in the main window's "Project" dock.
#include "Base/Application/ApplicationResource.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/PhoneNumberWidget.h"
#include "KALTO/Editors/TelephoneNumber.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/PropertiesWindowTestSupport.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/Scan.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Editors/FontEditor.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Each test opens one of the models built here from the project dock, finds the pane's fields by
// object name, types into them and reads the result back through the handles kept below. Reads
// happen under a read lock, and only after the event loop or updatePass() has run, because the
// panes write to the same models.
class SurveyObjectPropertiesWindowTest : public PropertiesWindowTest
{
  protected:
    // The base set-up comes first because manager and addProject() are inherited from it. The
    // window starts last, when the models it should list are already in the manager.
    void SetUp() override
    {
        PropertiesWindowTest::SetUp();
        // The default unit manager is shared by the whole process. The scan test types "4" and
        // expects pointAtLength(4.0), so the units have to be settled before any field is created.
        UnitManager::DefaultManager().setToDefaultMetric(false);
        PhoneNumberWidget::Register();

        project = addProject("Site");
        {
            // The inner braces release the write lock before startWindow() runs, so the window is
            // not built while this thread still holds it.
            WLock const lock = manager->writeLock();
            text = project.createChild();
            text.setType(Text::TypeName());
            text.setProperty(DesignProperty::NAME, "Label");
            manager->addModel(text);
            Model const deployment_model = project.createChild();
            deployment_model.setType(Deployment::TypeName());
            deployment = Deployment(deployment_model);
            // 16384 is a quarter turn in these angle units, so the deployment's only segment is
            // tilted by a right angle.
            Vector<3, Angle<double>> const down(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0));
            // The segment is 10 long, which leaves the depth of 4 typed in the scan test well
            // inside it.
            deployment.addSegment(10.0, down, false, true);
            manager->addModel(deployment);
            // The scan is a child of the deployment, so its complete transform includes the
            // deployment's own.
            scan = deployment.createChild();
            scan.setType(Scan::TypeName());
            scan.setProperty(DesignProperty::NAME, "Scan 1");
            manager->addModel(scan);
            owner = project.createChild();
            owner.setProperty(DesignProperty::NAME, "Office");
            manager->addModel(owner);
            number = owner.createChild();
            number.setType(TelephoneNumber::TypeName());
            number.setProperty(DesignProperty::NAME, "Mobile");
            manager->addModel(number);
        }
        startWindow();
    }

    Scene project;
    Model text, scan, owner, number;
    Deployment deployment;
};
} // namespace

TEST_F(SurveyObjectPropertiesWindowTest, ATextIsTypedInItsDockAndLosesItsCursorWhenTheDockCloses)
{
    // A QPointer turns null when its object is destroyed, which is how the end of the test sees
    // that the dialog went with the dock.
    QPointer<DesignObjectDialog> const dialog = openFromProjectDock(text);
    ASSERT_FALSE(dialog.isNull());
    ASSERT_FALSE(Titles(*dialog).empty());
    EXPECT_EQ(Titles(*dialog).front(), "Text");
    auto* const edit = dialog->findChild<QTextEdit*>("text_edit");
    ASSERT_NE(edit, nullptr);
    // Qt gives a widget the keyboard focus only inside the active window, so the window is
    // activated before setFocus().
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "cd");
    PumpFor(20);
    {
        RLock const lock = manager->readLock();
        Text const shown(text);
        EXPECT_EQ(std::string(shown.plainText().c_str()), "ab\ncd");
        // Two letters, a line break and two letters put the cursor at position 5; the model has to
        // hold the same position as the editor.
        EXPECT_EQ(shown.layoutOptions().cursor, static_cast<std::uint32_t>(edit->textCursor().position()));
    }
    // Closed as the dock's close button closes it (the signal the button sends): the dock and its panes go,
    // the cursor with the pane.
    QCustomDockWidget* dock = nullptr;
    // The dialog sits somewhere below the dock, so the parents are climbed until the first one
    // that casts to a dock.
    for (QWidget* widget = dialog->parentWidget(); widget != nullptr && dock == nullptr; widget = widget->parentWidget())
        dock = qobject_cast<QCustomDockWidget*>(widget);
    ASSERT_NE(dock, nullptr);
    emit dock->closedSignal();
    PumpUntil(
        [&]()
        {
            // Deferred deletions are delivered by hand on each poll, and before the read lock is
            // taken, so that no destructor runs while this thread holds the lock.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            RLock const lock = manager->readLock();
            // 0xFFFFFFFF is the stored value for no cursor.
            return Text(text).layoutOptions().cursor == 0xFFFFFFFFu;
        },
        3000);
    EXPECT_TRUE(dialog.isNull());
    RLock const lock = manager->readLock();
    EXPECT_EQ(Text(text).layoutOptions().cursor, 0xFFFFFFFFu);
}

TEST_F(SurveyObjectPropertiesWindowTest, AScanIsMovedAlongItsDeploymentByTheTypedDepth)
{
    DesignObjectDialog* const dialog = openFromProjectDock(scan);
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(Titles(*dialog).empty());
    EXPECT_EQ(Titles(*dialog).front(), "Scan");
    auto* const depth = dialog->findChild<QCustomLineEdit*>("deployment_depth");
    ASSERT_NE(depth, nullptr);
    TypeIntoWindowField(depth, "4");
    updatePass();
    RLock const lock = manager->readLock();
    Vector<3, double> const p = deployment.pointAtLength(4.0);
    // pointAtLength() answers in the deployment's own coordinates, so the point goes through the
    // deployment's complete transform before it is compared with the scan's.
    Vertex<3, double> const expected = deployment.getCompleteTransform() * Vertex<3, double>(p[0], p[1], p[2]);
    Matrix<double, 4, 4> const head = scan.getCompleteTransform();
    // Elements 12 to 14 of the matrix hold the translation.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(head[12 + i], expected[i], 1e-9) << i;
}

TEST_F(SurveyObjectPropertiesWindowTest, ANumbersDockStoresKindAndNumberOnceEach)
{
    DesignObjectDialog* const dialog = openFromProjectDock(number);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Titles(*dialog), (std::vector<std::string>{"Phone Number", "Properties"}));
    auto* const kind = dialog->findChild<QComboBox*>("type_combo");
    auto* const digits = dialog->findChild<QCustomLineEdit*>("number_box");
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(digits, nullptr);
    // The set-up named the number "Mobile", so reading "Home" below proves that the combo box
    // wrote the name.
    kind->setCurrentIndex(kind->findText("Home"));
    TypeIntoWindowField(digits, "555 0100");
    // The writes and the refreshes they bring are done before the stamp is read.
    updatePass();
    Time stamped;
    {
        RLock const lock = manager->readLock();
        EXPECT_EQ(std::string(number.getProperty<TranslatedString>(DesignProperty::NAME).translation().c_str()),
                  "Home");
        EXPECT_EQ(std::string(number.getProperty<String>(TelephoneNumber::number_property).c_str()), "555 0100");
        stamped = number.getModifiedTime();
    }
    // The short wait lets the clock move on, so a second write of the same number would show as a
    // different modified time.
    PumpFor(5);
    TypeIntoWindowField(digits, "555 0100");
    updatePass();
    RLock const lock = manager->readLock();
    EXPECT_EQ(number.getModifiedTime(), stamped);
}
