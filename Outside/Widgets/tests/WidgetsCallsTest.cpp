// Every member the program's forms call, called as the forms call it: a later form cannot meet a missing one.
#include "Base/Logging/Log.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Units/UnitCategory.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Editors/FontEditor.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/BoundsWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Logs/LogView.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Services/ApplicationLauncherButtonManager.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ButtonGallery.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "Outside/Widgets/Views/QCustomTreeWidget.h"
#include "Outside/Widgets/Views/WidgetIterator.h"
#include "WidgetsTestSupport.h"

#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

// Most of the check happens when the test compiles: a renamed member or a changed parameter stops
// the build. The expectations cover only values that are cheap to read back, and a cast to void
// marks a result that is dropped on purpose. The widgets are locals, so they need the application
// object that main sets up, and they are destroyed in reverse order of declaration.
TEST(WidgetsCallsTest, EveryCalledMemberExistsWithItsArgumentForms)
{
    // Tree, text and option-group editors.
    QCustomTreeWidget tree;
    Buffer<QCustomTreeNode> nodes;
    QCustomTreeNode node;
    node.label = TranslatedString("Copy");
    node.id = String("copy");
    node.icon = String("copy");
    nodes.add(node);
    tree.setup(nodes);
    // Read straight after setup, before anything is selected, so the list has to be empty.
    Buffer<String> const ids = tree.selectedIDs();
    // Naming the signal by member pointer makes the compiler check that it exists. The same
    // pattern serves the other signals below, whose empty lambdas are never expected to run.
    QObject::connect(&tree, &QCustomTreeWidget::selectionEditedSignal, [] {});
    EXPECT_TRUE(ids.isEmpty());

    QCustomTextEdit text;
    // Editing is switched off first, yet setValue must still work: the flag may not block the
    // program's own writes.
    text.setEditable(false);
    text.setValue(String("script"));
    EXPECT_EQ(text.getValue(), String("script"));

    GenericOptionGroup group(TranslatedString("Parameters"), String("parameters"));
    group.addOption(GenericOption(String("count"), TranslatedString("Count"), 1));
    // Both ways to fill a page are used: the group in the constructor, and an empty page that gets
    // its group afterwards.
    GenericOptionsGroup page(group, nullptr);
    GenericOptionsGroup empty_page(nullptr);
    empty_page.setOptionGroup(group);
    // The group is read back from the page, so the "count" option must survive the way in and out.
    GenericOptionGroup const edited = page.group();
    QObject::connect(&page, &GenericOptionsGroup::edited, [] {});
    QObject::connect(&page, &GenericOptionsGroup::editingFinished, [] {});
    EXPECT_TRUE(edited.hasOption("count"));

    // Dials, the sun dial, orientation, font and bounds editors.
    QCustomLineEdit heading;
    QCustomDial dial;
    // The heading is declared before the dial and therefore outlives it, which matters because the
    // dial is handed its address.
    dial.tieToLineEdit(&heading, false);
    Buffer<DialIcon> icons;
    DialIcon icon;
    icon.name = String("compass");
    icons.add(icon);
    dial.setIcons(icons);
    EXPECT_EQ(dial.icons().size(), 1u);
    // The pixmap is 8 by 8 with undefined contents; only its size and type matter for this call.
    dial.setIcon(QPixmap(8, 8), true, false);

    SunDial sun;
    sun.position.set(Vector<2, float>(0.1f, 0.2f));
    sun.setBackgroundColor(QColor(Qt::yellow), QColor(Qt::blue));
    sun.setKnobColor(QColor(Qt::white), QColor(Qt::black));

    OrientationEditor orientation(nullptr);
    // The identity goes in and element (0, 0) must come back as 1. The comparison allows a few
    // units in the last place, so the result need not match bit for bit.
    orientation.setMatrix(Matrix<double, 4, 4>::Identity());
    Matrix<double, 4, 4> const matrix = orientation.getMatrix();
    EXPECT_DOUBLE_EQ(matrix(0, 0), 1.0);
    orientation.setSizeMode(0);
    orientation.setRotationTitle(TranslatedString(""), TranslatedString("Tilt"), TranslatedString("Row Azimuth"));
    // There is no delete for this button: a widget added to a layout that is installed on a parent
    // widget becomes that parent's child.
    orientation.offsetLayout()->addWidget(new Button(TranslatedString("Center"), String()));
    EXPECT_NE(orientation.getUIDial(0), nullptr);
    orientation.dial_mask.set(BitFlag(0));
    orientation.rotation_mask.set(BitFlag(6));
    // Asked after both masks are set, so the width must stay positive with those masks in force.
    EXPECT_GT(orientation.sizeHint().width(), 0);
    (void)orientation.minimumSizeHint();
    QObject::connect(&orientation, &OrientationEditor::edited, [] {});

    FontEditor font(nullptr);
    // The result of getFont is dropped, so the test does not depend on a font of this name being
    // installed.
    font.setFontID(String("Calls Test Font"));
    (void)font.getFont();

    BoundsWidget bounds(nullptr);
    bounds.setBounds(Bounds<3, double>(Vertex<3, double>(0.0, 0.0, 0.0), Vertex<3, double>(1.0, 1.0, 1.0)));
    (void)bounds.getBounds();
    // The bounds set above have three dimensions, so this call cuts down an editor that already
    // holds a third one.
    bounds.setDimensionCount(2);
    // A default-made pointer holds no unit, and the editor has to accept that.
    bounds.setUnit(ConstPointer<Unit>());
    bounds.setDecimalCount(2);
    QObject::connect(&bounds, &BoundsWidget::editingFinished, [] {});

    // Tool box, table, colour dialog, gallery, log view.
    QCustomToolBox toolbox;
    // The page is made with new and not deleted here, which leaves it to the tool box.
    toolbox.addItem(new QLabel("page"), "Page");
    // Index 0 is valid only because the page was added just before.
    toolbox.setPageTitle(0, TranslatedString("Filter All"));
    QObject::connect(&toolbox, &QCustomToolBox::currentTabChangedSignal, [](int) {});

    QCustomTableWidget table;
    table.setColumnCount(2);
    // The table is never shown, so the size to share out is passed in instead of coming from a
    // layout.
    table.resizeColumnsEvenly(QSize(200, 100));
    // Two columns were set above, so the valid indexes are 0 and 1.
    table.setColumnHeaderColor(0, RGBColor(200, 0, 0));

    QCustomColorDialog colors;
    colors.setOption(2, true);
    colors.setSmallDisplay(true);
    QObject::connect(&colors, &QCustomColorDialog::currentColorChanged, [](QColor const&) {});
    QObject::connect(&colors, &QCustomColorDialog::currentColorEdited, [](QColor const&) {});

    ButtonGallery gallery;
    auto* const gallery_button = new Button(TranslatedString("One"), String());
    gallery.addButton(gallery_button);
    gallery.sortButtons();
    gallery.updateGalleryLayout();
    gallery.setIconSizeMultiplier(1.5f);
    // The button leaves the gallery before it is deleted. In the other order the gallery would be
    // asked to remove a dead pointer. The clear that follows then runs on a gallery with no
    // buttons left.
    gallery.removeButton(gallery_button);
    delete gallery_button;
    gallery.clear();

    Log log;
    LogView view(nullptr);
    log.addStream(&view, false);
    // Both objects are locals and the view goes first, so it is taken off the log while it still
    // exists.
    log.removeStream(&view);

    // Launcher buttons and report lists.
    ApplicationLauncherButtonManager launcher(File(String("/bin/true")), String());
    // Two callback shapes must be accepted, one returning nothing and one returning bool.
    launcher.setLaunchCallback([] {});
    launcher.setLaunchCallback([] { return false; });
    launcher.setFinishedCallback([] {});
    launcher.setMakeChildProcess(true);
    launcher.setArgs(String("\"a path/with blanks.obj\""));
    // The caller owns the button that createButton returns. Declared after the launcher, it is
    // deleted before it.
    std::unique_ptr<Button> const launch_button(launcher.createButton());

    QLabel report("report");
    WidgetIterator reports(Buffer<QWidget*>{&report});
    EXPECT_EQ(reports.reportCount(), 1u);
    EXPECT_EQ(reports.getReport(0), &report);
    // The only report has index 0, so index 1 lies one past the end and comes with a null widget;
    // the call has to cope with both.
    reports.setCustomReport(1, nullptr);

    // Icons.
    IconThemeSettings settings = QTIconManager::EffectiveIconTheme();
    // The settings are a local copy, so these changes reach only the calls that are given them.
    settings.theme_name = String("Tree:255 0 0");
    settings.follow_colors = true;
    (void)QTIconManager::GetIconResourceBlocking(String("model"), settings, QIcon::Normal);
    // The test does not wait for the answer. The callback captures nothing, so it may run after
    // these locals are gone.
    QTIconManager::GetIconResource(String("model"), settings, QIcon::Normal, [](QIcon const&) {});
    (void)QTIconManager::AutoCrop(QImage(4, 4, QImage::Format_ARGB32), 1, false);

    // Members of landed classes.
    Button button;
    button.setHoverFunction([](Button*, bool) {});
    button.setDisabledToolTip(TranslatedString("Disabled"));
    button.requestFixedState(true);
    button.setAlignment(Qt::AlignLeft);
    button.setProgressPercent(0.5f);
    // This is a static member, so the value stays set for tests that run later in the same
    // program.
    Button::s_default_sound = String();

    QCustomComboBox combo;
    combo.setup(TranslatedString("Action Type"), Buffer<TranslatedString>{TranslatedString("Copy")});
    // The values can come in a buffer or as separate arguments; both calls describe the same two
    // choices, with bool in the place of an enum.
    QCustomComboBox::setupEnum<bool>(combo, TranslatedString("Flag"), Buffer<bool>{false, true});
    QCustomComboBox::setupEnum<bool>(combo, TranslatedString("Flag"), false, true);
    // The latest setup listed false and true, not "Copy", so the combo box is given a label
    // outside that list.
    combo.setValue(TranslatedString("Copy"));
    (void)combo.getValue<bool>();
    (void)combo.getTranslatedValue();
    (void)combo.currentLabel();
    combo.sortAlphabetically(0, -1);
    combo.clearValue();
    QCustomValidator validator;
    validator.minimum = 0.0;
    validator.maximum = 1.0;
    validator.free_text = true;
    validator.custom_check = [](QString const&) { return 0; };
    combo.setCustomValidator(validator);
    EXPECT_NE(combo.customValidator(), nullptr);

    QCustomLineEdit line;
    Resource<double> value(1.0);
    Resource<float> value_f(1.0f);
    Resource<unsigned int> value_u(1u);
    Resource<Angle<double>> value_a(Angle<double>::FromDegrees(10.0));
    // One overload each for double, float, unsigned int and an angle, all on the same line edit,
    // so each setup follows an earlier one.
    line.setup(TranslatedString("Value"), value);
    line.setup(TranslatedString("Value"), value_f);
    line.setup(TranslatedString("Value"), value_u);
    line.setup(TranslatedString("Value"), value_a);
    GenericOption option(String("name"), TranslatedString("Name"), String("text"));
    line.setup(option);
    line.setup(TranslatedString("Distance"), UnitCategory::DISTANCE, 0);
    // The resources are declared after the line edit and die before it, so the line edit must let
    // go of them here.
    line.unbind();
    line.setEditable(true);
    // The type is written before the hints are updated, so that call already sees a double.
    line.value_type = GenericOption::TypeOf<double>();
    line.updateInputMethodHints();
    line._setText(String("1"), false);
    line.forceValue(String("2"));
    line.take_values_while_focused = true;

    QCustomTabWidget tabs;
    QLabel tab_page("tab");
    tabs.addWidget(&tab_page);
    tabs.setCurrentWidget(&tab_page);
    // The page is a local, so clear must let go of it without deleting it.
    tabs.clear();

    QCustomStackedWidget stack;
    (void)stack.activeWidget();
    QObject::connect(&stack, &QCustomStackedWidget::animationFinished, [] {});

    QCustomProgressBar bar;
    bar.setPercent(0.5);
    // In the format text of QProgressBar, %p stands for the percentage done, so "%p%" reads as 50%
    // at the halfway point.
    bar.setMessage(TranslatedString("%p%"));
    bar.setFormat("%p%");
    ProgressWidget progress;
    progress.setPercent(0.5);
    progress.setMessage(TranslatedString("Working"));
    progress.setFormat("%p%");
    progress.setSizeMultiplier(1.0f);

    InterfaceOrientationController owned(nullptr);
    owned.setHorizontal(false);

    RibbonGroup ribbon_group;
    ribbon_group.setVertical(true);
    EXPECT_TRUE(ribbon_group.isVertical());
    RibbonSubGroup sub_group(TranslatedString("Tools"));
    sub_group.requestLayoutUpdate();
    sub_group.requestLayoutUpdate();
    // Two requests in a row, then 5 ms of event loop while the group is still alive, so work they
    // leave in the queue can run here.
    Testing::PumpFor(5);

    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    // The style is dereferenced below, so a null one has to end the test here.
    ASSERT_NE(style, nullptr);
    KALTOLightingTheme const theme = style->lightingTheme();
    EXPECT_LT(style->themePalette(e_dark_theme).color(QPalette::Window).lightness(),
              style->themePalette(e_light_theme).color(QPalette::Window).lightness());
    // Asking for the palettes of the dark and light themes must not switch the theme in use.
    EXPECT_EQ(style->lightingTheme(), theme);
    KALTOProxyStyle unsaved{File()};
    // An empty File gives no options to read, so the call reports false, yet the light palette
    // must still equal the global style's.
    EXPECT_FALSE(unsaved.readINIOptions());
    EXPECT_EQ(unsaved.themePalette(e_light_theme).color(QPalette::Window),
              style->themePalette(e_light_theme).color(QPalette::Window));

    QWidget form;
    EXPECT_GT(QTTools::DPI(&form), 0.0);
    (void)QTTools::PixelSize(form.font());
    (void)QTTools::PointSize(form.font());
    QTTools::ForceSizeCalculation(&form, true);
    // The caller owns the returned picture, so the unique_ptr deletes it.
    std::unique_ptr<QPixmap> const picture(QTTools::DrawAnimationWidget(&form, true, nullptr, QSize(10, 10)));
    QTTools::SetStyleRecursive(&form, form.style());
    QTTools::ClearPallete(&form);
    (void)QTTools::convert(QTTools::convert(form.font()));
}
