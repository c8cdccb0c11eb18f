// The General, Folders, Station and Interface pages of the settings dialog.
#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Startup/FileAndFolderSettingsDialog.h"
#include "KALTO/Startup/LanguageEditor.h"
#include "KALTO/Startup/QCustomTranslator.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Buttons/UpdateButton.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Services/QTVibrationManager.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Services/UpdateCheckManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace KALTO
{
namespace
{
// Takes the string by value, so retranslate() refreshes a private copy and leaves the caller's
// string as it was.
QString Text(TranslatedString text)
{
    text.retranslate();
    return StringStream<QString>::fromString(text.translation());
}
} // namespace

// --- General -----------------------------------------------------------------------------------------

void SettingsDialog::setupMainTab()
{
    // Wires the controls that SettingsUI::setupGeneral built, so setupUi must have run first.
    // Listeners carry an option's change to the widget, while click handlers and bound options
    // carry the user's change back.
    SettingsUI& ui = *m_ui;

    ui.logo_icon->scale_mode = ImageView::e_fill;
    ui.logo_icon->setImageID(String("Images/gears.jpg"), false);
    // The logo shows only while the screen is horizontal; hidden, it gives its width back to the
    // controls beside it.
    auto* const logo_listener = new QTResourceListener(
        [logo = ui.logo_icon]() { logo->setVisible(QTTools::is_horizontal.get()); }, ui.logo_icon);
    QTTools::is_horizontal.addListener(logo_listener);

    // Covers a widget mode that was changed somewhere other than on this switch. The state is
    // asked for again at each notification, not remembered.
    auto* const field_listener = new QTResourceListener(
        [toggle = ui.field_mode]() { toggle->setChecked(WidgetOptions::IsFieldMode()); }, ui.field_mode);
    WidgetOptions::widget_mode.value.addListener(field_listener);

    ui.user_name_line_edit->setup(_t("User Name"), ApplicationResource::username);
    ui.user_name_line_edit->customValidator()->allow_empty = true;

    ui.field_mode->setup(_t("Field Mode"), String(),
                         [](Button* button) { WidgetOptions::SetFieldMode(button->isChecked()); });

    // Without a coordinate converter the option would have nothing to work with, so the switch is
    // hidden instead of bound.
    if (CoordinateConverterFactory::s_converter != nullptr)
        ui.use_projections->setup(_t("Use Lat/Lon"), CoordinateOptions::use_projection);
    else
        ui.use_projections->hide();

    ui.managed_wifi->setup(_t("Managed Wi-Fi"), WindowOptions::managed_wifi);
    ui.default_record_steps->setup(_t("Automatically Record Steps"), StepsRecorder::default_launch_recorder);
    // This platform has no steps recorder to launch at start-up.
    ui.default_record_steps->hide();

    // An index below 0 means that no page is open, so there are no page defaults to restore.
    // Connected before the setCurrentIndex call further down, so a change made there already
    // reaches this handler.
    connect(ui.settings_tab, &QCustomTabWidget::currentTabChangedSignal, this,
            [this](int index) { m_ui->reset_to_defaults_button->setEnabled(index >= 0); });

    connect(ui.language_combo, &TranslationCombo::edited, this,
            [this]()
            {
                Translator const chosen = m_ui->language_combo->currentTranslation();
                QTTools::RunGuarded([&chosen]() { QCustomTranslator::SwitchLanguage(chosen); });
            });

    Translator* const main_translator = Translator::MainTranslator();
    ui.edit_language_button->setEnabled(main_translator != nullptr && !main_translator->id().isEmpty());
    ui.edit_language_button->setup(_t("Edit"), String(),
                                   [this](Button* button)
                                   {
                                       QTTools::RunGuarded(
                                           [this, button]()
                                           {
                                               if (m_language_editor == nullptr)
                                                   m_language_editor = new LanguageEditor(nullptr);
                                               // The editor is built on the first click and then
                                               // reused, so it may still hold an earlier language.
                                               // Loading the main translator at each click brings
                                               // it up to date.
                                               if (Translator* const main = Translator::MainTranslator())
                                                   m_language_editor->setTranslation(*main);
                                               QTTools::ShowDialog(m_language_editor, PopupInfo(button));
                                           });
                                   });
    ui.edit_language_button->setButtonState(Button::e_text_beside_icon_flat);

    // With 0 or 1 translations there is nothing to choose between, so the whole language row goes;
    // from 2 on it stays.
    if (Translator::GetAvailableTranslations().size() < 2)
    {
        ui.language_combo->hide();
        ui.language_label->hide();
        ui.edit_language_button->hide();
    }

    // Mobile starts with no page open (-1), other modes on index 0, the General page. This
    // replaces the index that setupUi chose.
    ui.settings_tab->setCurrentIndex(WidgetOptions::widget_mode.value.get() == e_mobile ? -1 : 0);

    // m_reset_map pairs a page widget with the action that restores its defaults, so the pointer
    // added here must be the one that sits in the tab widget.
    m_reset_map.add(ui.general_settings, [this]() { resetGeneralToDefaults(); });

    ui.create_background_button->setup(_t("Create Background"), String(),
                                       [this](Button*) { QTTools::RunGuarded([this]() { createBackground(); }); });
    ui.create_background_button->setButtonState(Button::e_text_beside_icon_framed);

    ui.check_for_updates_button->setUpdateChecker(UpdateCheckManager::ApplicationUpdateChecker());
    ui.check_for_updates_button->setUpdateCallback(
        [this](std::function<void()> install)
        {
            // A downloaded installer only ever runs through the exit flow, after unsaved work was settled.
            if (m_window_manager != nullptr)
                m_window_manager->requestExitWithFunction(std::move(install),
                                                          PopupInfo(m_ui->check_for_updates_button));
        });
    ui.check_for_updates_button->setButtonState(Button::e_text_beside_icon_framed);
    // As on the About page: the row is for programs that can look for updates.
    if (!ui.check_for_updates_button->hasChecker())
    {
        // label_10 is the caption in the first column of this row; hiding the button alone would
        // leave it behind.
        ui.label_10->hide();
        ui.check_for_updates_button->hide();
    }

    ui.debugging_defaults->setup(
        _t("Debugging Defaults"), String("log"),
        [](Button* button)
        {
            // Three answers with three results: Yes turns both debug options on, No turns both
            // off, and Cancel returns before either is touched. No is therefore not a way to back
            // out.
            QTTools::ShowMessageBox(
                TranslatedString("set_to_debugging_defaults", "Set Software to Debugging Defaults"),
                TranslatedString("set_to_debugging_defaults_message",
                                 "Do you want to set settings to maximize debugging? Note a restart will be "
                                 "required for all settings to take effect."),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                [](QTTools::StandardButton answer, PopupInfo)
                {
                    if (answer == QMessageBox::Cancel)
                        return;
                    bool const on = answer == QMessageBox::Yes;
                    // The steps recorder's start-up switch stays as it is: there is no recorder here.
                    QTTools::RunGuarded(
                        [on]()
                        {
                            ViewportOptions::use_vulkan_debug_layers.value.set(on);
                            DesignSettings::defaultSettings().debug_mode.set(on);
                        });
                },
                PopupInfo(button));
        });
    ui.debugging_defaults->setButtonState(Button::e_text_beside_icon_framed);

    ui.reset_to_factory_defaults_button->setup(
        _t("Factory Reset"), String("undo"),
        [this](Button* button)
        {
            // The answer may arrive after the dialog has been deleted. QPointer becomes null in
            // that case, so the handler captures it in place of this and tests it before touching
            // a member.
            QPointer<SettingsDialog> guard(this);
            QTTools::ShowMessageBox(
                TranslatedString("reset_settings_confirm_title", "Reset Software to Factory Defaults"),
                TranslatedString("reset_settings_confirm_message",
                                 "Are you sure you want to reset all settings to the original factory defaults? This "
                                 "operation cannot be undone. Software will need to restart."),
                QMessageBox::RestoreDefaults | QMessageBox::Cancel,
                [guard](QTTools::StandardButton answer, PopupInfo popup)
                {
                    if (answer != QMessageBox::RestoreDefaults || guard.isNull())
                        return;
                    // With a window manager the reset is handed to the exit flow; without one it
                    // runs directly. The reset lambda captures nothing, so it does not depend on
                    // the dialog still existing.
                    if (guard->m_window_manager != nullptr)
                        guard->m_window_manager->requestExitWithFunction(
                            []() { ApplicationResource::FactoryResetApp(); }, popup);
                    else
                        QTTools::RunGuarded([]() { ApplicationResource::FactoryResetApp(); });
                },
                PopupInfo(button));
        });
    ui.reset_to_factory_defaults_button->setButtonState(Button::e_text_beside_icon_framed);
    ui.reset_to_factory_defaults_button->setBackgroundColor(ColorOptions::error_color.get(), true);

    // Gives the controller two directions for this row, side by side and stacked, so the combo box
    // and the edit button can change places with the orientation.
    InterfaceOrientationController::Default().run(ui.language_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
}

void SettingsDialog::resetGeneralToDefaults()
{
    DesignSettings::defaultSettings().setUserSettingsToDefaults();
    WindowOptions::managed_wifi.value.set(false);
}

// --- Folders and Station -----------------------------------------------------------------------------

void SettingsDialog::setupFolderTab()
{
    m_folders_page = new FileAndFolderSettingsDialog(nullptr);
    // An ignored vertical policy makes Qt disregard the page's height hint, so a tall page does
    // not force the dialog to grow.
    m_folders_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_folders_page->setWindowTitle(Text(_t("Folders")));
    // Index 1 places the page behind the first tab and moves the rest along: General, Interface,
    // Graphics becomes General, Folders, Interface, Graphics. The mouse and units pages also
    // insert at 1, so whichever is set up last stands next to General.
    m_ui->settings_tab->insertTab(1, m_folders_page);
    m_reset_map.add(m_folders_page, []() { FileAndFolderOptions::ResetOptionsToDefaults(); });
}

void SettingsDialog::setupStationTab()
{
    // The page is supplied by a function in WindowContent. An empty function tests false, and the
    // dialog then goes without a station page.
    if (auto const& setup = WindowContent::Get().station.setupStationPage)
        setup(*this);
}

// --- Interface -----------------------------------------------------------------------------------------

void SettingsDialog::setupUITab()
{
    SettingsUI& ui = *m_ui;

    for (IconTheme const& theme : QTIconManager::iconThemes())
    {
        auto* const button = new Button(ui.icon_pack_groupBox);
        // The theme is captured by value, so the click handler keeps its own copy and does not
        // refer back to the list being looped over.
        button->setup(theme.name, theme.icon, [theme](Button*) { QTIconManager::SetLightingTheme(theme); });
        button->setCheckable(true);
        button->setFlat(true);
        ui.icon_theme_layout->addWidget(button);
        // These listeners make the buttons behave as one group: when the theme changes, each
        // button compares its own name with the current one and checks or unchecks itself. The
        // name is the translated text as it stood when the button was made.
        auto* const listener = new QTResourceListener(
            [button, name = theme.name.translation()]()
            { button->setChecked(QTIconManager::s_icon_theme.get().name.translation() == name); },
            button);
        QTIconManager::s_icon_theme.addListener(listener);
    }

    ui.virtual_keyboard_toggle->setup(_t("Keypad"), WidgetOptions::use_keypad_in_touch);
    ui.touch_fullscreen->setup(_t("Fullscreen"), WidgetOptions::field_mode_fullscreen);

    if (m_window_manager != nullptr)
    {
        // Both buttons are set from the stored side and not from the click, so one is checked and
        // the other is not. Clicking the side already in use checks it again instead of leaving
        // both off.
        auto const show_side = [this]()
        {
            bool const right = WindowOptions::is_right_sided.value.get();
            m_ui->right_sided_button->setChecked(right);
            m_ui->left_sided_button->setChecked(!right);
        };
        ui.left_sided_button->setup(TranslatedString(), String("left_sided"),
                                    [show_side](Button*)
                                    {
                                        WindowOptions::is_right_sided.value.set(false);
                                        show_side();
                                    });
        ui.left_sided_button->setCheckable(true);
        ui.right_sided_button->setup(TranslatedString(), String("right_sided"),
                                     [show_side](Button*)
                                     {
                                         WindowOptions::is_right_sided.value.set(true);
                                         show_side();
                                     });
        ui.right_sided_button->setCheckable(true);
        show_side();
        ui.bottom_section_toggle->setup(_t("Bottom Section"), WindowOptions::use_bottom_section);
        ui.show_multiple_properties_toggle->setup(_t("Show Multiple Properties"),
                                                  WindowOptions::allow_multiple_properties);
    }
    else
    {
        ui.bottom_section_toggle->hide();
        ui.screen_layout_groupBox->hide();
        ui.show_multiple_properties_toggle->hide();
    }

    // The switch is taken out of the layouts and hidden but not deleted, because resetUIToDefaults
    // still sets it.
    if (QLayout* const layout = ui.moveable_tabs_toggle->parentWidget()->layout())
        layout->removeWidget(ui.moveable_tabs_toggle);
    // removeWidget looks at a layout's direct items, and this switch sits in a column nested
    // inside the group's row. The nested layouts are therefore searched too; a layout that does
    // not hold the switch is left unchanged.
    for (QLayout* const layout : ui.screen_layout_groupBox->findChildren<QLayout*>())
        layout->removeWidget(ui.moveable_tabs_toggle);
    ui.moveable_tabs_toggle->hide();

    ui.vibration_toggle->setup(_t("Vibration"), QTVibrationManager::global_vibrate);
    ui.show_exit_toggle->setup(_t("Show Exit"), WindowOptions::show_exit_in_touch);
    ui.sound_toggle->setup(_t("Sound"), SoundManager::enable_sound);
    ui.speech_toggle->setup(_t("Speech"), SoundManager::enable_text_to_speech);

    // Off stores 0; on stores the slider position in hundredths, so 150 gives 1.5. The listener
    // below leaves the slider alone at 0, which is why switching off and on again returns to the
    // previous speed.
    ui.use_animation_toggle->setup(TranslatedString(), String(),
                                   [this](Button* button)
                                   {
                                       double const scale =
                                           button->isChecked() ? m_ui->animation_time_slider->value() / 100.0 : 0.0;
                                       WidgetOptions::animation_scale.value.set(scale);
                                   });

    // ids are the values and labels the texts shown for them, paired by position: "0.75" goes with
    // "75%". Both combo boxes use the same lists, so a new step appears in font scale and UI scale
    // alike.
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    for (auto const& [value, label] :
         {std::pair{"0.5", "50%"}, std::pair{"0.75", "75%"}, std::pair{"1", "100% (default)"},
          std::pair{"1.25", "125%"}, std::pair{"1.5", "150%"}, std::pair{"2", "200%"}, std::pair{"2.5", "250%"}})
    {
        ids.add(String(value));
        labels.add(_t(String(label)));
    }
    ui.text_scale_combo->setup(WidgetOptions::font_scale);
    ui.text_scale_combo->setup(_t("Font Scale"), ids, labels);
    ui.ui_scale_combo->setup(WidgetOptions::ui_scale);
    ui.ui_scale_combo->setup(_t("UI Scale"), ids, labels);

    // Derives the switch and the slider from one number: above 0 the switch is on and the slider
    // enabled, at 0 the switch is off and the slider is disabled where it stands.
    auto* const animation_listener = new QTResourceListener(
        [this]()
        {
            double const scale = WidgetOptions::animation_scale.value.get();
            bool const on = scale > 0.0;
            if (on)
            {
                // Showing the stored scale must not write the slider's rounded value back.
                QSignalBlocker const quiet(m_ui->animation_time_slider);
                // A scale of 1.5 belongs to position 150. The slider spans 20 to 800, so a stored
                // 0.1 is shown as 20 while the option itself stays 0.1.
                m_ui->animation_time_slider->setValue(SliderPosition(scale, 100.0, 1e-6));
            }
            m_ui->use_animation_toggle->setChecked(on);
            m_ui->animation_time_slider->setEnabled(on);
        },
        this);
    WidgetOptions::animation_scale.value.addListener(animation_listener);

    // The lowest position, 20, stores 0.2, so the slider cannot turn animation off; that is left
    // to the switch.
    connect(ui.animation_time_slider, &QSlider::valueChanged, this,
            [](int value) { WidgetOptions::animation_scale.value.set(value / 100.0); });

    m_reset_map.add(ui.interface_settings, [this]() { resetUIToDefaults(); });

    InterfaceOrientationController::Default().run(ui.scale_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
}

void SettingsDialog::resetUIToDefaults()
{
    // Resetting this option also updates the animation switch and slider, through the listener
    // added in setupUITab.
    WidgetOptions::animation_scale.setToDefault();
    WidgetOptions::global_allow_docking.setToDefault();
    WidgetOptions::field_mode_fullscreen.setToDefault();
    WidgetOptions::use_keypad_in_touch.setToDefault();
    SoundManager::enable_sound.setToDefault();
    SoundManager::enable_text_to_speech.setToDefault();
    WidgetOptions::font_scale.setToDefault();
    WidgetOptions::ui_scale.setToDefault();
    ApplicationOptions::UserOptions().setToDefaults(WindowOptions::options_label);
    if (m_window_manager != nullptr)
    {
        // GlobalStyle() may return null, so it is tested before sizes and colours are put back.
        if (KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle())
        {
            style->setToDefaultSizes();
            style->setToDefaultColors();
        }
    }
    // setupUITab binds this switch to no option, so its state is copied by hand, after the docking
    // option was reset above.
    m_ui->moveable_tabs_toggle->setChecked(WidgetOptions::global_allow_docking.value.get());
}
} // namespace KALTO
