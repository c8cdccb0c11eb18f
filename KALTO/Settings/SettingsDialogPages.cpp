// The Graphics, Mouse Controls, Units, Imports, Exports and Keystrokes pages of the settings dialog.
#include "Base/Colors/ColorOptions.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "KALTO/ImportExport/ModelFileDialog.h"
#include "KALTO/Settings/ResourceMirror.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Keys/KeystrokeWidget.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Editors/MouseEditorWidget.h"

#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdint>

namespace KALTO
{
namespace
{
QString Text(TranslatedString text)
{
    text.retranslate();
    return StringStream<QString>::fromString(text.translation());
}

// The colour that stands for "no background chosen": alpha is 0, and the reset button writes it
// while the background listener compares against it. Both take it from here, so they cannot drift
// apart.
constexpr RGBColor ResetBackground()
{
    RGBColor color(255, 255, 254);
    color.a = 0;
    return color;
}

/// The click of a restart-bound switch: the restart note, then the option takes the new state.
std::function<void(Button*)> RestartSwitch(ApplicationOption<bool>& option)
{
    // The option is captured by reference and must outlive the button, which holds for the static
    // ViewportOptions members passed in below. The message box callback is empty: the note only
    // informs, and the option is written however the box is closed.
    return [&option](Button* button)
    {
        QTTools::ShowMessageBox(TranslatedString("restart_required", "Restart Required"),
                                TranslatedString("setting_render_fallback_restart_message",
                                                 "Render Settings will come into effect after program is restarted"),
                                QMessageBox::Ok, [](QTTools::StandardButton, PopupInfo) {});
        option.value.set(button->isChecked());
    };
}
} // namespace

// --- Graphics ----------------------------------------------------------------------------------------

void SettingsDialog::setupGraphicsTab()
{
    SettingsUI& ui = *m_ui;
    RGBColor const reset_color = ResetBackground();

    // One half of a two-way link: this listener carries the stored background to the chooser, and
    // the one named picked carries the chooser's colour back to the option. Reset is disabled
    // while the background already equals the reset colour.
    m_background_listener = new QTResourceListener(
        [this, reset_color]()
        {
            RGBColor const background = ViewportOptions::camera_background.value.get();
            m_ui->background_color_chooser->color.set(background);
            m_ui->reset_background_button->setEnabled(!(background == reset_color));
        },
        this);
    ViewportOptions::camera_background.value.addListener(m_background_listener, true);

    // The chooser takes the stored colour before picked is attached, so this first copy does not
    // count as a choice by the user.
    ui.background_color_chooser->color.set(ViewportOptions::camera_background.value.get());
    auto* const picked =
        new BasicResourceListener([chooser = ui.background_color_chooser]()
                                  { ViewportOptions::camera_background.value.set(chooser->color.get()); });
    ui.background_color_chooser->color.addListener(picked, true);

    ui.reset_background_button->setup(_t("Reset Background"), String("undo"),
                                      [reset_color](Button*)
                                      { ViewportOptions::camera_background.value.set(reset_color); });
    ui.reset_background_button->setButtonState(Button::e_icon_only);

    // The moved-to position: the slider's value follows only after this signal.
    connect(ui.default_point_size, &QSlider::sliderMoved, this,
            [](int position) { ViewportOptions::pixel_thickness.value.set(float(position / 10.0)); });
    // Positions are tenths: a thickness of 2.5 belongs to position 25, and the slider's 1 to 100
    // covers 0.1 to 10.0. Qt emits sliderMoved only for a drag, so setting the value here does not
    // write the option back.
    ui.default_point_size->setValue(SliderPosition(double(ViewportOptions::pixel_thickness.value.get()), 10.0, 1e-3));

    // Each entry names its own value; the form's older entry texts are not used.
    Buffer<String> rates;
    Buffer<TranslatedString> rate_names;
    for (char const* const rate : {"10", "20", "30", "60", "120", "240"})
    {
        rates.add(String(rate));
        rate_names.add(TranslatedString(String(), String(rate)));
    }
    ui.frame_rate_combo->setup(_t("FPS"), rates, rate_names);
    ui.frame_rate_combo->setTitle(_t("FPS"));
    ui.frame_rate_combo->refreshWidget();
    // Rates outside the list may be typed, which is why the handler below parses the text instead
    // of looking up an entry.
    ui.frame_rate_combo->setAllowCustom(true);
    connect(ui.frame_rate_combo, &QCustomComboBox::edited, this,
            [this]()
            {
                // Nonsense rates (text, NaN, infinite, 0 or below) leave the update loop's rate alone.
                if (std::optional<double> const rate = ReadFrameRate(m_ui->frame_rate_combo->getValue()))
                    ViewportOptions::default_render_engine_fps.value.set(*rate);
            });
    // Shows the stored rate with the list's own spelling where it can. The number is first turned
    // into text, then compared by value with the entries: 60.0 matches "60" and takes that text,
    // while a custom 75 matches nothing and keeps the converted text.
    double const current = ViewportOptions::default_render_engine_fps.value.get();
    String current_rate;
    StringStream<double>::toString(current, current_rate);
    for (String const& listed : rates)
    {
        double value = 0.0;
        StringStream<double>::fromString(listed, value);
        // Exact comparison works here because the listed rates are whole numbers, which a double
        // holds without rounding.
        if (value == current)
            current_rate = listed;
    }
    ui.frame_rate_combo->setValue(current_rate);

    // Any sample count above 1 shows as on, but a click writes just 4 or 1. A stored 8 therefore
    // shows as on and stays 8 until the switch is used; off and on again leaves 4.
    ui.use_anti_aliasing->setChecked(ViewportOptions::default_multisample.value.get() > 1);
    ui.use_anti_aliasing->setup(TranslatedString(), String(),
                                [](Button* button)
                                { ViewportOptions::default_multisample.value.set(button->isChecked() ? 4u : 1u); });

    struct RestartBound
    {
        Toggle* toggle;
        ApplicationOption<bool>* option;
    };
    for (RestartBound const& bound :
         {RestartBound{ui.render_fallback, &ViewportOptions::use_vulkan_fallback},
          RestartBound{ui.enable_graphics_debug, &ViewportOptions::use_vulkan_debug_layers},
          RestartBound{ui.graphics_multithreading, &ViewportOptions::default_multithreaded_render}})
    {
        // The stored state is shown before the click handler is attached, so filling in the page
        // does not bring up the restart note.
        bound.toggle->setCheckable(true);
        bound.toggle->setChecked(bound.option->value.get());
        bound.toggle->setup(TranslatedString(), String(), RestartSwitch(*bound.option));
    }

    // The buttons receive the current colours before the mirrors below are created, so both ends
    // of a mirror start out equal.
    ui.max_color_button->color.set(ColorOptions::max_color.get());
    ui.mid_color_button->color.set(ColorOptions::mid_color.get());
    ui.min_color_button->color.set(ColorOptions::min_color.get());
    for (ColorChooserButton* const button :
         {ui.background_color_chooser, ui.max_color_button, ui.mid_color_button, ui.min_color_button})
        button->setButtonState(Button::e_text_beside_icon_flat);
    // Owned by the resources they follow: the button's colour going away ends each mirror.
    new ResourceMirror<RGBColor>(&ui.max_color_button->color, &ColorOptions::max_color);
    new ResourceMirror<RGBColor>(&ui.mid_color_button->color, &ColorOptions::mid_color);
    new ResourceMirror<RGBColor>(&ui.min_color_button->color, &ColorOptions::min_color);

    // Design settings go back first and viewport options second, so where the two overlap the
    // viewport defaults have the last word.
    m_reset_map.add(ui.graphics_settings,
                    []()
                    {
                        DesignSettings::defaultSettings().setGraphicsSettingsToDefaults();
                        ViewportOptions::ResetOptionsToDefaults();
                    });
}

void SettingsDialog::setupMouseSettingsTab()
{
    m_mouse_page = new MouseEditorWidget(nullptr);
    // The editor works on a controller made for this page, held by the DynamicPointer passed in.
    m_mouse_page->setMouseController(DynamicPointer<MouseController>(new MouseController()));
    m_ui->settings_tab->insertTab(1, m_mouse_page, _t("Mouse Controls"));
}

// --- Units and keystrokes ----------------------------------------------------------------------------

void SettingsDialog::setupUnitsTab()
{
    m_units_page = new UnitsDialog(UnitManager::DefaultManager(), nullptr);
    m_units_page->setWindowTitle(Text(_t("Units")));
    m_ui->settings_tab->insertTab(1, m_units_page);
    // Captures the page pointer and not this, so the action needs the page alone to be alive.
    m_reset_map.add(m_units_page, [page = m_units_page]() { page->resetToDefaultUnits(); });
}

void SettingsDialog::setupKeystrokeTab()
{
    m_keystrokes_page = new KeystrokeWidget(KeyController::DefaultKeyController(), nullptr);
    m_keystrokes_page->setWindowTitle(Text(_t("Keystrokes")));
    m_ui->settings_tab->addTab(m_keystrokes_page);
    m_reset_map.add(m_keystrokes_page, [page = m_keystrokes_page]() { page->resetToDefaults(); });
}

// --- Imports and exports -----------------------------------------------------------------------------

void SettingsDialog::setupImportTab()
{
    // Creates an empty ribbon. Its format buttons come from updateImportSettingsRibbon, which must
    // run before the page has something to show.
    m_import_group = new RibbonSubGroup();
    m_import_group->setIgnoredSize(true);
    m_import_group->setWindowTitle(Text(_t("Imports")));
    m_ui->settings_tab->addTab(m_import_group);
    InterfaceOrientationController::Default().run(m_import_group, e_horizontal_ribbon, e_vertical_ribbon);
    m_reset_map.add(m_import_group, []() { ModelFileDialog::ResetAllImportOptionsToDefaults(); });
}

void SettingsDialog::setupExportTab()
{
    m_export_group = new RibbonSubGroup();
    m_export_group->setIgnoredSize(true);
    // The page is a plain widget around the ribbon, because the visible-only switch has to sit
    // below it. Tab and reset entry use this outer page, while updateExportSettingsRibbon fills
    // the inner group.
    m_exports_page = new QWidget();
    m_exports_page->setObjectName(QStringLiteral("exports_page"));
    auto* const layout = new QVBoxLayout(m_exports_page);
    layout->addWidget(m_export_group, 1);
    auto* const visible_only = new Toggle(m_exports_page);
    visible_only->setObjectName(QStringLiteral("export_visible_toggle"));
    // Bound, so the page's reset shows on the switch too.
    visible_only->setup(_t("Select Visible To Export"), FactoryOptions::DefaultExportOnlyVisible);
    layout->addWidget(visible_only);
    // The margin is read from the style once, at set-up, and applied to the ribbon's four sides.
    int const margin = style()->pixelMetric(QStyle::PixelMetric(78), nullptr, this);
    m_export_group->setContentsMargins(margin, margin, margin, margin);
    InterfaceOrientationController::Default().run(m_export_group, e_horizontal_ribbon, e_vertical_ribbon);
    m_exports_page->setWindowTitle(Text(_t("Exports")));
    m_ui->settings_tab->addTab(m_exports_page);
    m_reset_map.add(m_exports_page,
                    []()
                    {
                        FactoryOptions::DefaultExportOnlyVisible.value.set(true);
                        ModelFileDialog::ResetAllExportOptionsToDefaults();
                    });
}

void SettingsDialog::updateImportSettingsRibbon()
{
    updateFormatButtons(m_import_group, true);
}

void SettingsDialog::updateExportSettingsRibbon()
{
    updateFormatButtons(m_export_group, false);
}

void SettingsDialog::updateFormatButtons(RibbonSubGroup* group, bool import)
{
    // Shared by imports and exports; a null group has nothing to fill.
    if (group == nullptr)
        return;
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, import);
    // Cleared before refilling, so calling the update again does not list a format twice.
    group->clear();
    for (FileFormat const& format : formats)
    {
        // The factory's list is checked once more for the direction asked for: a format that can
        // be read but not written gets a button under Imports and none under Exports.
        if (!(import ? format.read_supported : format.write_supported))
            continue;
        auto* const button = new Button();
        // The format is copied into the handler because the formats buffer ends with this method,
        // while the button can be clicked much later.
        button->setup(format.name, format.icon,
                      [this, format, import](Button* origin)
                      {
                          // The hook is looked up at the click, not when the button is made, and
                          // an empty one makes the click do nothing. The inner lambda borrows its
                          // variables by reference, so it has to run before this handler returns.
                          if (auto const& show = WindowContent::Get().model_file_options.showModelFileOptions)
                              QTTools::RunGuarded([&]() { show(*this, import, format, origin); });
                      });
        button->setToolTip(format.description);
        group->addButton(button, std::uint32_t(-1), false);
        button->show();
    }
    // One layout pass after the loop serves all the buttons added in it.
    group->updateRibbonLayout();
}
} // namespace KALTO
