/*
 * Shows and edits the gridlines of one material: a spacing for three axes and a colour channel, a
 * show switch and line thickness. Edits leave as commands posted to the model manager, while the
 * controls are filled again from the material in onTargetUpdated, which also subscribes to that
 * material's own update signal. The displayed values come from the first target, but property
 * edits and generated linework go to the whole target list. NaN is the shared mark for an axis
 * without gridlines, both in the stored spacing and in the dialog. Material data is read under the
 * manager's read lock.
 */
#include "KALTO/Editors/GridlinesDialog.h"

#include "Base/Text/BitFlag.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Commands/ParameterSlicerCommand.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "ui_GridlineDialogUI.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Its constructor does the work: building the one static instance below during static
// initialisation puts a page factory into the gridlines slot of the pane table, so no other code
// has to call this dialog by name.
struct GridlinesPageRegistrar
{
    GridlinesPageRegistrar()
    {
        DesignObjectPaneTable::Fill(
            DesignObjectPaneTable::Get().gridlines_page,
            DesignObjectPaneTable::PageSlot(
                [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> QWidget*
                {
                    // The page is created without a parent, so whoever receives the returned
                    // widget has to place it in a layout or delete it.
                    auto* const page = new GridlinesDialog(nullptr);
                    page->setTarget(target);
                    return page;
                }));
    }
};
GridlinesPageRegistrar const gridlines_page_registrar;

TranslatedString GridlinesText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString GridlinesQString(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

// Stands for "no gridlines on this axis". It never compares equal, not even to itself, so test for
// it with std::isnan.
constexpr double GridlinesNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

GridlinesDialog::GridlinesDialog(QWidget*) : QWidget(nullptr), ui(new Ui_GridlineDialogUI)
{
    ui->setupUi(this);
    m_edits[0] = ui->x_spacing_edit;
    m_edits[1] = ui->y_spacing_edit;
    m_edits[2] = ui->z_spacing_edit;
    m_edits[3] = ui->w_spacing_edit;
    m_toggles[0] = ui->x_spacing_checkbox;
    m_toggles[1] = ui->y_spacing_checkbox;
    m_toggles[2] = ui->z_spacing_checkbox;
    m_toggles[3] = ui->w_spacing_checkbox;
    setWindowTitle(GridlinesQString(GridlinesText("Gridlines")));
    ui->orientation_editor->hide();
    QTIconManager::SetWindowIcon("grid", this);

    ConstPointer<Unit> const coordinates = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    // Rows 0 to 2 are the spatial axes and row 3 is the colour channel. The same index selects the
    // edit, the toggle and the component of the spacing vector, so the order of the assignments
    // above matters.
    for (unsigned i = 0; i < 4; ++i)
    {
        TranslatedString title = _td("spacing_axis_title", "[dim] Spacing");
        if (coordinates)
            title.replace("[dim]", coordinates->axisNames[i]);
        QCustomLineEdit* const edit = m_edits[i];
        edit->setup<float>(title);
        edit->value_type = GenericOption::TypeOf<float>();
        edit->updateInputMethodHints();
        // Row 3 has no distance unit; its unit depends on the material's colour channel and is set
        // in onTargetUpdated.
        if (i < 3)
            edit->setUnitType(UnitCategory::DISTANCE, static_cast<std::uint8_t>(i));
        QCustomValidator* const validator = edit->customValidator();
        validator->minimum = 0.001;
        validator->maximum = 1073741823.0;
        validator->extra_number = 0.01;
        connect(edit, &QCustomLineEdit::editingFinishedSignal, this, [this, i]() { onSpacingEdited(i); });
        m_toggles[i]->setCheckable(true);
        // Toggle and edit share one handler, which reads both, so ticking a row applies the number
        // already in its edit.
        m_toggles[i]->setFunction([this, i](Button*) { onSpacingEdited(i); });
    }
    ui->show_gridlines->setCheckable(true);
    ui->show_gridlines->setFunction([this](Button* button) { showGridlines(button->isChecked()); });
    ui->orientation_editor->dial_mask.set(BitFlag(0));
    ui->generate_linework_button->setup(GridlinesText("Generate Linework"), String(),
                                        [this](Button*) { generateLinework(); });
    ui->generate_linework_button->setButtonState(Button::ButtonState(6));
    connect(ui->orientation_editor, &OrientationEditor::edited, this, &GridlinesDialog::orientationDialogUpdated);
}

GridlinesDialog::~GridlinesDialog()
{
    // Qt would cut this connection by itself only in the QObject destructor, after ui is gone.
    // Cutting it first keeps a late update from reaching deleted widgets.
    disconnect(m_followed_connection);
    delete ui;
}

// Resolves the first target only: an ID that names a material is used directly, otherwise the ID
// is taken as a model or layer and its solid root material is returned. The result is an invalid
// Material without a manager, without targets or when neither lookup succeeds. The lock ends on
// return, so callers lock again before reading properties.
Material GridlinesDialog::gridlineMaterial() const
{
    QTModelManager* const lookup = manager();
    Buffer<UUID> const ids = targetIDs();
    if (lookup == nullptr || ids.isEmpty())
        return Material();
    RLock const lock = lookup->readLock();
    if (lookup->hasMaterialID(ids[0]))
        return Material(lookup->object(ids[0]));
    Model const model = lookup->modelOrLayer(ids[0], false);
    if (model.isValid())
        return model.getRootMaterial(PrimitiveProperty::SOLID);
    return Material();
}

Vector<4, double> GridlinesDialog::spacing() const
{
    Material const material = gridlineMaterial();
    if (!material.isValid())
        return Vector<4, double>::Filled(GridlinesNaN);
    // A valid material implies a manager, because gridlineMaterial returns an invalid one when the
    // manager is null.
    RLock const lock = manager()->readLock();
    return material.gridValues();
}

void GridlinesDialog::addTarget(DynamicPointer<QTDesignObject> const& target)
{
    ui->thickness_slider->addTarget(target);
    ui->thickness_slider->setEnabled(ui->show_gridlines->isChecked());
    DesignObjectWidgetInterface::addTarget(target);
}

void GridlinesDialog::removeTarget(DynamicPointer<QTDesignObject> const& target)
{
    ui->thickness_slider->removeTarget(target);
    DesignObjectWidgetInterface::removeTarget(target);
    // Runs after the base class has dropped the target, so that targetIDs() is already the reduced
    // list and removing the last target disables the slider.
    ui->thickness_slider->setEnabled(ui->show_gridlines->isChecked() && !targetIDs().isEmpty());
}

// Brings the controls in line with the material. The followed material is settled first, then the
// show switch is set, because the rows below take their enabled state from it. With gridlines
// shown and spacing (2, NaN, NaN, NaN), only the first row ends up ticked and editable.
void GridlinesDialog::onTargetUpdated(UUID)
{
    Material const material = gridlineMaterial();
    UUID const found = material.isValid() ? material.uuid() : UUID();
    // Reconnects only when the material differs from the one followed; connecting on every update
    // would stack up handlers and run this method several times per signal. A default UUID means
    // that nothing is followed, and the pane is then disabled.
    if (found != m_followed)
    {
        disconnect(m_followed_connection);
        m_followed_connection = QMetaObject::Connection();
        m_followed = found;
        setEnabled(m_followed != UUID());
        if (m_followed != UUID() && manager() != nullptr)
        {
            DynamicPointer<QTDesignObject> const handle = manager()->getQTObject(m_followed);
            if (handle)
                m_followed_connection = connect(handle.get(), &QTDesignObject::updatedSignal, this,
                                                [this](UUID id) { onTargetUpdated(id); });
        }
    }

    Material::UVMode uv_mode = Material::UVMode::NONE;
    if (material.isValid())
    {
        std::uint32_t mode = 0;
        String channel;
        {
            // The lock covers just the reads and is released before any widget is touched.
            RLock const lock = manager()->readLock();
            mode = material.getProperty<std::uint32_t>(Material::PropertyCell(Material::GRID_LINE_MODE));
            channel = material.colorChannel();
            uv_mode = material.getUVMode(UVType::DIFFUSE);
        }
        ui->show_gridlines->setChecked(mode != 0);
        // Must come before the loop, which converts row 3 through the unit held by its validator.
        m_edits[3]->setConstantUnit(DesignParameter(channel).defaultUnit(), 0);
    }

    Vector<4, double> const values = spacing();
    bool const shown = ui->show_gridlines->isChecked();
    for (unsigned i = 0; i < 4; ++i)
    {
        double value = values[i];
        m_toggles[i]->setChecked(shown && !std::isnan(value));
        m_toggles[i]->setEnabled(shown);
        QCustomValidator const* const validator = m_edits[i]->customValidator();
        // Stored spacing is converted to the display unit here; onSpacingEdited does the reverse.
        if (validator->unit())
            value = validator->unit()->convertToUnit(value, validator->axis());
        // For NaN the edit is disabled but its text stays, so ticking the row again brings back
        // the number last shown.
        if (!std::isnan(value))
        {
            m_edits[i]->setValue<double>(value);
            m_edits[i]->setEnabled(shown);
        }
        else
            m_edits[i]->setEnabled(false);
    }
    ui->thickness_slider->setEnabled(shown);
    // Iso-lines of the channel need a material coloured by it.
    m_toggles[3]->setEnabled(m_toggles[3]->isEnabled() && uv_mode == Material::UVMode::COLOR_BY_CHANNEL);
}

// Posts all four spacings even though one row changed, since the property is written as a single
// value. If the material holds (2, NaN, NaN, NaN) and row 1 is ticked with a converted value of 5,
// the text carries 2, 5 and two NaNs, separated by commas. The other three components come from
// the first target's material, so with several targets they are written to the rest as well.
void GridlinesDialog::onSpacingEdited(unsigned index)
{
    double value = GridlinesNaN;
    StringStream<double>::fromString(m_edits[index]->getValue(), value);
    QCustomValidator const* const validator = m_edits[index]->customValidator();
    if (validator->unit())
        value = validator->unit()->convertFromUnit(value, validator->axis());
    // Text that yields no number falls back to 1. This follows the conversion, so it is 1 in
    // stored units, not in the displayed ones.
    if (std::isnan(value))
        value = 1.0;
    Vector<4, double> values = spacing();
    // An unticked row writes NaN whatever its edit contains.
    values[index] = m_toggles[index]->isChecked() ? value : GridlinesNaN;
    String text;
    for (unsigned c = 0; c < 4; ++c)
    {
        if (c > 0)
            text.append(",");
        String part;
        StringStream<double>::toString(values[c], part);
        text.append(part);
    }
    postMaterialProperty(Material::GRID_VALUES, text);
}

// Posts only the line mode and leaves the spacing values out of the command, so hiding does not
// clear them.
void GridlinesDialog::showGridlines(bool show)
{
    if (targetIDs().isEmpty())
        return;
    String text;
    StringStream<Material::GridLineMode>::toString(show ? Material::GridLineMode::LINES : Material::GridLineMode::NONE,
                                                   text);
    postMaterialProperty(Material::GRID_LINE_MODE, text);
    ui->show_gridlines->setChecked(show);
    for (Toggle* const toggle : m_toggles)
        toggle->setEnabled(show);
    ui->thickness_slider->setEnabled(show);
}

// The axis part and the channel part are independent, and with both ticked two commands are
// posted. Axis slicing uses the material's transform, or the identity when there is no material,
// and an axis without gridlines passes NaN as its spacing.
void GridlinesDialog::generateLinework()
{
    if (manager() == nullptr)
        return;
    if (m_toggles[0]->isChecked() || m_toggles[1]->isChecked() || m_toggles[2]->isChecked())
    {
        Material const material = gridlineMaterial();
        Matrix<double, 4, 4> matrix = Matrix<double, 4, 4>::Identity();
        if (material.isValid())
        {
            RLock const lock = manager()->readLock();
            matrix = material.getTransform();
        }
        Vector<4, double> const values = spacing();
        post(ManagedDesignCommand::SliceIntoPolylines(matrix, Vector<3, double>(values[0], values[1], values[2])));
    }
    if (m_toggles[3]->isChecked())
    {
        Material material;
        String channel;
        Bounds<1, double> range;
        {
            // Channel and ramp limits are copied out under one lock, so they belong to the same
            // state of the material; the command is built and posted after its release.
            RLock const lock = manager()->readLock();
            material = manager()->material(m_followed, false);
            if (material.isValid())
            {
                channel = material.colorChannel();
                range = Bounds<1, double>(Vertex<1, double>(material.rampValue(Material::MINIMUM_VALUE)),
                                          Vertex<1, double>(material.rampValue(Material::MAXIMUM_VALUE)));
            }
        }
        if (material.isValid())
            post(DynamicPointer<DesignCommand>(
                new ParameterSlicerCommand(range, spacing()[3], DesignParameter(channel))));
    }
}

void GridlinesDialog::orientationDialogUpdated()
{
    Material const material = gridlineMaterial();
    if (!material.isValid())
        return;
    DynamicPointer<DesignCommand> const command =
        ManagedDesignCommand::SetTransform(ui->orientation_editor->getMatrix());
    // The transform belongs to the material, not to the targets. The command is therefore posted
    // directly, because post() would overwrite this ID with the target list.
    command->target_ids.add(material.uuid());
    manager()->postCommand(command);
}

// Replaces whatever IDs the command carries with the current targets. Without a manager or a
// command it does nothing.
void GridlinesDialog::post(DynamicPointer<DesignCommand> const& command)
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr || !command)
        return;
    command->target_ids = targetIDs();
    lookup->postCommand(command);
}

// Encodes the parameters as the property's text, a bar, then the value. For spacings the value is
// itself a comma-separated list, so the bar is what divides name from value.
void GridlinesDialog::postMaterialProperty(Material::MaterialProperties property, String const& value)
{
    String params;
    StringStream<Material::MaterialProperties>::toString(property, params);
    params.append("|");
    params.append(value);
    auto* const command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    command->setParams(params);
    post(DynamicPointer<DesignCommand>(command));
}
} // namespace KALTO
