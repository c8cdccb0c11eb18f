// One form with the editors, pads, tables and galleries in fixed states, checked and drawn in both themes.
#include "Base/Logging/Log.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Editors/FontEditor.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"
#include "Outside/Widgets/Inputs/BoundsWidget.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Logs/LogView.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Views/ButtonGallery.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "Outside/Widgets/Views/QCustomTreeWidget.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Renders the form with its child widgets through grab() and writes the result as an image. The
// name is appended straight to KALTO_SCREENSHOT_DIR with no separator, so the macro has to end in
// a slash for the file to land inside that directory.
void SaveEditorsGallery(QWidget& form, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    QString const path = QString(KALTO_SCREENSHOT_DIR) + name;
    // A failed save records the full path and lets the test carry on, so the checks and theme
    // steps after it still run.
    EXPECT_TRUE(form.grab().save(path)) << path.toStdString();
}
} // namespace

// Builds the widgets in known states, shows the form, waits for the log text, checks one value per
// widget, then saves a picture in the light and dark themes. The widgets are children of the
// stack-allocated form, which deletes them when the test ends.
TEST(EditorsGalleryTest, EveryEditorInFixedStatesDrawnInBothThemes)
{
    KALTOWindow form;
    form.setWindowTitle("Editors");
    auto* const grid = new QGridLayout(&form);

    auto* const tree = new QCustomTreeWidget(&form);
    QCustomTreeNode files;
    files.label = TranslatedString("Files");
    // Both entries hang under the single "Files" node, which is why the check below expects one
    // top-level item and not three.
    for (char const* name : {"Copy", "Move"})
    {
        QCustomTreeNode child;
        child.label = TranslatedString(name);
        child.id = String(name);
        files.children.push_back(child);
    }
    tree->setup(Buffer<QCustomTreeNode>{files});
    grid->addWidget(tree, 0, 0);

    auto* const text = new QCustomTextEdit(&form);
    text->setValue(String("A note\nover two lines"));
    text->setEditable(false);
    grid->addWidget(text, 0, 1);

    GenericOptionGroup group(TranslatedString("Upload"), String("upload"));
    group.addOption(GenericOption(String("verbose"), TranslatedString("Verbose"), true));
    group.addOption(GenericOption(String("retries"), TranslatedString("Retries"), 3));
    GenericOption secret(String("secret"), TranslatedString("Password"), String("hunter2"));
    secret.is_password = true;
    group.addOption(secret);
    auto* const options = new GenericOptionsGroup(group, &form);
    grid->addWidget(options, 0, 2);

    auto* const heading = new QCustomLineEdit(&form);
    auto* const dial = new QCustomDial(&form);
    // Only the line edit is given a value. The dial is never set directly, so its expected 45 has
    // to arrive through the tie.
    heading->setValue(String("45"));
    dial->tieToLineEdit(heading, false);
    grid->addWidget(dial, 1, 0);
    grid->addWidget(heading, 2, 0);

    auto* const sun = new SunDial(&form);
    sun->position.set(Vector<2, float>(0.4f, 0.3f));
    grid->addWidget(sun, 1, 1);

    auto* const orientation = new OrientationEditor(&form);
    orientation->setMatrix(Matrix<double, 4, 4>::Translation(Vector<3, double>(1.0, 2.0, 3.0)));
    grid->addWidget(orientation, 1, 2);

    auto* const font = new FontEditor(&form);
    grid->addWidget(font, 2, 1);

    auto* const bounds = new BoundsWidget(&form);
    bounds->setBounds(Bounds<3, double>(Vertex<3, double>(0.0, 0.0, 0.0), Vertex<3, double>(10.0, 5.0, 2.0)));
    grid->addWidget(bounds, 2, 2);

    auto* const toolbox = new QCustomToolBox(&form);
    toolbox->addItem(new QLabel("Drift"), "Drift");
    toolbox->addItem(new QLabel("Calibration"), "Calibration");
    toolbox->setCurrentIndex(1);
    grid->addWidget(toolbox, 3, 0);

    auto* const table = new QCustomTableWidget(&form);
    table->setColumnCount(3);
    // Rows and columns must exist before setItem, because a table widget has no cell to hold an
    // item outside its current size.
    table->setRowCount(2);
    table->setItem(0, 0, new QTableWidgetItem("x"));
    table->setColumnHeaderColor(1, RGBColor(200, 60, 60));
    // A width of 240 shared by three columns gives 240 / 3 = 80 each, the value checked for column
    // 0.
    table->resizeColumnsEvenly(QSize(240, 100));
    grid->addWidget(table, 3, 1);

    auto* const colors = new QCustomColorDialog(&form);
    colors->setOption(2, true);
    colors->setSmallDisplay(true);
    colors->setCurrentColor(QColor(30, 140, 90));
    grid->addWidget(colors, 3, 2);

    auto* const gallery = new ButtonGallery(&form);
    // Added out of order, so sortButtons() has to bring the last title, "Gallery 1", to the front.
    for (char const* title : {"Gallery 2", "Gallery 10", "Gallery 1"})
        gallery->addButton(new Button(TranslatedString(title), String()));
    gallery->sortButtons();
    grid->addWidget(gallery, 4, 0);

    Log log;
    auto* const log_view = new LogView(&form);
    log.addStream(log_view, false);
    log.addMessage("Build started", 5);
    log.addMessage("A warning", 50);
    log.addMessage("An error", 150);
    grid->addWidget(log_view, 4, 1, 1, 2);

    form.resize(1100, 900);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The view is polled rather than read at once, since the messages may reach it only after
    // events have run. Three one-line messages make three text blocks; an empty document already
    // counts as one.
    ASSERT_TRUE(Testing::PumpUntil([&] { return log_view->view()->blockCount() == 3; }));

    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_TRUE(text->isReadOnly());
    // findChild matches on object name, so the editor built for an option must carry that option's
    // key, here "secret", as its name.
    EXPECT_EQ(options->findChild<QCustomLineEdit*>("secret")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dial->value(), 45);
    EXPECT_FLOAT_EQ(sun->position.get()[0], 0.4f);
    EXPECT_DOUBLE_EQ(orientation->offset.get()[2], 3.0);
    EXPECT_DOUBLE_EQ(bounds->getBounds().maximum()[0], 10.0);
    EXPECT_EQ(toolbox->currentIndex(), 1);
    EXPECT_EQ(table->columnWidth(0), 80);
    EXPECT_EQ(colors->currentColor(), QColor(30, 140, 90));
    EXPECT_EQ(gallery->buttons().front()->text(), QString("Gallery 1"));
    SaveEditorsGallery(form, "widgets-editors.png");

    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    // The theme is switched before standardPalette() is read, so the palette handed to the form is
    // the dark one.
    style->setLightingTheme(e_dark_theme);
    form.setPalette(style->standardPalette());
    Testing::PumpFor(20);
    // Lightness runs from 0 to 255, so a window colour under 100 is clearly on the dark side.
    EXPECT_LT(form.palette().color(QPalette::Window).lightness(), 100);
    SaveEditorsGallery(form, "widgets-editors-dark.png");
    // The style is global and outlives this test, so the light theme is put back for whatever runs
    // next in the process.
    style->setLightingTheme(e_light_theme);
    // The log is declared after the form and is therefore destroyed first. Detaching the view here
    // ends the link while both objects still exist.
    log.removeStream(log_view);
}
