#pragma once

class QBoxLayout;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace KALTO
{
class Button;
class ColorChooserButton;
class ImageView;
class QCustomComboBox;
class QCustomLineEdit;
class QCustomScrollArea;
class QCustomTabWidget;
class Toggle;
class TranslationCombo;
class UpdateButton;

/// The settings dialog's form, built in code: the tab widget with the General, Interface and Graphics
/// pages, and the bar with the Defaults and Accept buttons. Every widget carries its form object name
/// (tests and styles find them by it); form texts come from translation context "SettingsUI", so
/// retranslateUi() applies them again after a language change. The widgets belong to the dialog the
/// form was set up on; the form object only points at them.
class SettingsUI
{
  public:
    /// Builds the widgets on the dialog, applies the form texts and makes page 1 current.
    void setupUi(QWidget* dialog);
    /// Applies the form texts again. The three form pages take their tab text as window title.
    void retranslateUi(QWidget* dialog);

    // Frame
    QVBoxLayout* verticalLayout = nullptr;
    QCustomTabWidget* settings_tab = nullptr;
    QWidget* general_settings = nullptr;
    QWidget* interface_settings = nullptr;
    QWidget* graphics_settings = nullptr;
    QWidget* bottom_widget = nullptr;
    QHBoxLayout* horizontalLayout_17 = nullptr;
    Button* reset_to_defaults_button = nullptr;
    Button* accept_button = nullptr;

    // General
    QCustomScrollArea* general_scroll_area = nullptr;
    QLabel* user_name_label = nullptr;
    QCustomLineEdit* user_name_line_edit = nullptr;
    Toggle* field_mode = nullptr;
    Toggle* use_projections = nullptr;
    Toggle* managed_wifi = nullptr;
    Toggle* default_record_steps = nullptr;
    QLabel* language_label = nullptr;
    QHBoxLayout* language_layout = nullptr;
    TranslationCombo* language_combo = nullptr;
    Button* edit_language_button = nullptr;
    QLabel* label_10 = nullptr;
    UpdateButton* check_for_updates_button = nullptr;
    QLabel* label_15 = nullptr;
    Button* debugging_defaults = nullptr;
    Button* reset_to_factory_defaults_button = nullptr;
    Button* create_background_button = nullptr;
    ImageView* logo_icon = nullptr;

    // Interface
    QGroupBox* groupBox_3 = nullptr;
    QBoxLayout* scale_layout = nullptr;
    QLabel* ui_scale_label = nullptr;
    QCustomComboBox* ui_scale_combo = nullptr;
    QLabel* text_scale_label = nullptr;
    QCustomComboBox* text_scale_combo = nullptr;
    QGroupBox* groupBox = nullptr;
    Toggle* use_animation_toggle = nullptr;
    QSlider* animation_time_slider = nullptr;
    QGroupBox* icon_pack_groupBox = nullptr;
    QHBoxLayout* icon_theme_layout = nullptr;
    QGroupBox* screen_layout_groupBox = nullptr;
    QBoxLayout* screen_layout_layout = nullptr;
    Toggle* bottom_section_toggle = nullptr;
    Toggle* moveable_tabs_toggle = nullptr;
    Toggle* show_multiple_properties_toggle = nullptr;
    Button* right_sided_button = nullptr;
    Button* left_sided_button = nullptr;
    QGroupBox* field_settings = nullptr;
    QBoxLayout* field_settings_layout = nullptr;
    Toggle* touch_fullscreen = nullptr;
    Toggle* sound_toggle = nullptr;
    Toggle* speech_toggle = nullptr;
    QGroupBox* touch_settings = nullptr;
    QBoxLayout* touch_settings_layout = nullptr;
    Toggle* show_exit_toggle = nullptr;
    Toggle* vibration_toggle = nullptr;
    Toggle* virtual_keyboard_toggle = nullptr;

    // Graphics
    QBoxLayout* graphics_upper_layout = nullptr;
    QLabel* label_3 = nullptr;
    QSlider* default_point_size = nullptr;
    QGridLayout* graphics_grid = nullptr;
    QLabel* label_12 = nullptr;
    QDoubleSpinBox* closest_render_distance = nullptr;
    QLabel* label_13 = nullptr;
    QDoubleSpinBox* furthest_render_distance = nullptr;
    QLabel* label_2 = nullptr;
    QCustomComboBox* frame_rate_combo = nullptr;
    QLabel* label_14 = nullptr;
    Toggle* use_anti_aliasing = nullptr;
    QLabel* label_4 = nullptr;
    Toggle* render_fallback = nullptr;
    QLabel* label_5 = nullptr;
    Toggle* enable_graphics_debug = nullptr;
    QLabel* label_9 = nullptr;
    Toggle* graphics_multithreading = nullptr;
    QGroupBox* default_colors_group = nullptr;
    QLabel* label_6 = nullptr;
    ColorChooserButton* max_color_button = nullptr;
    QLabel* label_7 = nullptr;
    ColorChooserButton* mid_color_button = nullptr;
    QLabel* label_8 = nullptr;
    ColorChooserButton* min_color_button = nullptr;
    QLabel* label = nullptr;
    ColorChooserButton* background_color_chooser = nullptr;
    Button* reset_background_button = nullptr;

  private:
    void setupGeneral();
    void setupInterface();
    void setupGraphics();
};
} // namespace KALTO
