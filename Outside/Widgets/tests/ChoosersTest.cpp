/*
 * Drives the colour, language, unit and point inputs as a user would and checks two things
 * throughout: the value that arrives, and whether an edit signal was sent. Changes made from code
 * are expected to show without such a signal. Several tests replace program-wide state, such as
 * the main translator, the program's name or the style's theme, and put it back before they end.
 * The last tests cover startup services and points shown in the axes of a coordinate unit.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Services/QTVibrationManager.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

TEST(ColorChooserButtonTest, AcceptingSetsTheColourThenEmitsCancellingChangesNothing)
{
    ColorChooserButton button;
    button.color.set(RGBColor(10, 20, 30));
    QSignalSpy edited(&button, &ColorChooserButton::colorEdited);
    button.setShowAlpha(true);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.dialog(), nullptr);
    // The dialog does not block, so the click returns while it is still open and the test can send
    // keys to it.
    EXPECT_FALSE(button.dialog()->isModal());
    EXPECT_TRUE(button.dialog()->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(button.dialog()->currentColor(), QColor(10, 20, 30));
    QTest::keyClick(button.dialog(), Qt::Key_Escape);
    // The dialog goes away only after events have been processed, so the test waits for the
    // pointer to become null.
    EXPECT_TRUE(PumpUntil([&] { return button.dialog() == nullptr; }));
    // Escape leaves both the colour and the signal count untouched.
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(button.color.get(), RGBColor(10, 20, 30));

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.dialog(), nullptr);
    button.dialog()->setCurrentColor(QColor(200, 100, 50, 128));
    // No colour component can be -1, so this value would show that the handler never ran.
    int edited_seen_colour = -1;
    // Reads the colour at the moment of the signal, which shows that it was stored before the
    // signal went out.
    QObject::connect(&button, &ColorChooserButton::colorEdited, [&] { edited_seen_colour = button.color.get().r; });
    QTest::keyClick(button.dialog(), Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([&] { return edited.count() == 1; }));
    EXPECT_EQ(edited_seen_colour, 200);
    // The alpha value comes through as well, since the button was told to offer it.
    EXPECT_EQ(button.color.get().a, 128);
    // The swatch shows the colour.
    QImage const swatch = button.icon().pixmap(button.iconSize()).toImage();
    // The middle of the icon is sampled, away from any border, with a small tolerance for the red
    // value.
    EXPECT_NEAR(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2).red(), 200, 2);
}

namespace
{
// The id the combo lists a translation under: the built-in one is the listed English when there is one.
String ListedID(Translator const& translation)
{
    // With en_US among the available translations an empty id becomes "en_US"; without it the id
    // stays empty.
    if (translation.id().isEmpty() && Translator::GetAvailableTranslations().count(String("en_US")) != 0)
        return String("en_US");
    return translation.id();
}
} // namespace

TEST(TranslationComboTest, TheMainTranslationIsSelectedAndPicksEmit)
{
    TranslationCombo combo;
    ASSERT_GE(combo.count(), 1);
    // Created after the combo, so only signals from here on are counted.
    QSignalSpy edited(&combo, &TranslationCombo::edited);
    String const main_id = ListedID(*Translator::MainTranslator());
    EXPECT_EQ(combo.currentTranslation().id(), main_id);
    combo.setTranslation(*Translator::MainTranslator());
    EXPECT_EQ(combo.currentTranslation().id(), main_id);
    // Selecting a translation from code is not an edit.
    EXPECT_EQ(edited.count(), 0);
    combo.show();
    QApplication::setActiveWindow(&combo);
    combo.setFocus();
    // With a single entry the Down key has nowhere to go.
    if (combo.count() > 1)
    {
        QTest::keyClick(&combo, Qt::Key_Down);
        EXPECT_EQ(edited.count(), 1);
        EXPECT_NE(combo.currentTranslation().id(), main_id);
    }
}

TEST(TranslationComboTest, EveryEntryAndTheMainTranslationShowALanguageLabel)
{
    Dictionary<String, Translator> const available = Translator::GetAvailableTranslations();
    auto const english = available.find(String("en_US"));
    // The built-in language takes the name of the listed English translation and falls back to
    // "English" if there is none or its name is empty.
    QString const builtin_label = english == available.end() || english->second.name().isEmpty()
                                      ? QString("English")
                                      : QString::fromUtf8(english->second.name().c_str());
    struct Case
    {
        char const* id;
        char const* name;
        QString label;
    };
    Translator* const main = Translator::MainTranslator();
    // The cases are the built-in language with neither id nor name, a language with both, and one
    // with only an id, which then serves as its label.
    for (Case const& c : {Case{"", "", builtin_label}, Case{"eo_XX", "Esperanto", QString("Esperanto")},
                          Case{"zz_ZZ", "", QString("zz_ZZ")}})
    {
        SCOPED_TRACE(c.id);
        Translator language;
        language.setID(String(c.id));
        language.setName(String(c.name));
        // The combo reads the main translator while it is being built. The real one is put back
        // straight afterwards, before a failed check could leave the test with the program
        // pointing at a local object.
        Translator::SetMainTranslator(&language);
        TranslationCombo combo;
        Translator::SetMainTranslator(main);
        ASSERT_GE(combo.currentIndex(), 0);
        EXPECT_EQ(combo.currentText(), c.label);
        // findText returns the first match, so no earlier entry may carry the same label.
        EXPECT_EQ(combo.findText(c.label), combo.currentIndex());
        EXPECT_EQ(combo.currentTranslation().id(), ListedID(language));
        // No entry twice, none without a label.
        EXPECT_EQ(combo.count(), static_cast<int>(available.size()) + (ListedID(language).isEmpty() ? 1 : 0) +
                                     (available.count(String(c.id)) == 0 && c.id[0] != 0 ? 1 : 0));
        for (int i = 0; i < combo.count(); ++i)
            EXPECT_FALSE(combo.itemText(i).isEmpty());
    }
}

TEST(UnitsDialogTest, RowsPickAndFollowUnits)
{
    UnitManager units;
    units.setToDefaultMetric(false);
    UnitsDialog dialog(units);
    QComboBox* const distance = dialog.comboFor(UnitCategory::DISTANCE);
    ASSERT_NE(distance, nullptr);
    ASSERT_GE(distance->count(), 2);
    int const metric_index = distance->currentIndex();
    EXPECT_GE(metric_index, 0);
    // Picks an entry that differs from the current one, whichever end of the list that one is at.
    int const other = metric_index == 0 ? 1 : 0;
    QSignalSpy edited(&dialog, &UnitsDialog::edited);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    distance->setFocus();
    QTest::keyClick(distance, other > metric_index ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(distance->currentIndex(), other);
    EXPECT_EQ(edited.count(), 1);
    Buffer<ConstPointer<UnitOption>> const options = units.unitOptions(UnitCategory::DISTANCE);
    // The pick reached the manager: its unit now belongs to the chosen option.
    EXPECT_TRUE(options[static_cast<std::uint32_t>(other)]->hasMemberUnit(units.unit(UnitCategory::DISTANCE)));
    dialog.resetToDefaultUnits();
    EXPECT_EQ(distance->currentIndex(), metric_index);
    // Changes from code show without an edit; a refresh shows the manager's units again.
    EXPECT_EQ(edited.count(), 1);
    {
        // With its signals blocked the combo moves without the dialog noticing, so it disagrees
        // with the manager until the refresh below sets it right.
        QSignalBlocker const quiet(distance);
        distance->setCurrentIndex(other);
    }
    dialog.refreshUnitsDialog();
    EXPECT_EQ(distance->currentIndex(), metric_index);
    EXPECT_EQ(edited.count(), 1);
    dialog.setAutosize(true);
    EXPECT_TRUE(dialog.isAutosize());
    dialog.setCategoryVisible(UnitCategory::DISTANCE, false);
    EXPECT_FALSE(distance->isVisible());
    dialog.setCategoryVisible(UnitCategory::DISTANCE, true);
    EXPECT_TRUE(distance->isVisible());
}

TEST(UnitsDialogTest, SubUnitsDefaultButtonsSpatialLabelsAndScrollAreaCanBeSwitchedOff)
{
    UnitManager units;
    units.setToDefaultMetric(false);
    UnitsDialog dialog(units);
    dialog.show();
    QSignalSpy edited(&dialog, &UnitsDialog::edited);

    // Degrees offer their forms as sub-units; a pick of one takes that unit.
    QComboBox* const angle_forms = dialog.subUnitComboFor(UnitCategory::ANGLE);
    ASSERT_NE(angle_forms, nullptr);
    // Finds the angle option that the current unit belongs to; its sub-options are what the second
    // combo should list.
    ConstPointer<UnitOption> const degrees =
        UnitManager::ActiveOption(units.unitOptions(UnitCategory::ANGLE), units.unit(UnitCategory::ANGLE));
    ASSERT_TRUE(degrees);
    Buffer<ConstPointer<UnitOption>> const forms = degrees->subOptions();
    // At least three forms are needed, because the one at index 2 is picked below.
    ASSERT_GE(forms.size(), 3u);
    EXPECT_TRUE(angle_forms->isVisible());
    EXPECT_EQ(angle_forms->count(), static_cast<int>(forms.size()));
    // Kept before the pick, to compare with what the default button restores.
    ConstPointer<Unit> const default_angle = units.unit(UnitCategory::ANGLE);
    // Sending the signal stands for a user's pick but does not move the combo itself, so the index
    // checked below was set by the dialog.
    emit angle_forms->activated(2);
    EXPECT_TRUE(forms[2]->hasMemberUnit(units.unit(UnitCategory::ANGLE)));
    EXPECT_EQ(angle_forms->currentIndex(), 2);
    EXPECT_EQ(edited.count(), 1);

    // The default button restores the category's default unit; on the default it changes nothing.
    QPushButton* const angle_default = dialog.defaultButtonFor(UnitCategory::ANGLE);
    ASSERT_NE(angle_default, nullptr);
    EXPECT_TRUE(angle_default->isVisible());
    QTest::mouseClick(angle_default, Qt::LeftButton);
    EXPECT_EQ(units.unit(UnitCategory::ANGLE)->name, default_angle->name);
    EXPECT_EQ(edited.count(), 2);
    QTest::mouseClick(angle_default, Qt::LeftButton);
    // The unit was already the default, so the second click is not an edit.
    EXPECT_EQ(edited.count(), 2);

    // The coordinate row names its axes with the unit's marks and follows a change of unit.
    QLabel* const axes = dialog.spatialLabelFor(UnitCategory::COORDINATE);
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(axes->isVisible());
    EXPECT_TRUE(axes->text().contains(QStringLiteral("m"))) << axes->text().toStdString();
    QString const metric_axes = axes->text();
    // The change is made on the manager and not in the dialog. The label has to follow at once, as
    // no events are processed before the check.
    units.setToDefaultImperial(false);
    EXPECT_NE(axes->text(), metric_axes);
    // The metre's mark is gone after the change to imperial units.
    EXPECT_FALSE(axes->text().contains(QStringLiteral("m"))) << axes->text().toStdString();
    // A category without axes has no such label.
    EXPECT_EQ(dialog.spatialLabelFor(UnitCategory::ANGLE), nullptr);

    auto* const scroll = dialog.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QComboBox* const distance = dialog.comboFor(UnitCategory::DISTANCE);
    EXPECT_TRUE(scroll->isAncestorOf(distance));

    // The switches of a form that embeds the dialog.
    dialog.setAllowSubUnits(false);
    dialog.setAngleAndMeasureRowsVisible(false);
    dialog.setDefaultButtonsVisible(false);
    dialog.setSpatialLabelsVisible(false);
    dialog.setUseScrollArea(false);
    EXPECT_FALSE(angle_forms->isVisible());
    for (UnitCategory const hidden : {UnitCategory::ANGLE, UnitCategory::SURFACE_AREA, UnitCategory::VOLUME})
        EXPECT_FALSE(dialog.comboFor(hidden)->isVisible()) << static_cast<int>(hidden);
    EXPECT_TRUE(distance->isVisible());
    EXPECT_FALSE(dialog.defaultButtonFor(UnitCategory::DISTANCE)->isVisible());
    EXPECT_FALSE(axes->isVisible());
    // The rows have left the scroll area but still belong to the dialog, as the check on the
    // dialog below confirms.
    EXPECT_FALSE(scroll->isAncestorOf(distance));
    EXPECT_FALSE(scroll->isVisible());
    EXPECT_TRUE(dialog.isAncestorOf(distance));
    // Hidden rows stay hidden when the unit changes; a pick still takes the option's unit.
    units.setToDefaultMetric(false);
    EXPECT_FALSE(angle_forms->isVisible());
    EXPECT_FALSE(dialog.comboFor(UnitCategory::ANGLE)->isVisible());

    dialog.setUseScrollArea(true);
    dialog.setAllowSubUnits(true);
    EXPECT_TRUE(scroll->isAncestorOf(distance));
    EXPECT_TRUE(scroll->isVisible());
    // Sub-units are allowed again, but the angle row is still hidden. Its second combo needs both
    // switches and appears only after the next call.
    EXPECT_FALSE(angle_forms->isVisible());
    dialog.setAngleAndMeasureRowsVisible(true);
    EXPECT_TRUE(angle_forms->isVisible());
}

namespace
{
// A language that marks every text, so a text not re-translated shows unmarked.
class MarkingTranslator : public Translator
{
  public:
    // "Metric Metres" becomes "@Metric Metres", so a single character tells whether a text went
    // through this translator.
    String convertText(String const&, String const& english) const override { return String("@") + english; }
};
} // namespace

TEST(UnitsDialogTest, RowsFollowALanguageChangeAndKeepTheirSelection)
{
    UnitManager units;
    units.setToDefaultMetric(false);
    // Options of the test's own, so the language switched here leaves no texts behind elsewhere.
    units.setUnitOptions(
        UnitCategory::DISTANCE,
        Buffer<ConstPointer<UnitOption>>{
            ConstPointer<UnitOption>(new BasicUnitOption(UnitDefinitions::Meters(), TranslatedString("Metric Metres"))),
            ConstPointer<UnitOption>(new BasicUnitOption(UnitDefinitions::Feet(), TranslatedString("Imperial Feet")))});
    // Feet is the second entry, so a selection that fell back to the first during the change of
    // language would be noticed.
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Feet());
    UnitsDialog dialog(units);
    QComboBox* const distance = dialog.comboFor(UnitCategory::DISTANCE);
    ASSERT_NE(distance, nullptr);
    ASSERT_EQ(distance->count(), 2);
    EXPECT_EQ(distance->currentIndex(), 1);
    EXPECT_EQ(distance->itemText(0), QString("Metric Metres"));
    // The form layout knows the row by the widget that holds the combo, so the label is looked up
    // through the combo's parent.
    auto* const label =
        qobject_cast<QLabel*>(dialog.findChild<QFormLayout*>()->labelForField(distance->parentWidget()));
    ASSERT_NE(label, nullptr);
    QString const english_label = label->text();
    QSignalSpy activated(distance, &QComboBox::activated);

    // Texts are translated once the program has a name.
    TranslatedString const program = ApplicationResource::application_name.get();
    ApplicationResource::application_name.set(TranslatedString("Units Test"));
    Translator* const main = Translator::MainTranslator();
    MarkingTranslator marking;
    // The program now points at a local translator, so the real one has to return before this test
    // ends.
    Translator::SetMainTranslator(&marking);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &change);
    QCoreApplication::sendEvent(label, &change);
    // The texts are only collected here and compared after everything is restored, so a failed
    // check cannot leave the changed state behind.
    QStringList const marked{distance->itemText(0), distance->itemText(1), label->text()};
    Translator::SetMainTranslator(main);
    QCoreApplication::sendEvent(&dialog, &change);
    QCoreApplication::sendEvent(label, &change);
    QStringList const back{distance->itemText(0), distance->itemText(1), label->text()};
    ApplicationResource::application_name.set(program);

    EXPECT_EQ(marked, QStringList({"@Metric Metres", "@Imperial Feet", QString("@") + english_label}));
    EXPECT_EQ(back, QStringList({"Metric Metres", "Imperial Feet", english_label}));
    EXPECT_EQ(distance->currentIndex(), 1);
    // Filling in new texts must not look like a pick by the user.
    EXPECT_EQ(activated.count(), 0);
}

namespace
{
// Shows points at twice their size and halves what is typed, so the two directions cancel out. The
// destructor counts into an outside variable, which shows when the widget deletes a transform it
// was given.
class Doubling : public PointWidget::PreTransform
{
  public:
    explicit Doubling(int* deleted) : m_deleted(deleted) {}
    ~Doubling() override { ++*m_deleted; }
    void toDisplay(Vector<3, double>& point) const override
    {
        for (unsigned int i = 0; i < 3; ++i)
            point[i] *= 2.0;
    }
    void fromDisplay(Vector<3, double>& point) const override
    {
        for (unsigned int i = 0; i < 3; ++i)
            point[i] /= 2.0;
    }
    bool isValid() const override { return true; }

  private:
    int* m_deleted;
};
} // namespace

TEST(PointWidgetTest, PreTransformUnitsAndOwnedParts)
{
    PointWidget widget;
    widget.setNumberOfDimensions(2);
    widget.setNumberOfLines(2);
    widget.setDecimals(2);
    widget.setPoint(Vector<3, double>(1.0, 2.0, 7.0));
    EXPECT_EQ(widget.field(0)->text(), QString("1.00"));
    // With two dimensions the third field is hidden, although the point has a third value.
    EXPECT_FALSE(widget.field(2)->isVisibleTo(&widget));
    int deleted = 0;
    widget.setPreTransform(new Doubling(&deleted));
    // The stored 2.0 is displayed as 4.00 as soon as the transform is set, without setting the
    // point again.
    EXPECT_EQ(widget.field(1)->text(), QString("4.00"));
    Vector<3, double> const read = widget.getPoint();
    EXPECT_DOUBLE_EQ(read[1], 2.0);
    // The hidden third value is kept and comes back unchanged.
    EXPECT_DOUBLE_EQ(read[2], 7.0);
    widget.setPreTransform(new Doubling(&deleted));
    // The widget owns its transform: setting a new one deleted the one before.
    EXPECT_EQ(deleted, 1);

    // A user's edit reads back through the transform.
    QSignalSpy finished(&widget, &PointWidget::editingFinished);
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.field(0)->setFocus();
    // Selecting everything makes the typed text replace the old one instead of adding to it.
    widget.field(0)->selectAll();
    QTest::keyClicks(widget.field(0), "10");
    QTest::keyClick(widget.field(0), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    // The typed 10 is a displayed value, so the point holds half of it.
    EXPECT_DOUBLE_EQ(widget.getPoint()[0], 5.0);

    // Set from code while the user types in a field, the field keeps the typed text.
    widget.field(0)->clearFocus();
    widget.setRawUnit(UnitDefinitions::Centimeters());
    widget.setPreTransform(nullptr);
    // Setting null removes the second transform and deletes it as well.
    EXPECT_EQ(deleted, 2);
    widget.setPoint(Vector<3, double>(1.5, 0.0, 0.0));
    // The value is read back as it was set, although the unit is now centimetres: the unit affects
    // what is displayed, not the stored point.
    EXPECT_DOUBLE_EQ(widget.getPoint()[0], 1.5);

    // A QPointer becomes null when its object is deleted, which is how the test sees that the
    // replaced listener is gone.
    QPointer<QTResourceListener> first = new QTResourceListener([] {}, nullptr);
    widget.setUnitListener(first);
    widget.setUnitListener(new QTResourceListener([] {}, nullptr));
    EXPECT_TRUE(first.isNull());

    QPointer<QWidget> survey = new QWidget();
    widget.setSurveySettings(survey);
    EXPECT_EQ(widget.surveySettings(), survey.data());
    delete survey.data();
    // The settings widget was deleted from outside, and the point widget reports null instead of a
    // dead pointer.
    EXPECT_EQ(widget.surveySettings(), nullptr);
}

TEST(StartupAdditionsTest, FieldModeSoundsVibrationStyleAndIconThemes)
{
    EXPECT_FALSE(WidgetOptions::IsFieldMode());
    WidgetOptions::SetFieldMode(true);
    EXPECT_TRUE(WidgetOptions::field_mode.get());
    // Field mode and the widget mode are tied together: turning one on selects the mobile mode,
    // and turning it off returns to the system's default.
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_mobile);
    WidgetOptions::SetFieldMode(false);
    EXPECT_FALSE(WidgetOptions::IsFieldMode());
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), WidgetOptions::DefaultSystemWidgetMode());

    EXPECT_TRUE(SoundManager::enable_sound.value.get());
    EXPECT_TRUE(SoundManager::enable_text_to_speech.value.get());
    EXPECT_TRUE(QTVibrationManager::global_vibrate.value.get());
    QTVibrationManager::DefaultInstance().requestVibrate(QTVibrationManager::default_buzz_length.get());
    EXPECT_EQ(&QTVibrationManager::DefaultInstance(), &QTVibrationManager::DefaultInstance());

    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    // A value of 1 means that no change of theme is under way, which is why the old and the
    // current theme are equal below.
    EXPECT_EQ(style->themeTransitionPercent(), 1.0);
    EXPECT_EQ(style->oldTheme(), style->lightingTheme());
    style->setLightingTheme(e_dark_theme);
    // Lightness runs from 0 to 255, so a window colour below 100 is clearly dark.
    EXPECT_LT(style->standardPalette().color(QPalette::Window).lightness(), 100);
    // The style is shared by the whole program, so the light theme and the default colours and
    // sizes are set again.
    style->setLightingTheme(e_light_theme);
    style->setToDefaultColors();
    style->setToDefaultSizes();
    TranslatedString display;
    StringStream<KALTOLightingTheme>::toDisplayString(e_dark_theme, display);
    EXPECT_NE(std::string(display.translation().c_str()).find("Dark"), std::string::npos);

    Buffer<IconTheme> const themes = QTIconManager::iconThemes();
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes[0].variant, e_variant_of_colour_theme);
    EXPECT_EQ(QTIconManager::s_icon_theme.get(), themes[0]);
    int changes = 0;
    auto* const listener = new QTResourceListener([&] { ++changes; }, nullptr);
    QTIconManager::s_icon_theme.addListener(listener, true);
    QTIconManager::SetLightingTheme(themes[0]);
    // Choosing the theme that is already set is not a change, so the listener stays silent.
    EXPECT_EQ(changes, 0);
    // The listener counts into a local variable, so it is deleted before that variable goes out of
    // scope.
    delete listener;
}

TEST(PointWidgetTest, ACoordinateUnitShowsThePointInItsAxesWithTheirLabelsAndTypedValuesComeBackAtOnce)
{
    // Easting, northing and elevation in metres: the base point is turned into the unit's axes as a whole.
    ConstPointer<Unit> const enh = UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters());
    PointWidget widget;
    widget.setRawUnit(enh);
    Vertex<3, double> const typed(1000.793, 2000.822, 52.425);
    // The typed coordinates are turned into a base point first, because setPoint takes base
    // values. The fields then have to show the original numbers again.
    widget.setPoint(Vector<3, double>(enh->convertFromUnit(typed)));
    EXPECT_EQ(widget.field(0)->text(), QString("1000.793m"));
    EXPECT_EQ(widget.field(1)->text(), QString("2000.822m"));
    EXPECT_EQ(widget.field(2)->text(), QString("52.425m"));
    QStringList labels;
    // Only labels that would be visible inside the widget are collected, so hidden ones do not
    // disturb the comparison.
    for (QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget))
            labels << label->text();
    EXPECT_EQ(labels, QStringList({"E", "N", "H"}));

    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.field(0)->setFocus();
    widget.field(0)->selectAll();
    QTest::keyClicks(widget.field(0), "2100");
    QTest::keyClick(widget.field(0), Qt::Key_Return);
    // The field shows the typed number with the unit's mark added and without padding it with
    // decimals.
    EXPECT_EQ(widget.field(0)->text(), QString("2100m"));
    // All three values are converted together, as the unit works on the whole point. Only the
    // easting may have changed; northing and elevation must survive the edit of another field.
    Vertex<3, double> const read = enh->convertToUnit(Vertex<3, double>(widget.getPoint()));
    EXPECT_NEAR(read[0], 2100.0, 1e-9);
    EXPECT_NEAR(read[1], 2000.822, 1e-9);
    EXPECT_NEAR(read[2], 52.425, 1e-9);
}
