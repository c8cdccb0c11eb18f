// One form with every widget of the library in fixed states, checked and drawn in both themes.
#include "Base/Settings/ApplicationOption.h"
#include "Base/Units/UnitDefinitions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomSlider.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Twice as wide as high, so showing the whole picture and filling the view lead to different
// scaled sizes, which the test compares.
QPixmap Picture()
{
    QPixmap picture(60, 30);
    picture.fill(QColor(40, 120, 200));
    QPainter painter(&picture);
    painter.setBrush(QColor(240, 180, 40));
    painter.drawEllipse(QRect(5, 5, 20, 20));
    return picture;
}

// Creates the folder when needed and renders the form into a picture file. The name is appended
// directly to the folder text, so that text must end with a separator for the file to land inside
// the folder.
void Save(QWidget& form, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    QString const path = QString(KALTO_SCREENSHOT_DIR) + name;
    EXPECT_TRUE(form.grab().save(path)) << path.toStdString();
}
} // namespace

// The whole form is built first, then shown, typed into, checked and drawn; the dark picture comes
// last because it changes the application-wide style. Widgets are laid out in a grid of seven
// columns, with row moved on after each finished line.
TEST(GalleryTest, EveryWidgetInFixedStatesDrawnInBothThemes)
{
    // Declared before the form, so it is destroyed after the toggle bound to it.
    ApplicationOption<bool> bound(TranslatedString("Widget Tests"), TranslatedString("Gallery Switch"), true);
    KALTOWindow form;
    form.setWindowTitle("Widgets");
    auto* const grid = new QGridLayout(&form);
    int row = 0;

    // Buttons in states 0 to 6.
    std::vector<Button*> buttons;
    for (int state = 0; state <= 6; ++state)
    {
        auto* const button = new Button(TranslatedString("State " + String(state)), String("settings"), &form);
        button->setButtonState(static_cast<Button::ButtonState>(state));
        grid->addWidget(button, row, state);
        buttons.push_back(button);
    }
    // The button in state 2 is the one disabled, which the loop of checks below expects.
    buttons[2]->setEnabled(false);
    ++row;

    auto* const toggle = new Toggle(&form);
    // Binding brings over the option's name and value: the toggle later reads "Gallery Switch" and
    // is checked, with neither set here.
    toggle->setup(bound);
    grid->addWidget(toggle, row, 0, 1, 2);
    auto* const colour = new ColorChooserButton(&form);
    colour->color.set(RGBColor(200, 60, 60));
    grid->addWidget(colour, row, 2);
    auto* const heading = new QCustomLabel(TranslatedString("Inputs"), &form);
    heading->setLabelTheme(QCustomLabel::e_heading);
    grid->addWidget(heading, row, 3, 1, 2);
    auto* const dimmed = new QCustomLabel(TranslatedString("dimmed note"), &form);
    dimmed->setLabelTheme(QCustomLabel::e_dimmed);
    // row++ hands over the current row and moves on afterwards, so this widget still belongs to
    // the line above.
    grid->addWidget(dimmed, row++, 5, 1, 2);

    // A refused entry, a unit field and a combo with typed text.
    auto* const refused = new QCustomLineEdit(&form);
    // Set up for an unsigned number, so the "12x" typed later is refused.
    refused->setup<unsigned int>(TranslatedString("Count"));
    grid->addWidget(refused, row, 0, 1, 2);
    auto* const distance = new QCustomLineEdit(&form);
    distance->setConstantUnit(UnitDefinitions::Meters(), 0);
    distance->customValidator()->mode = QCustomValidator::e_unit_value;
    distance->setUnitValue(12.5);
    grid->addWidget(distance, row, 2, 1, 2);
    auto* const combo = new QCustomComboBox(&form);
    // Allows values outside the list; "custom codec", set below, is neither of the two offered
    // codecs.
    combo->setAllowCustom(true);
    combo->setup(TranslatedString("Codec"), Buffer<String>{String("h264"), String("vp9")},
                 Buffer<TranslatedString>{TranslatedString("H.264"), TranslatedString("VP9")});
    combo->setValue(String("custom codec"));
    grid->addWidget(combo, row, 4, 1, 2);
    auto* const language = new TranslationCombo(&form);
    grid->addWidget(language, row++, 6);

    auto* const slider = new QCustomSlider(Qt::Horizontal, &form);
    slider->setValue(35.0);
    grid->addWidget(slider, row, 0, 1, 3);
    auto* const progress = new ProgressWidget(&form);
    progress->setToIndeterminateState(true);
    progress->setMessage(TranslatedString("Working"));
    grid->addWidget(progress, row, 3, 1, 4);
    ++row;

    auto* const point = new PointWidget(&form);
    point->setDecimals(2);
    point->setPoint(Vector<3, double>(1.0, 2.0, 3.0));
    grid->addWidget(point, row, 0, 1, 4);
    auto* const fit = new ImageView(&form);
    fit->setImage(Picture());
    fit->setMinimumSize(60, 60);
    grid->addWidget(fit, row, 4);
    auto* const fill = new ImageView(&form);
    fill->setImage(Picture());
    // Set after the image, so the view has to follow the mode when it scales later. The view
    // beside it keeps the default mode for comparison.
    fill->scale_mode = ImageView::e_fill;
    fill->setMinimumSize(60, 60);
    grid->addWidget(fill, row++, 5);

    auto* const tabs = new QCustomTabWidget(&form);
    tabs->addTab(new QCustomLabel(TranslatedString("First page")), TranslatedString("First"));
    tabs->addTab(new QCustomLabel(TranslatedString("Second page")), TranslatedString("Second"));
    // As a menu the tab widget has no current page, so the index checked below is -1 although two
    // tabs were added.
    tabs->setupAsMenu();
    grid->addWidget(tabs, row, 0, 1, 3);
    auto* const stack = new QCustomStackedWidget(&form);
    stack->addWidget(new QCustomLabel(TranslatedString("Page one")));
    stack->addWidget(new QCustomLabel(TranslatedString("Page two")));
    stack->setCurrentIdx(1);
    grid->addWidget(stack, row, 3, 1, 2);
    auto* const scroll = new QCustomScrollArea(&form);
    scroll->setWidget(new QCustomLabel(TranslatedString("Scrolled content")));
    grid->addWidget(scroll, row++, 5, 1, 2);

    form.resize(900, 520);
    form.show();
    QApplication::setActiveWindow(&form);
    // Focus is given after the window is shown and activated, as the keys are meant for a field in
    // use.
    refused->setFocus();
    QTest::keyClicks(refused, "12x");
    Testing::PumpFor(50);

    for (int state = 0; state <= 6; ++state)
    {
        EXPECT_EQ(buttons[static_cast<std::size_t>(state)]->text(), QString("State %1").arg(state));
        EXPECT_EQ(buttons[static_cast<std::size_t>(state)]->isEnabled(), state != 2);
    }
    // State 3 shows the icon alone; the text is still stored, as the loop above has checked.
    EXPECT_EQ(buttons[3]->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->text(), QString("Gallery Switch"));
    EXPECT_TRUE(refused->isRefused());
    // A refused entry is marked but kept as typed, so the user can correct it.
    EXPECT_EQ(refused->text(), QString("12x"));
    EXPECT_EQ(combo->getValue(), String("custom codec"));
    EXPECT_EQ(tabs->currentIndex(), -1);
    EXPECT_TRUE(tabs->isMenu());
    EXPECT_TRUE(progress->isIndeterminate());
    EXPECT_EQ(progress->message(), QString("Working"));
    EXPECT_FALSE(fit->scaledPixmap().isNull());
    // Same picture and same minimum size, so the difference has to come from the scale mode.
    EXPECT_NE(fit->scaledPixmap().size(), fill->scaledPixmap().size());
    EXPECT_EQ(stack->currentIndex(), 1);
    // No language is chosen in this test, so the combo has to select an entry by itself.
    EXPECT_GE(language->currentIndex(), 0);
    Save(form, "widgets-inputs.png");

    // The style is shared by the application, and the checks below need it to be installed
    // already.
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    style->setLightingTheme(e_dark_theme);
    // The palette is handed to the form explicitly after the theme switch, so that both the check
    // and the picture use the dark colours.
    form.setPalette(style->standardPalette());
    Testing::PumpFor(20);
    // Lightness runs from 0 to 255; below 100 the window background counts as dark.
    EXPECT_LT(form.palette().color(QPalette::Window).lightness(), 100);
    Save(form, "widgets-inputs-dark.png");
    // Puts the shared style back to the light theme, so tests run later in the same process do not
    // start dark.
    style->setLightingTheme(e_light_theme);
    // Cuts the tie to the option while both it and the toggle still exist.
    toggle->unbind();
}
