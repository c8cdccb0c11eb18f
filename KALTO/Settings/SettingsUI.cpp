/*
 * Builds the widget tree of the settings dialog: a tab widget with three pages above a bottom bar
 * with the reset and accept buttons. setupUi creates the page widgets, lets one builder fill each
 * of them, adds them as tabs and finally calls retranslateUi, which writes the texts and so needs
 * the widgets to exist. The pointers are kept in members, through which SettingsDialog later binds
 * controls to options. Apart from ranges and a few starting values, no setting is read or stored
 * here.
 */
#include "KALTO/Settings/SettingsUI.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Buttons/UpdateButton.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Views/ImageView.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Looks the text up in the "SettingsUI" translation context; Qt returns the source text itself
// when there is no translation. Changing a literal passed in here therefore also changes the key
// its translation is found by.
QString FormText(char const* text)
{
    return QCoreApplication::translate("SettingsUI", text);
}

// The object name is the handle by which style sheets and findChild can reach a widget, so it
// matches the member name in the calls below. A null parent is allowed for pages that are given to
// a container later.
template <class W> W* Make(QWidget* parent, char const* name)
{
    auto* const widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The layout starts without a parent. It must be passed to addLayout or setLayout, which gives it
// an owner; until then it manages no widget geometry.
template <class L> L* MakeLayout(char const* name)
{
    auto* const layout = new L();
    layout->setObjectName(QLatin1String(name));
    return layout;
}

// setLayout makes the group box the parent of the widgets in the layout, nested layouts included,
// although they were created as children of the page contents. Fill the layout first and hand it
// over once, since a layout can belong to one widget only.
QGroupBox* MakeGroup(QWidget* parent, char const* name, QLayout* layout)
{
    auto* const group = Make<QGroupBox>(parent, name);
    group->setLayout(layout);
    return group;
}

/// A page holding its controls in a scroll area, so long pages stay usable on small screens.
QWidget* ScrolledPage(QWidget* page, QCustomScrollArea*& area, char const* area_name, QVBoxLayout*& contents)
{
    // Hands back three things: the scroll area and the contents layout through the reference
    // parameters, and the inner widget as the result. Callers use the inner widget as parent for
    // their controls and add their groups to the layout.
    auto* const outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    area = Make<QCustomScrollArea>(page, area_name);
    // Lets the contents grow with the scroll area instead of staying at their size hint.
    area->setWidgetResizable(true);
    auto* const inner = new QWidget();
    // Derived from the area's name: "interface_scroll_area" gives
    // "interface_scroll_area_contents".
    inner->setObjectName(QLatin1String(area_name) + QStringLiteral("_contents"));
    contents = new QVBoxLayout(inner);
    // The inner widget already has its layout at this point, as Qt requires before setWidget. The
    // scroll area takes ownership of the widget here.
    area->setWidget(inner);
    outer->addWidget(area, 1);
    return inner;
}

void SetTabText(QCustomTabWidget* tabs, QWidget* page, QString const& text)
{
    // The title is set in either case, the tab caption only when the page is already in the tab
    // widget; indexOf gives -1 for a page that is not.
    page->setWindowTitle(text);
    int const index = tabs->indexOf(page);
    if (index >= 0)
    {
        // The text was translated by FormText before it got here, so it is just converted and
        // wrapped as it stands.
        String plain;
        StringStream<QString>::toString(text, plain);
        tabs->setTabText(index, TranslatedString(String(), plain));
    }
}
} // namespace

void SettingsUI::setupUi(QWidget* dialog)
{
    // A name given by the caller is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SettingsUI"));
    dialog->resize(415, 326);
    // Creating the layout with the dialog as parent installs it there. Margins and spacing are 0,
    // so the tabs and the bottom bar reach the edges and touch each other.
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    settings_tab = Make<QCustomTabWidget>(dialog, "settings_tab");
    settings_tab->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    settings_tab->setTabPosition(QTabWidget::West, false);
    // The pages start without a parent and are filled by the three builders before addTab hands
    // them to the tab widget. The builders read these members, so they cannot run earlier.
    general_settings = Make<QWidget>(nullptr, "general_settings");
    interface_settings = Make<QWidget>(nullptr, "interface_settings");
    graphics_settings = Make<QWidget>(nullptr, "graphics_settings");
    setupGeneral();
    setupInterface();
    setupGraphics();
    // Captions stay empty here because retranslateUi sets them. The order fixes the indices:
    // General 0, Interface 1, Graphics 2, until the dialog inserts further pages.
    settings_tab->addTab(general_settings, TranslatedString());
    settings_tab->addTab(interface_settings, TranslatedString());
    settings_tab->addTab(graphics_settings, TranslatedString());
    verticalLayout->addWidget(settings_tab, 1);

    // The bar is a sibling of the tab widget and not part of a page, so its buttons stay in place
    // when the page changes or scrolls.
    bottom_widget = Make<QWidget>(dialog, "bottom_widget");
    horizontalLayout_17 = new QHBoxLayout(bottom_widget);
    horizontalLayout_17->setObjectName(QStringLiteral("horizontalLayout_17"));
    reset_to_defaults_button = Make<Button>(bottom_widget, "reset_to_defaults_button");
    accept_button = Make<Button>(bottom_widget, "accept_button");
    accept_button->setDefault(true);
    horizontalLayout_17->addWidget(reset_to_defaults_button);
    horizontalLayout_17->addWidget(accept_button);
    // The background role is painted only because auto-fill is switched on; without it the bar
    // would show what lies behind.
    bottom_widget->setAutoFillBackground(true);
    bottom_widget->setBackgroundRole(QPalette::AlternateBase);
    verticalLayout->addWidget(bottom_widget);

    // Runs after the builders and the bottom bar, since it uses their widgets without null checks,
    // and after addTab, since tab captions need a valid index.
    retranslateUi(dialog);
    // A starting page for the bare form; SettingsDialog::setupMainTab sets the index again.
    settings_tab->setCurrentIndex(1);
}

void SettingsUI::setupGeneral()
{
    // The page is split side by side, with the scrolling controls on the left and the logo on the
    // right, at equal stretch.
    auto* const page_layout = new QHBoxLayout(general_settings);
    page_layout->setContentsMargins(0, 0, 0, 0);
    general_scroll_area = Make<QCustomScrollArea>(general_settings, "general_scroll_area");
    general_scroll_area->setWidgetResizable(true);
    auto* const contents = Make<QWidget>(nullptr, "general_contents");
    auto* const grid = new QGridLayout(contents);
    grid->setObjectName(QStringLiteral("general_layout"));
    general_scroll_area->setWidget(contents);
    page_layout->addWidget(general_scroll_area, 1);
    // The logo's parent is the page and not the scrolled contents, so it stays put while the
    // controls scroll. When it is hidden, the scroll area takes the full width.
    logo_icon = Make<ImageView>(general_settings, "logo_icon");
    logo_icon->setMinimumWidth(120);
    page_layout->addWidget(logo_icon, 1);

    // The counter moves on with the last widget of a row, so a caption uses row and its field
    // row++. Traced through: user name 0, four switches 1 to 4, language 5, updates 6, label_15 7,
    // three buttons 8 to 10, leaving 11 for the stretch.
    int row = 0;
    user_name_label = Make<QLabel>(contents, "user_name_label");
    user_name_line_edit = Make<QCustomLineEdit>(contents, "user_name_line_edit");
    grid->addWidget(user_name_label, row, 0);
    grid->addWidget(user_name_line_edit, row++, 1);
    field_mode = Make<Toggle>(contents, "field_mode");
    use_projections = Make<Toggle>(contents, "use_projections");
    managed_wifi = Make<Toggle>(contents, "managed_wifi");
    default_record_steps = Make<Toggle>(contents, "default_record_steps");
    for (Toggle* const toggle : {field_mode, use_projections, managed_wifi, default_record_steps})
        grid->addWidget(toggle, row++, 0, 1, 2);
    language_label = Make<QLabel>(contents, "language_label");
    // Kept in a member because setupMainTab passes it to the orientation controller, which needs
    // the layout itself. Within the row the combo box takes the spare width.
    language_layout = MakeLayout<QHBoxLayout>("language_layout");
    language_combo = Make<TranslationCombo>(contents, "language_combo");
    edit_language_button = Make<Button>(contents, "edit_language_button");
    language_layout->addWidget(language_combo, 1);
    language_layout->addWidget(edit_language_button);
    grid->addWidget(language_label, row, 0);
    grid->addLayout(language_layout, row++, 1);
    label_10 = Make<QLabel>(contents, "label_10");
    check_for_updates_button = Make<UpdateButton>(contents, "check_for_updates_button");
    grid->addWidget(label_10, row, 0);
    grid->addWidget(check_for_updates_button, row++, 1);
    label_15 = Make<QLabel>(contents, "label_15");
    grid->addWidget(label_15, row++, 0, 1, 2);
    debugging_defaults = Make<Button>(contents, "debugging_defaults");
    reset_to_factory_defaults_button = Make<Button>(contents, "reset_to_factory_defaults_button");
    create_background_button = Make<Button>(contents, "create_background_button");
    for (Button* const button : {debugging_defaults, reset_to_factory_defaults_button, create_background_button})
        grid->addWidget(button, row++, 0, 1, 2);
    // row now names the empty row behind the last button. Giving it the stretch sends spare height
    // there and keeps the controls together at the top.
    grid->setRowStretch(row, 1);
}

void SettingsUI::setupInterface()
{
    QCustomScrollArea* area = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* const contents = ScrolledPage(interface_settings, area, "interface_scroll_area", layout);

    // Filled before MakeGroup takes it over. As with the language row, the member lets the dialog
    // change its direction later.
    scale_layout = MakeLayout<QHBoxLayout>("scale_layout");
    ui_scale_label = Make<QLabel>(contents, "ui_scale_label");
    ui_scale_combo = Make<QCustomComboBox>(contents, "ui_scale_combo");
    text_scale_label = Make<QLabel>(contents, "text_scale_label");
    text_scale_combo = Make<QCustomComboBox>(contents, "text_scale_combo");
    scale_layout->addWidget(ui_scale_label);
    scale_layout->addWidget(ui_scale_combo, 1);
    scale_layout->addWidget(text_scale_label);
    scale_layout->addWidget(text_scale_combo, 1);
    groupBox_3 = MakeGroup(contents, "groupBox_3", scale_layout);
    layout->addWidget(groupBox_3);

    auto* const animation_layout = MakeLayout<QHBoxLayout>("animation_layout");
    use_animation_toggle = Make<Toggle>(contents, "use_animation_toggle");
    animation_time_slider = Make<QSlider>(contents, "animation_time_slider");
    animation_time_slider->setOrientation(Qt::Horizontal);
    // Hundredths of the animation scale, so 20 to 800 means 0.2 to 8.0. The range leaves out 0
    // because that value stands for animation switched off; the dialog code divides and multiplies
    // by 100 to match.
    animation_time_slider->setRange(20, 800);
    animation_layout->addWidget(use_animation_toggle);
    animation_layout->addWidget(animation_time_slider, 1);
    groupBox = MakeGroup(contents, "groupBox", animation_layout);
    layout->addWidget(groupBox);

    // The group starts out empty. setupUITab adds one button for each icon theme to this layout.
    icon_theme_layout = MakeLayout<QHBoxLayout>("icon_theme_layout");
    icon_pack_groupBox = MakeGroup(contents, "icon_pack_groupBox", icon_theme_layout);
    layout->addWidget(icon_pack_groupBox);

    // A row with the switches in a column on the left and the two side buttons on the right. The
    // nesting matters to setupUITab, which has to search the inner layouts to take
    // moveable_tabs_toggle out.
    screen_layout_layout = MakeLayout<QHBoxLayout>("screen_layout_layout");
    auto* const toggles = MakeLayout<QVBoxLayout>("screen_layout_toggles");
    bottom_section_toggle = Make<Toggle>(contents, "bottom_section_toggle");
    moveable_tabs_toggle = Make<Toggle>(contents, "moveable_tabs_toggle");
    show_multiple_properties_toggle = Make<Toggle>(contents, "show_multiple_properties_toggle");
    for (Toggle* const toggle : {bottom_section_toggle, moveable_tabs_toggle, show_multiple_properties_toggle})
        toggles->addWidget(toggle);
    auto* const sides = MakeLayout<QHBoxLayout>("screen_side_layout");
    right_sided_button = Make<Button>(contents, "right_sided_button");
    left_sided_button = Make<Button>(contents, "left_sided_button");
    // Placement follows the order of these calls and not the order of creation, so the left button
    // stands on the left.
    sides->addWidget(left_sided_button);
    sides->addWidget(right_sided_button);
    screen_layout_layout->addLayout(toggles, 1);
    screen_layout_layout->addLayout(sides);
    screen_layout_groupBox = MakeGroup(contents, "screen_layout_groupBox", screen_layout_layout);
    layout->addWidget(screen_layout_groupBox);

    field_settings_layout = MakeLayout<QHBoxLayout>("field_settings_layout");
    touch_fullscreen = Make<Toggle>(contents, "touch_fullscreen");
    sound_toggle = Make<Toggle>(contents, "sound_toggle");
    speech_toggle = Make<Toggle>(contents, "speech_toggle");
    for (Toggle* const toggle : {touch_fullscreen, sound_toggle, speech_toggle})
        field_settings_layout->addWidget(toggle);
    field_settings = MakeGroup(contents, "field_settings", field_settings_layout);
    layout->addWidget(field_settings);

    touch_settings_layout = MakeLayout<QHBoxLayout>("touch_settings_layout");
    show_exit_toggle = Make<Toggle>(contents, "show_exit_toggle");
    vibration_toggle = Make<Toggle>(contents, "vibration_toggle");
    virtual_keyboard_toggle = Make<Toggle>(contents, "virtual_keyboard_toggle");
    for (Toggle* const toggle : {show_exit_toggle, vibration_toggle, virtual_keyboard_toggle})
        touch_settings_layout->addWidget(toggle);
    touch_settings = MakeGroup(contents, "touch_settings", touch_settings_layout);
    layout->addWidget(touch_settings);
    // The stretch takes the remaining height, so the groups keep their natural size at the top of
    // the page.
    layout->addStretch(1);
}

void SettingsUI::setupGraphics()
{
    QCustomScrollArea* area = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* const contents = ScrolledPage(graphics_settings, area, "graphics_scroll_area", layout);

    graphics_upper_layout = MakeLayout<QHBoxLayout>("graphics_upper_layout");
    auto* const thickness_layout = MakeLayout<QHBoxLayout>("thickness_layout");
    label_3 = Make<QLabel>(contents, "label_3");
    default_point_size = Make<QSlider>(contents, "default_point_size");
    default_point_size->setOrientation(Qt::Horizontal);
    // Tenths of a pixel thickness: 1 to 100 means 0.1 to 10.0, matching the division by 10 in
    // setupGraphicsTab.
    default_point_size->setRange(1, 100);
    thickness_layout->addWidget(label_3);
    thickness_layout->addWidget(default_point_size, 1);
    auto* const left = MakeLayout<QVBoxLayout>("graphics_left_layout");
    left->addLayout(thickness_layout);

    graphics_grid = MakeLayout<QGridLayout>("graphics_grid");
    label_12 = Make<QLabel>(contents, "label_12");
    closest_render_distance = Make<QDoubleSpinBox>(contents, "closest_render_distance");
    // The near range ends at 2.0 and the far range begins at 100.0, so no pair of entries can put
    // the near plane behind the far one.
    closest_render_distance->setRange(0.01, 2.0);
    label_13 = Make<QLabel>(contents, "label_13");
    furthest_render_distance = Make<QDoubleSpinBox>(contents, "furthest_render_distance");
    // The range must come before the value: a new QDoubleSpinBox stops at 99.99, and setting 1000
    // first would be cut down to that.
    furthest_render_distance->setRange(100.0, 1000000.0);
    furthest_render_distance->setValue(1000.0);
    label_2 = Make<QLabel>(contents, "label_2");
    frame_rate_combo = Make<QCustomComboBox>(contents, "frame_rate_combo");
    label_14 = Make<QLabel>(contents, "label_14");
    use_anti_aliasing = Make<Toggle>(contents, "use_anti_aliasing");
    label_4 = Make<QLabel>(contents, "label_4");
    render_fallback = Make<Toggle>(contents, "render_fallback");
    label_5 = Make<QLabel>(contents, "label_5");
    enable_graphics_debug = Make<Toggle>(contents, "enable_graphics_debug");
    label_9 = Make<QLabel>(contents, "label_9");
    graphics_multithreading = Make<Toggle>(contents, "graphics_multithreading");
    // Pairs each caption with its control, and the position in the table is the grid row: near
    // plane 0, far plane 1, down to multi-threading in row 6. A new setting needs just one more
    // pair.
    QWidget* const rows[][2] = {{label_12, closest_render_distance}, {label_13, furthest_render_distance},
                                {label_2, frame_rate_combo},         {label_14, use_anti_aliasing},
                                {label_4, render_fallback},          {label_5, enable_graphics_debug},
                                {label_9, graphics_multithreading}};
    int row = 0;
    for (auto const& pair : rows)
    {
        graphics_grid->addWidget(pair[0], row, 0);
        graphics_grid->addWidget(pair[1], row++, 1);
    }
    left->addLayout(graphics_grid);
    graphics_upper_layout->addLayout(left, 1);

    // Three columns. The first three colour buttons span the last two, while the background row
    // uses them for the chooser and its reset button, so the right edges line up.
    auto* const colors = MakeLayout<QGridLayout>("default_colors_layout");
    label_6 = Make<QLabel>(contents, "label_6");
    max_color_button = Make<ColorChooserButton>(contents, "max_color_button");
    label_7 = Make<QLabel>(contents, "label_7");
    mid_color_button = Make<ColorChooserButton>(contents, "mid_color_button");
    label_8 = Make<QLabel>(contents, "label_8");
    min_color_button = Make<ColorChooserButton>(contents, "min_color_button");
    label = Make<QLabel>(contents, "label");
    background_color_chooser = Make<ColorChooserButton>(contents, "background_color_chooser");
    reset_background_button = Make<Button>(contents, "reset_background_button");
    colors->addWidget(label_6, 0, 0);
    colors->addWidget(max_color_button, 0, 1, 1, 2);
    colors->addWidget(label_7, 1, 0);
    colors->addWidget(mid_color_button, 1, 1, 1, 2);
    colors->addWidget(label_8, 2, 0);
    colors->addWidget(min_color_button, 2, 1, 1, 2);
    colors->addWidget(label, 3, 0);
    colors->addWidget(background_color_chooser, 3, 1);
    colors->addWidget(reset_background_button, 3, 2);
    default_colors_group = MakeGroup(contents, "default_colors_group", colors);
    graphics_upper_layout->addWidget(default_colors_group, 1);
    layout->addLayout(graphics_upper_layout);
    layout->addStretch(1);
}

void SettingsUI::retranslateUi(QWidget* dialog)
{
    (void)dialog;
    // Writes text only, so it can run again after a language change without rebuilding widgets. It
    // puts the form's own texts back, including on controls for which SettingsDialog passes a
    // caption of its own, such as "Use Lat/Lon" for use_projections.
    SetTabText(settings_tab, general_settings, FormText("General"));
    SetTabText(settings_tab, interface_settings, FormText("Interface"));
    SetTabText(settings_tab, graphics_settings, FormText("Graphics"));
    reset_to_defaults_button->setText(FormText("Reset to Defaults"));
    accept_button->setText(FormText("Accept"));

    // General
    user_name_label->setText(FormText("User Name"));
    field_mode->setText(FormText("Field Mode"));
    use_projections->setText(FormText("Use GNSS/Projections"));
    managed_wifi->setText(FormText("Managed Wi-Fi"));
    default_record_steps->setText(FormText("Default Record Steps"));
    language_label->setText(FormText("Language"));
    edit_language_button->setText(FormText("Edit"));
    label_10->setText(FormText("Updates"));
    check_for_updates_button->setText(FormText("Check For Update"));
    label_15->setText(FormText("Other"));
    debugging_defaults->setText(FormText("Debugging Defaults"));
    reset_to_factory_defaults_button->setText(FormText("Factory Reset"));
    create_background_button->setText(FormText("Create Background"));

    // Interface
    groupBox_3->setTitle(FormText("Scale"));
    ui_scale_label->setText(FormText("UI"));
    text_scale_label->setText(FormText("Text "));
    groupBox->setTitle(FormText("Animation Speed"));
    // Left without text because the group title above already names the setting.
    use_animation_toggle->setText(QString());
    icon_pack_groupBox->setTitle(FormText("Icon Pack"));
    screen_layout_groupBox->setTitle(FormText("Screen Layout"));
    bottom_section_toggle->setText(FormText("Bottom Section"));
    moveable_tabs_toggle->setText(FormText("Moveable Tabs"));
    show_multiple_properties_toggle->setText(FormText("Show Multiple Properties"));
    right_sided_button->setText(QString());
    left_sided_button->setText(QString());
    field_settings->setTitle(FormText("Field Settings"));
    touch_fullscreen->setText(FormText("Fullscreen"));
    sound_toggle->setText(FormText("Sound"));
    speech_toggle->setText(FormText("Speech"));
    touch_settings->setTitle(FormText("Touch Settings"));
    show_exit_toggle->setText(FormText("Show Exit"));
    vibration_toggle->setText(FormText("Vibration"));
    virtual_keyboard_toggle->setText(FormText("Keypad"));

    // Graphics (toggles and buttons carry no form text)
    label_3->setText(FormText("Px Thickness"));
    label_12->setText(FormText("Near Plane"));
    label_13->setText(FormText("Far Plane"));
    label_2->setText(FormText("Frame Rate"));
    label_14->setText(FormText("Anti-Aliasing"));
    label_4->setText(FormText("Render Fallback"));
    label_5->setText(FormText("Enable Debug"));
    label_9->setText(FormText("Multi-Threading"));
    default_colors_group->setTitle(FormText("Default Colors"));
    label_6->setText(FormText("By-Value Max "));
    label_7->setText(FormText("By-Value Mid "));
    label_8->setText(FormText("By-Value Min "));
    label->setText(FormText("Background"));
    // The list mixes three widget types, and a braced list in a range-for needs a single one,
    // hence the casts to Button*. reset_background_button already has that type.
    for (Button* const button : {static_cast<Button*>(use_anti_aliasing), static_cast<Button*>(render_fallback),
                                 static_cast<Button*>(enable_graphics_debug),
                                 static_cast<Button*>(graphics_multithreading), static_cast<Button*>(max_color_button),
                                 static_cast<Button*>(mid_color_button), static_cast<Button*>(min_color_button),
                                 static_cast<Button*>(background_color_chooser), reset_background_button})
        button->setText(QString());
}
} // namespace KALTO
