// The controls of the model file options dialog: their set-up and handlers, the refresh of the form from the
// options and the showing and hiding of controls by what the format supports.
#include "Base/Compression/CompressionMode.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "KALTO/ImportExport/ModelFileDialog.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ui_ImportSettings.h"

#include <cmath>
#include <optional>

namespace KALTO
{
namespace
{
// The parameter is a copy, so the retranslation below leaves the caller's text as it was.
QString ModelFileDialogText(TranslatedString text)
{
    text.retranslate();
    return StringStream<QString>::fromString(text.translation());
}

/// Every element equals the identity's exactly; a NaN never does.
bool IsExactIdentity(Matrix<double, 4, 4> const& matrix)
{
    Matrix<double, 4, 4> const identity = Matrix<double, 4, 4>::Identity();
    // One flat index walks all sixteen elements. Negative zero equals zero here, but an error of
    // 1e-12 in a single element already makes the answer false.
    for (unsigned int i = 0; i < 16; ++i)
        if (!(matrix[i] == identity[i]))
            return false;
    return true;
}

/// The up axis Y: a quarter turn of -90 degrees about X.
Matrix<double, 4, 4> YUpTransform()
{
    // By the comment above, 16384 angle units make the quarter turn, so 65536 make a full one. The
    // product with the identity changes no value.
    return Matrix<double, 4, 4>::RotationMatrix(Angle<double>(-16384.0), Vector<3, double>(1.0, 0.0, 0.0)) *
           Matrix<double, 4, 4>::Identity();
}

// IGNORE counts as not high, so a single ignored kind keeps Preserve Precision unchecked in
// updateUINow.
bool IsHighPrecision(IncludeProperties mode)
{
    return mode == IncludeProperties::INCLUDE_HP || mode == IncludeProperties::GENERATE_HP;
}

void ShowNumberUnlessEditing(QCustomLineEdit& field, float value)
{
    // A refresh can arrive while the user is typing. Skipping the focused field keeps a half-typed
    // number from being replaced by the stored one.
    if (!field.hasUserFocus())
        field.setValue(double(value));
}
} // namespace

// Sets up the controls and connects them. The option handlers pass changeOptions a small function
// that writes the new value; updateUINow carries the values the other way. m_ui and m_import must
// be set beforehand. A second call would connect the signals again, so that one edit ran its
// handler twice, and would add another units dialog.
void ModelFileDialog::setupControls()
{
    Ui::ImportSettings& ui = *m_ui;
    // The pages' tabs follow their (translated) window titles.
    ui.top_tab->addTab(ui.quick_settings_tab);
    ui.top_tab->addTab(ui.advanced_tab);
    ui.top_tab->setCurrentIndex(0);

    // Quick settings.
    ui.orientation_combo->setup(_t("Up Axis"), Buffer<TranslatedString>({_t("Z-Up"), _t("Y-Up")}));
    ui.orientation_combo->setToolTip(_td("import_orientation_combo_tooltip",
                                         "In some files there is not a clearly defined axis. Set whether the Z or Y "
                                         "axis is related to elevation."));
    connect(ui.orientation_combo, &QCustomComboBox::edited, this,
            [this]()
            {
                int const index = m_ui->orientation_combo->currentIndex();
                changeOptions(
                    [index](FactoryOptions& options)
                    {
                        // Index 0 is Z-Up and 1 is Y-Up, in the order of the labels above. Another
                        // index, such as the -1 of a combo box without a selection, leaves the
                        // transform alone. A choice replaces the whole matrix, whatever was stored
                        // there.
                        if (index == 0)
                            options.transform = Matrix<double, 4, 4>::Identity();
                        else if (index == 1)
                            options.transform = YUpTransform();
                    });
            });

    // A number field whose text is no finite number changes nothing and shows the stored value again.
    auto const number_field = [this](QCustomLineEdit* field, char const* title, float FactoryOptions::*member)
    {
        field->setup<double>(_t(title));
        connect(field, &QCustomLineEdit::editingFinishedSignal, this,
                [this, field, member]()
                {
                    double const value = field->getValue<double>();
                    if (!std::isfinite(value))
                    {
                        String shown;
                        StringStream<double>::toString(double(currentOptions().*member), shown);
                        field->forceValue(shown);
                        return;
                    }
                    // The field works in doubles and the option is a float, so 0.1 is stored as
                    // about 0.100000001. The inner function captures by reference, as several
                    // below do, so changeOptions has to run it before returning and must not keep
                    // it.
                    changeOptions([&](FactoryOptions& options) { options.*member = float(value); });
                });
    };
    number_field(ui.point_thickness, "Point Thickness", &FactoryOptions::default_point_size);
    number_field(ui.line_thickness, "Line Thickness", &FactoryOptions::default_line_thickness);

    // The text is stored as typed, with no check here, so an emptied field stores an empty
    // password. Password echo merely hides the characters on the screen.
    auto const password_field = [this](QCustomLineEdit* field, char const* title, String FactoryOptions::*member)
    {
        field->setEchoMode(QLineEdit::Password);
        field->setWindowTitle(ModelFileDialogText(_t(title)));
        field->setTitle(_t(title));
        field->customValidator()->free_text = true;
        connect(field, &QCustomLineEdit::editingFinishedSignal, this,
                [this, field, member]()
                {
                    String const text = field->getValue();
                    changeOptions([&](FactoryOptions& options) { options.*member = text; });
                });
    };
    password_field(ui.user_password_line_edit, "User Password", &FactoryOptions::user_password);
    password_field(ui.owner_password_line_edit, "Owner Password", &FactoryOptions::owner_password);

    ui.default_color_button->setButtonState(Button::ButtonState(3));
    ui.default_color_button->setToolTip(_td("default_import_color_tooltip",
                                            "The default color that will be applied to imported data when the "
                                            "imported format lacks color or when material properties cannot be "
                                            "found."));
    connect(ui.default_color_button, &ColorChooserButton::colorEdited, this,
            [this]()
            {
                RGBColor const color = m_ui->default_color_button->color.get();
                changeOptions([color](FactoryOptions& options) { options.default_color = color; });
            });

    connect(ui.compression_mode, &QCustomComboBox::edited, this,
            [this]()
            {
                CompressionMode mode{};
                // This needs getValue() to return the id that setFeatures wrote with toString, not
                // the label, which changes with the language. The braces give mode a defined value
                // before fromString is called.
                StringStream<CompressionMode>::fromString(m_ui->compression_mode->getValue(), mode);
                changeOptions([mode](FactoryOptions& options) { options.compression_mode = mode; });
            });

    // The dialog is given the same m_units that the handler below copies into the options, so an
    // edit has to be in m_units by the time edited is emitted.
    m_units_widget = new UnitsDialog(m_units, ui.units_group_box);
    m_units_widget->setObjectName(QStringLiteral("units_widget"));
    m_units_widget->setAllowSubUnits(false);
    m_units_widget->setAngleAndMeasureRowsVisible(false);
    m_units_widget->setDefaultButtonsVisible(false);
    m_units_widget->setSpatialLabelsVisible(false);
    m_units_widget->setUseScrollArea(false);
    ui.units_layout->addWidget(m_units_widget);
    connect(m_units_widget, &UnitsDialog::edited, this,
            [this]() { changeOptions([this](FactoryOptions& options) { options.units = m_units; }); });

    // Advanced: normals, then winding (whose first set-up asks for the first refresh).
    auto const normals = [this](Button* button, char const* title, char const* icon, IncludeProperties mode,
                                std::optional<NormalGenerationModel> generation)
    {
        button->setup(_t(title), String(icon),
                      [this, mode, generation](Button*)
                      {
                          changeOptions(
                              [&](FactoryOptions& options)
                              {
                                  // Slot 1 of vertex_modes holds the normals; updateUINow reads
                                  // the same slot. Without a generation model, as for No Normals,
                                  // normal_generation_mode keeps its last value, which the refresh
                                  // ignores while nothing is generated.
                                  options.vertex_modes[1] = mode;
                                  if (generation)
                                      options.normal_generation_mode = *generation;
                              });
                      });
    };
    normals(ui.no_normals_button, "No Normals", "Images/no_normal.png", IncludeProperties::INCLUDE, std::nullopt);
    normals(ui.flat_normals_button, "Flat", "Images/flat_normal.png", IncludeProperties::GENERATE,
            NormalGenerationModel::FLAT);
    normals(ui.smooth_normals_button, "Smooth", "Images/smooth_normal.png", IncludeProperties::GENERATE,
            NormalGenerationModel::SMOOTH);
    // The values 0, 1 and 2 go with none, clockwise and counter-clockwise. updateUINow compares
    // against the same numbers, so a change has to be made in both places.
    setWindingCalculation(WindingMode(0));
    ui.no_wind_button->setup(_t("No Winding"), String("Images/no_winding.png"),
                             [this](Button*) { setWindingCalculation(WindingMode(0)); });
    ui.clockwise_button->setup(_t("Clockwise"), String("Images/clockwise_winding.png"),
                               [this](Button*) { setWindingCalculation(WindingMode(1)); });
    ui.counter_clockwise_button->setup(_t("Counter-Clockwise"), String("Images/counterclockwise_winding.png"),
                                       [this](Button*) { setWindingCalculation(WindingMode(2)); });

    // Ties a button to one bool option. The handler takes the button's state as the new value.
    // Every toggle also needs its setChecked line in updateUINow, or the button would not follow
    // options that change by another way, such as a reset.
    auto const toggle = [this](Button* button, char const* title, bool FactoryOptions::*member)
    {
        button->setup(_t(title), String(),
                      [this, member](Button* clicked)
                      {
                          bool const on = clicked->isChecked();
                          changeOptions([&](FactoryOptions& options) { options.*member = on; });
                      });
    };
    toggle(ui.find_invalid_data_toggle, "Validate", &FactoryOptions::validitate_geometry);
    toggle(ui.remove_identical_vertices_toggle, "Join Vertices", &FactoryOptions::join_identical_vertices);
    toggle(ui.optimize_mesh_toggle, "Optimize Mesh", &FactoryOptions::optimize_meshes);
    toggle(ui.optimize_mesh_instance_toggle, "Optimize Instances", &FactoryOptions::combine_mesh_instances);
    toggle(ui.generate_uv_toggle, "Generate UV", &FactoryOptions::generate_UV_mappings);
    toggle(ui.wireframe_toggle, "Wireframe", &FactoryOptions::wireframe);
    toggle(ui.fix_inward_normals, "Flip UV", &FactoryOptions::fix_inward_normals);
    toggle(ui.flatten_model_toggle, "Flatten Model", &FactoryOptions::flatten_model);
    toggle(ui.optimize_model_heirarchy_toggle, "Optimize Heirarchy", &FactoryOptions::optimize_model_heirarchy);
    toggle(ui.convert_degenerates_toggle, "Convert Degenerates", &FactoryOptions::convert_degenerates);

    auto const geometry = [this](Button* button, char const* title, std::initializer_list<unsigned> types)
    {
        // The types are copied into a Buffer because the initializer list's array is gone once
        // set-up ends, while the handler lives on.
        Buffer<unsigned> const kinds(types);
        button->setup(_t(title), String(),
                      [this, kinds](Button* clicked)
                      {
                          // An unchecked button stores IGNORE; a checked one takes its precision
                          // from Preserve Precision. With that toggle on, checking Meshes sets
                          // types 2, 3 and 4 to INCLUDE_HP; with it off they become INCLUDE.
                          IncludeProperties const mode =
                              clicked->isChecked() ? getReadPrecision() : IncludeProperties::IGNORE;
                          changeOptions(
                              [&](FactoryOptions& options)
                              {
                                  for (unsigned const type : kinds)
                                      options.geometry_modes[type] = mode;
                              });
                      });
    };
    geometry(ui.read_points_button, "Points", {0});
    geometry(ui.read_lines_button, "Lines", {1});
    geometry(ui.read_meshes_button, "Meshes", {2, 3, 4});

    ui.preserve_high_precision_button->setup(
        _t("Preserve Precision"), String(),
        [this](Button*)
        {
            IncludeProperties const generated = getGenerationPrecision();
            IncludeProperties const read = getReadPrecision();
            changeOptions(
                [&](FactoryOptions& options)
                {
                    auto const convert = [&](IncludeProperties& mode, bool generate, bool use)
                    {
                        // The generate test comes first, so a mode for which both tests hold stays
                        // a generated one. Switching on turns it into GENERATE_HP, and a mode that
                        // is merely used into INCLUDE_HP; switching off gives GENERATE and
                        // INCLUDE. A mode for which neither holds is left alone, so a change of
                        // precision brings back nothing that was ignored.
                        if (generate)
                            mode = generated;
                        else if (use)
                            mode = read;
                    };
                    for (unsigned i = 0; i < GeometryTypeCount; ++i)
                        convert(options.geometry_modes[i], options.generateValue(GeometryType(i)),
                                options.useValue(GeometryType(i)));
                    for (unsigned i = 0; i < VertexPropertyCount; ++i)
                        convert(options.vertex_modes[i], options.generateValue(VertexProperty(i)),
                                options.useValue(VertexProperty(i)));
                });
        });

    // Bottom area.
    ui.save_settings_button->setup(_t("Save"), String(), [this](Button*) { saveOptionsAsDefault(); });
    ui.save_settings_button->setButtonState(Button::ButtonState(6));
    ui.restore_defaults_button->setup(_t("Reset"), String(), [this](Button*) { revertOptionsToFactoryDefault(); });
    ui.restore_defaults_button->setButtonState(Button::ButtonState(6));
    // Qt emits clicked for the user's clicks and not for setChecked, so the refresh in updateUINow
    // does not come back here as a change.
    connect(ui.show_on_each_import_button, &QAbstractButton::clicked, this, &ModelFileDialog::setShowOnEachImport);
    ui.cancel_button->setup(_t("Cancel"), String("close_highlight"), [this](Button*) { onCancelled(); });
    ui.cancel_button->setButtonState(Button::ButtonState(0));
    // The branches differ in title and icon and share onAccepted. updateUINow renews the title but
    // not the icon, so the direction has to be known before set-up.
    if (m_import)
        ui.confirm_button->setup(_t("Import"), String("import_to_window"), [this](Button*) { onAccepted(); });
    else
        ui.confirm_button->setup(_t("Export"), String("save"), [this](Button*) { onAccepted(); });
    ui.confirm_button->setButtonState(Button::ButtonState(0));
    ui.confirm_button->setDefault(true);

    m_widget_mode_listener = new QTResourceListener([this]() { showWidgetModeDependents(); }, this);
    WidgetOptions::widget_mode.value.addListener(m_widget_mode_listener);

    InterfaceOrientationController& orientation = InterfaceOrientationController::Default();
    orientation.run(ui.top_options_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    orientation.run(ui.checkbox_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    orientation.run(ui.bottom_button_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
}

// Asks the button, not the options, so the answer follows the last click or refresh.
IncludeProperties ModelFileDialog::getReadPrecision() const
{
    return m_ui->preserve_high_precision_button->isChecked() ? IncludeProperties::INCLUDE_HP
                                                             : IncludeProperties::INCLUDE;
}

IncludeProperties ModelFileDialog::getGenerationPrecision() const
{
    return m_ui->preserve_high_precision_button->isChecked() ? IncludeProperties::GENERATE_HP
                                                             : IncludeProperties::GENERATE;
}

// Hides the control but leaves its checked state and m_show_on_each_import untouched. The mode
// listener and the refresh both come through here, so they follow one rule.
void ModelFileDialog::showWidgetModeDependents()
{
    m_ui->show_on_each_import_button->setVisible(WidgetOptions::widget_mode.value.get() != WidgetMode(2));
}

// Copies the current options into the controls and writes no option itself. A control left out
// here would go on showing its old value after the options change.
void ModelFileDialog::updateUINow()
{
    Ui::ImportSettings& ui = *m_ui;
    // The reference is used almost to the last step, so nothing called from here may replace or
    // destroy the current options.
    FactoryOptions const& options = currentOptions();

    // 1. Normals.
    IncludeProperties const normal_mode = options.vertex_modes[1];
    // Relies on the order of the enumerators: GENERATE_HP must rank above GENERATE, and IGNORE and
    // both INCLUDE values below it. With GENERATE and SMOOTH, for example, Smooth alone is
    // checked; with INCLUDE, No Normals alone, whatever the stored model.
    bool const generated = normal_mode >= IncludeProperties::GENERATE;
    ui.no_normals_button->setChecked(!generated);
    ui.flat_normals_button->setChecked(generated && options.normal_generation_mode == NormalGenerationModel::FLAT);
    ui.smooth_normals_button->setChecked(generated && options.normal_generation_mode == NormalGenerationModel::SMOOTH);

    // 2. Titles by the direction.
    ui.read_lines_button->setTitle(m_import ? _t("Read Lines") : _t("Write Lines"));
    ui.read_points_button->setTitle(m_import ? _t("Read Points") : _t("Write Points"));
    ui.read_meshes_button->setTitle(m_import ? _t("Read Triangles") : _t("Write Triangles"));
    ui.confirm_button->setTitle(m_import ? _t("Import") : _t("Export"));
    setWindowTitle(ModelFileDialogText(m_parameters.format(String("default")).name) + QLatin1Char(' ') +
                   ModelFileDialogText(m_import ? _t("Import Properties") : _t("Export Properties")));
    QTIconManager::SetWindowIcon(String(m_import ? "import_to_window" : "export_to_window"), this);

    // 3. Orientation.
    ui.orientation_combo->setup(_t("Up Axis"), Buffer<TranslatedString>({_t("Z-Up"), _t("Y-Up")}));
    // Set after the refill, since refilling a combo box can move its selection. Any transform
    // other than the exact identity is shown as Y-Up, even one that did not come from this combo
    // box.
    ui.orientation_combo->setCurrentIndex(IsExactIdentity(options.transform) ? 0 : 1);

    // 4. Show on each import.
    ui.show_on_each_import_button->setChecked(m_show_on_each_import);
    showWidgetModeDependents();

    // 5. Winding.
    ui.no_wind_button->setChecked(options.wind_triangles == WindingMode(0));
    ui.clockwise_button->setChecked(options.wind_triangles == WindingMode(1));
    ui.counter_clockwise_button->setChecked(options.wind_triangles == WindingMode(2));

    // 6. Default colour.
    if (ui.default_color_button->color.get() != options.default_color)
        ui.default_color_button->color.set(options.default_color);

    // 7. Passwords, compression, sizes.
    ui.user_password_line_edit->setValue(options.user_password);
    ui.owner_password_line_edit->setValue(options.owner_password);
    String compression;
    StringStream<CompressionMode>::toString(options.compression_mode, compression);
    ui.compression_mode->setValue(compression);
    ShowNumberUnlessEditing(*ui.point_thickness, options.default_point_size);
    ShowNumberUnlessEditing(*ui.line_thickness, options.default_line_thickness);

    // 8. Preserve precision: on only while every mode is at high precision.
    ui.preserve_high_precision_button->setChecked(false);
    // One plain or ignored mode is enough to clear the flag: with points at IGNORE and all others
    // at INCLUDE_HP the toggle ends up off, and getReadPrecision then answers INCLUDE.
    bool all_high = true;
    for (unsigned i = 0; i < GeometryTypeCount; ++i)
        all_high = all_high && IsHighPrecision(options.geometry_modes[i]);
    for (unsigned i = 0; i < VertexPropertyCount; ++i)
        all_high = all_high && IsHighPrecision(options.vertex_modes[i]);
    ui.preserve_high_precision_button->setChecked(all_high);

    // 9. What is read or written.
    ui.read_points_button->setChecked(options.useValue(GeometryType(0)));
    ui.read_lines_button->setChecked(options.useValue(GeometryType(1)));
    // The Meshes button writes types 2, 3 and 4 together, so type 2 stands for all three.
    ui.read_meshes_button->setChecked(options.useValue(GeometryType(2)));

    // 10. Save and Reset.
    ui.restore_defaults_button->setEnabled(canResetOptions());
    ui.save_settings_button->setEnabled(canRevertOptions());

    // 11. The remaining toggles.
    ui.find_invalid_data_toggle->setChecked(options.validitate_geometry);
    ui.remove_identical_vertices_toggle->setChecked(options.join_identical_vertices);
    ui.optimize_mesh_toggle->setChecked(options.optimize_meshes);
    ui.optimize_mesh_instance_toggle->setChecked(options.combine_mesh_instances);
    ui.generate_uv_toggle->setChecked(options.generate_UV_mappings);
    ui.wireframe_toggle->setChecked(options.wireframe);
    ui.fix_inward_normals->setChecked(options.fix_inward_normals);
    ui.flatten_model_toggle->setChecked(options.flatten_model);
    ui.optimize_model_heirarchy_toggle->setChecked(options.optimize_model_heirarchy);
    ui.convert_degenerates_toggle->setChecked(options.convert_degenerates);

    // 12. Geometry.
    updateGeometry();
}

// Shows what the format supports and hides the rest, labels together with their controls. It
// writes no option itself, so hiding a control is no reset of its option.
void ModelFileDialog::setFeatures(FactoryFeatures const& features)
{
    Ui::ImportSettings& ui = *m_ui;
    auto const show = [](bool on, std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* const widget : widgets)
            widget->setVisible(on);
    };
    show(features.orientation, {ui.orientation_label, ui.orientation_combo});
    show(features.point_size, {ui.point_size_label, ui.point_thickness});
    show(features.filter_points, {ui.read_points_button});
    show(features.filter_lines, {ui.read_lines_button});
    show(features.filter_meshes, {ui.read_meshes_button});
    show(features.normals, {ui.normals_options_group, ui.fix_inward_normals});
    show(features.winding, {ui.wind_triangles_group});
    show(features.owner_password, {ui.owner_password_label, ui.owner_password_line_edit});
    show(features.default_color, {ui.default_color_label, ui.default_color_button});
    show(features.line_thickness, {ui.line_thickness_label, ui.line_thickness});
    show(features.user_password, {ui.user_password_label, ui.user_password_line_edit});
    show(features.uv_mapping, {ui.generate_uv_toggle});
    show(features.hierarchy, {ui.flatten_model_toggle, ui.optimize_model_heirarchy_toggle});
    show(features.wireframe, {ui.wireframe_toggle});
    show(features.units, {ui.units_group_box});

    // 1. Compression.
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    // The index is the mode's number, so compression_modes must have entries for 0 to 14.
    // Unsupported modes are left out of both buffers: if modes 0 and 3 alone are supported, mode 3
    // sits at position 1. That is why the mode is found by its id text and not by the combo box's
    // index.
    for (unsigned mode = 0; mode < 15; ++mode)
    {
        if (!features.compression_modes[mode])
            continue;
        String id;
        StringStream<CompressionMode>::toString(CompressionMode(mode), id);
        TranslatedString label(id);
        StringStream<CompressionMode>::toDisplayString(CompressionMode(mode), label);
        ids.add(id);
        labels.add(label);
    }
    ui.compression_mode->setup(_t("Compression Mode"), ids, labels);
    bool const compression = !ids.isEmpty();
    show(compression, {ui.compression_label, ui.compression_mode});

    // 2. The quick settings tab.
    QCustomTabWidget& tabs = *ui.top_tab;
    // A feature whose control sits on the quick settings tab has to appear in this test. If it is
    // left out and no other one applies, the tab is removed and the control with it.
    bool const quick_needed = compression || features.units || features.user_password || features.line_thickness ||
                              features.default_color || features.point_size || features.orientation ||
                              features.owner_password;
    // indexOf gives -1 for a page that is not in the tabs. removeTab takes a page out without
    // deleting it, so the same widget can be inserted again for a later format.
    int const quick_index = tabs.indexOf(ui.quick_settings_tab);
    if (quick_needed && quick_index < 0)
    {
        int const advanced_index = tabs.indexOf(ui.advanced_tab);
        // Inserting at the advanced tab's index pushes that tab to the right, so quick settings
        // come first: advanced moves from 0 to 1. Without the advanced tab the page goes to 1 if
        // there are at least two other tabs, otherwise to 0.
        int const at = advanced_index >= 0 ? advanced_index : (tabs.count() > 1 ? 1 : 0);
        tabs.insertTab(at, ui.quick_settings_tab);
    }
    else if (!quick_needed && quick_index >= 0)
        tabs.removeTab(quick_index);

    // 3. The advanced tab.
    int const advanced_index = tabs.indexOf(ui.advanced_tab);
    if (features.advanced && advanced_index < 0)
    {
        // Looked up again because the step above may have inserted or removed the quick tab. With
        // quick settings at 0, advanced goes to 1.
        int const quick = tabs.indexOf(ui.quick_settings_tab);
        int const at = quick >= 0 ? quick + 1 : (tabs.count() > 1 ? 1 : 0);
        tabs.insertTab(at, ui.advanced_tab);
    }
    else if (!features.advanced && advanced_index >= 0)
        tabs.removeTab(advanced_index);
}
} // namespace KALTO
