/*
 * Builds the station page of the settings window and ties its controls to the station options. A
 * static registrar stores a callback in the window content, and that callback creates the page
 * when it is given a settings dialog. The constructor then binds the controls, either by handing
 * the option to setup() or by pairing an edit signal that writes the option with a listener that
 * updates the control. Language changes arrive in event() and lead to refreshLabels(), which
 * rebuilds the titles containing the user's word for a station.
 */
#include "KALTO/Editors/StationSettingsDialog.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ScenePanels/Editors/DesignPointWidget.h"
#include "ui_StationSettingsUI.h"

#include <QEvent>
#include <limits>

namespace KALTO
{
namespace
{
// event() compares against this number. The assertion stops the build if Qt's value ever differs,
// because the labels would otherwise silently stop following the language.
constexpr int LanguageChangeEvent = 89;
static_assert(QEvent::LanguageChange == LanguageChangeEvent, "the language change event keeps its number");

// The settings window's "Station" tab; its defaults are reset with the station options.
struct StationSettingsPageRegistrar
{
    // Runs while static objects are being built, normally before a QApplication exists. It may
    // therefore only store the callback; creating a widget here would fail.
    StationSettingsPageRegistrar()
    {
        WindowContent::Fill(WindowContent::Get().station.setupStationPage,
                            std::function<void(SettingsDialog&)>(
                                [](SettingsDialog& dialog)
                                {
                                    auto* const page = new StationSettingsDialog(nullptr);
                                    // Ignored in the vertical direction, so the page's own size
                                    // hint does not dictate a height to the dialog.
                                    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
                                    dialog.addSettingsMenu(page, &StationOptions::ResetOptionsToDefaults,
                                                           std::numeric_limits<unsigned>::max());
                                }));
    }
};
// Exists only for the effect of its constructor. Nothing refers to it, yet removing it would drop
// the page from the settings window.
StationSettingsPageRegistrar const station_settings_page_registrar;

/// Stores the point in the option when any coordinate differs (a NaN always does).
void StorePoint(ApplicationOption<Vertex<3, double>>& option, Vector<3, double> const& point)
{
    // Compared first, so that finishing an edit without a change does not write the option again.
    Vector<3, double> const current = option.value.get();
    if (!(current == point))
        option.value.set(Vertex<3, double>(point), false);
}

QString Text(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}
} // namespace

StationSettingsDialog::StationSettingsDialog(QWidget* parent) : QWidget(parent), ui(new Ui_StationSettingsUI)
{
    // Must come first: it creates the controls that all the following lines reach through ui.
    ui->setupUi(this);
    resize(352, 402);

    ui->show_station_title->setup(_t("Show Title"), StationOptions::station_show_title);
    ui->show_station_ranges_labels->setup(_t("Range Labels"), StationOptions::station_show_distance_text);
    ui->show_station_axes_labels->setup(_t("Axes Labels"), StationOptions::station_show_axes_text);
    ui->show_station_ranges->setup(_t("Range Lines"), StationOptions::station_show_distance_lines);
    ui->show_station_axes->setup(_t("Show Axes"), StationOptions::station_show_axes);

    // Readings need a GNSS source; without one the toggle is hidden and the option kept as it is.
    if (DesignPointWidget::GNSSWidgetCallback() != nullptr)
        ui->allow_gps_readings->setup(_t("Allow Readings"), CoordinateOptions::allow_gnss_readings);
    else
        ui->allow_gps_readings->hide();

    ui->show_line_of_sight->setup(_t("Show Line Of Sight"), StationOptions::station_line_of_sight);
    ui->use_custom_prism->setup(_t("Custom Prism"), StationOptions::enable_custom_prism_offset);

    ui->station_max_radius->setup<double>(StationOptions::station_max_radius.name(),
                                          StationOptions::station_max_radius.value);
    ui->station_max_radius->setUnitType(UnitCategory::DISTANCE, 255);
    ui->station_max_radius->customValidator()->minimum = 1.0;
    ui->station_max_radius->customValidator()->maximum = 999.0;

    ui->station_font->setFontID("Station");

    // This is the way from the option to the control. The way back is the editingFinished
    // connection further down, which goes through StorePoint().
    StationOptions::station_offset.value.addListener(new QTResourceListener(
        [this]() { ui->station_location->setPoint(StationOptions::station_offset.value.get()); }, this));

    ui->station_location->setUnitToApplicationSpatialUnit();
    ui->station_location->setNumberOfLines(3);
    ui->station_location->setUseLabelAbreviation(true);

    refreshLabels();

    // The default point is 1000 on each axis in the current coordinate unit, so it is worked out
    // again when that unit changes. Without a unit the plain 1000s are used.
    UnitManager::DefaultManager()
        .unitResource(UnitCategory::COORDINATE)
        .addListener(new QTResourceListener(
            [this]()
            {
                ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
                Vertex<3, double> point(Vector<3, double>(1000.0, 1000.0, 1000.0));
                if (unit.get() != nullptr)
                    point = unit->convertFromUnit(point);
                ui->station_location->setDefaultPoint(point);
            },
            this));

    connect(ui->station_location, &PointWidget::editingFinished, this,
            [this]() { StorePoint(StationOptions::station_offset, ui->station_location->getPoint()); });

    // The order of the entries matters, because the option is a boolean: index 1, "Circular", is
    // stored as true and every other index as false. The listener below maps the same way back.
    Buffer<TranslatedString> decorations;
    decorations.add(_t("Square"));
    decorations.add(_t("Circular"));
    ui->decoration_type->setup(_t("Decoration"), decorations);
    connect(ui->decoration_type, &QCustomComboBox::edited, this,
            [this]() { StationOptions::station_circular.value.set(ui->decoration_type->currentIndex() == 1); });
    // Followed like every other control of the page, so that a reset shows at once.
    StationOptions::station_circular.value.addListener(new QTResourceListener(
        [this]() { ui->decoration_type->setCurrentIndex(StationOptions::station_circular.value.get() ? 1 : 0); },
        this));

    ui->custom_prism_location->setUnit(UnitDefinitions::Centimeters());
    connect(ui->custom_prism_location, &PointWidget::editingFinished, this,
            [this]() { StorePoint(StationOptions::custom_prism_offset, ui->custom_prism_location->getPoint()); });
    ui->custom_prism_location->setPoint(StationOptions::custom_prism_offset.value.get());
    // Three decimals of a centimetre make the smallest step shown 0.01 mm.
    ui->custom_prism_location->setDecimals(3);

    // The box follows the option and not the toggle's click, so a change made elsewhere, such as a
    // reset, shows or hides it too.
    StationOptions::enable_custom_prism_offset.value.addListener(new QTResourceListener(
        [this]()
        {
            ResizeVisibleAnimation::run(ui->custom_prism_box, StationOptions::enable_custom_prism_offset.value.get(),
                                        true, -1, 0);
        },
        this));

    InterfaceOrientationController& orientation = InterfaceOrientationController::Default();
    orientation.run(ui->station_location, 2, 3);
    orientation.run(ui->custom_prism_location, 2, 3);
    // In Qt's numbering 0 is LeftToRight and 2 is TopToBottom: the options stand side by side in
    // one orientation and are stacked in the other.
    for (QBoxLayout* row : {static_cast<QBoxLayout*>(ui->axis_options_layout), static_cast<QBoxLayout*>(ui->text_options_layout),
                            static_cast<QBoxLayout*>(ui->optional_features_layout)})
        orientation.run(row, QBoxLayout::Direction(0), QBoxLayout::Direction(2));
}

StationSettingsDialog::~StationSettingsDialog()
{
    // The form object is not a QObject, so Qt's parent ownership frees the controls but not this.
    delete ui;
}

bool StationSettingsDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Type(LanguageChangeEvent))
        refreshLabels();
    return QWidget::event(event);
}

void StationSettingsDialog::refreshLabels()
{
    // Must precede the titles set below, since it puts the form's own texts back over them.
    ui->retranslateUi(this);
    // The form's texts are re-applied above; the toggles keep the titles their bindings gave them.
    for (Button* button : findChildren<Button*>())
        if (!button->title().englishTranslation().isEmpty())
            button->setTitle(button->title());
    // The station's word is an option holding a translated text. A copy is brought to the current
    // language and written back only if that changed it.
    TranslatedString label = StationOptions::station_label.value.get();
    label.retranslate();
    if (!(label == StationOptions::station_label.value.get()))
        StationOptions::station_label.value.set(label, false);
    setWindowTitle(Text(label));
    // The placeholder is replaced after translation, so each language can put the word where its
    // grammar needs it. With the label "Station", "[station_label] Text" becomes "Station Text".
    auto const titled = [&label](char const* id, char const* english)
    {
        TranslatedString text = _td(id, english);
        text.replace("[station_label]", label);
        return Text(text);
    };
    ui->default_station_location_group->setTitle(
        titled("default_station_location", "Default [station_label] Location"));
    ui->station_text_group->setTitle(titled("station_text_options_label", "[station_label] Text"));
    ui->station_linework_group->setTitle(titled("station_linework_options_label", "[station_label] Linework"));
}
} // namespace KALTO
