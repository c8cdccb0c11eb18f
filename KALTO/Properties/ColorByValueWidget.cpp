/*
 * Edits the three-stop colour ramp of a material through three number edits and three colour
 * buttons. material() looks the material up again for each use; updateFromTarget() shows its stops
 * in the unit of the colour channel, and user edits are posted to the target as commands instead
 * of being written into the material here. The target's updatedSignal refreshes the display. The
 * refresh also sets m_inverted, which records that the unit reverses the axis; reading the edits
 * and writing the colours both depend on it.
 */
#include "KALTO/Properties/ColorByValueWidget.h"

#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "ui_ColorByValueWidgetUI.h"

#include <cmath>

namespace KALTO
{
namespace
{
/// The channel's unit and component, as the ramp's values are shown in.
struct ChannelUnit
{
    // May be null; the values are then shown and read as plain numbers.
    ConstPointer<Unit> unit;
    std::uint32_t component = DesignParameter::AllComponents;
};

ChannelUnit UnitOf(Material const& material)
{
    DesignParameter const parameter(material.colorChannel());
    return {parameter.defaultUnit(), parameter.component()};
}
} // namespace

ColorByValueWidget::ColorByValueWidget(QWidget* parent) : QWidget(parent), ui(new Ui_ColorByValueWidgetUI)
{
    ui->setupUi(this);
    setup();
}

ColorByValueWidget::ColorByValueWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : ColorByValueWidget(parent)
{
    setTarget(target);
}

ColorByValueWidget::~ColorByValueWidget()
{
    delete ui;
}

void ColorByValueWidget::setup()
{
    int const d = -1;
    if (WidgetOptions::IsTouchOptimized())
        ui->top_layout->setContentsMargins(0, d, 0, d);
    else
        ui->top_layout->setContentsMargins(d, 0, d, 0);

    QCustomLineEdit* const edits[] = {ui->max_value_line_edit, ui->mid_value_line_edit, ui->min_value_line_edit};
    TranslatedString const titles[] = {_t("Max Value"), _t("Mid Value"), _t("Min Value")};
    for (int i = 0; i < 3; ++i)
    {
        edits[i]->setup<double>(titles[i]);
        edits[i]->customValidator()->step = 0.1;
        edits[i]->customValidator()->mode = QCustomValidator::e_number;
    }
    connect(ui->max_value_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &ColorByValueWidget::onMaxFinished);
    connect(ui->mid_value_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &ColorByValueWidget::onMidFinished);
    connect(ui->min_value_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &ColorByValueWidget::onMinFinished);

    // Each button writes its own stop; with an inverted scale the outer stops trade places.
    struct ButtonStop
    {
        ColorChooserButton* button;
        Material::MaterialProperties normal;
        Material::MaterialProperties inverted;
    } const buttons[] = {{ui->max_color_button, Material::MAXIMUM_COLOR, Material::MINIMUM_COLOR},
                         {ui->mid_color_button, Material::MIDDLE_COLOR, Material::MIDDLE_COLOR},
                         {ui->min_color_button, Material::MINIMUM_COLOR, Material::MAXIMUM_COLOR}};
    for (ButtonStop const& stop : buttons)
    {
        stop.button->setButtonState(Button::e_icon_only);
        stop.button->setShowAlpha(true);
        // Each connection copies its stop, since the array ends with setup(). m_inverted is read
        // when the colour is edited, so the button writes the stop it currently shows.
        connect(stop.button, &ColorChooserButton::colorEdited, this,
                [this, stop]() { postColor(m_inverted ? stop.inverted : stop.normal, stop.button->color.get()); });
        stop.button->setIconName(String());
    }
    // Without a target this returns at once, which lets the constructor run setup() before
    // setTarget().
    updateFromTarget();
}

void ColorByValueWidget::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (target.get() == m_target.get())
        return;
    // The old target is disconnected while m_target still points to it; otherwise its updates
    // would go on refreshing a widget that shows another object.
    if (m_target)
        disconnect(m_target.get(), &QTDesignObject::updatedSignal, this, &ColorByValueWidget::updateFromTarget);
    m_target = target;
    updateFromTarget();
    if (m_target)
        connect(m_target.get(), &QTDesignObject::updatedSignal, this, &ColorByValueWidget::updateFromTarget);
}

// The target's id may name a material, or a model or layer. A material is taken directly; for the
// others the root material for SOLID is used. With no target, no manager or no match the result is
// an invalid Material, which callers test with isValid().
Material ColorByValueWidget::material() const
{
    if (!m_target || m_target->manager() == nullptr)
        return Material();
    QTModelManager* manager = m_target->manager();
    if (manager->hasMaterialID(m_target->id()))
        return m_target->getMaterial();
    Model const model = manager->modelOrLayer(m_target->id(), false);
    if (model.isValid())
        return model.getRootMaterial(PrimitiveProperty::SOLID);
    return Material();
}

void ColorByValueWidget::clear()
{
    ui->max_value_line_edit->clear();
    ui->mid_value_line_edit->clear();
    ui->min_value_line_edit->clear();
}

void ColorByValueWidget::updateFromTarget()
{
    Material const mat = material();
    if (!mat.isValid())
        return;
    ChannelUnit const channel = UnitOf(mat);
    auto const axis = static_cast<std::uint8_t>(channel.component & 0xFFu);
    QCustomLineEdit* const edits[] = {ui->max_value_line_edit, ui->mid_value_line_edit, ui->min_value_line_edit};
    for (QCustomLineEdit* edit : edits)
        edit->setConstantUnit(channel.unit, axis);

    double max = mat.rampValue(Material::MAXIMUM_VALUE);
    double mid = mat.rampValue(Material::MIDDLE_VALUE);
    double min = mat.rampValue(Material::MINIMUM_VALUE);

    m_inverted = false;
    if (channel.unit && channel.component < 3)
    {
        // A unit vector along the channel's axis is sent through the unit, and a negative sum
        // means that the unit shows the axis reversed. For component 2, (0, 0, 1) coming back as
        // (0, 0, -1) sums to -1 and sets the flag.
        Vector<3, double> direction;
        direction[channel.component] = 1.0;
        Ray<3, double> const shown = channel.unit->convertToUnit(Ray<3, double>(direction));
        m_inverted = shown[0] + shown[1] + shown[2] < 0.0;
    }
    if (channel.unit)
    {
        max = channel.unit->convertToUnit(max, 0);
        mid = channel.unit->convertToUnit(mid, 0);
        min = channel.unit->convertToUnit(min, 0);
    }
    // Negation reverses the order, so the outer stops swap, values and colours alike: 30, 20, 10
    // are shown as -10, -20, -30, and the maximum edit still holds the largest number.
    if (m_inverted)
    {
        ui->max_value_line_edit->setValue(-min);
        ui->mid_value_line_edit->setValue(-mid);
        ui->min_value_line_edit->setValue(-max);
        ui->max_color_button->color.set(mat.rampColor(Material::MINIMUM_COLOR));
        ui->min_color_button->color.set(mat.rampColor(Material::MAXIMUM_COLOR));
    }
    else
    {
        ui->max_value_line_edit->setValue(max);
        ui->mid_value_line_edit->setValue(mid);
        ui->min_value_line_edit->setValue(min);
        ui->max_color_button->color.set(mat.rampColor(Material::MAXIMUM_COLOR));
        ui->min_color_button->color.set(mat.rampColor(Material::MINIMUM_COLOR));
    }
    ui->mid_color_button->color.set(mat.rampColor(Material::MIDDLE_COLOR));

    bool const read_only = mat.getProperty<bool>(DesignProperty::RUNNING);
    for (QCustomLineEdit* edit : edits)
        edit->setReadOnly(read_only);
}

// Undoes the conversion of updateFromTarget(): on an inverted scale, edits reading -10, -20, -30
// give 30, 20, 10 again. The result runs maximum, middle, minimum, the order of the property table
// in updateFromDialog().
Vector<3, double> ColorByValueWidget::getUIValues(Material const& mat) const
{
    ChannelUnit const channel = UnitOf(mat);
    QCustomLineEdit const* const edits[] = {ui->max_value_line_edit, ui->mid_value_line_edit, ui->min_value_line_edit};
    Vector<3, double> values;
    for (unsigned i = 0; i < 3; ++i)
        values[i] = channel.unit ? channel.unit->convertFromString(edits[i]->getValue(), 0) : PlainValue(edits[i]);
    if (m_inverted)
        return Vector<3, double>(-values[2], -values[1], -values[0]);
    return values;
}

void ColorByValueWidget::updateFromDialog()
{
    Material const mat = material();
    if (!mat.isValid())
        return;
    // All three edits are read before the first command is posted, so a refresh set off by a
    // command cannot mix into the remaining values.
    Vector<3, double> const v = getUIValues(mat);
    Material::MaterialProperties const properties[] = {Material::MAXIMUM_VALUE, Material::MIDDLE_VALUE,
                                                       Material::MINIMUM_VALUE};
    for (unsigned i = 0; i < 3; ++i)
    {
        // An emptied or unreadable edit keeps the stored value; the next refresh shows it again.
        if (!std::isfinite(v[i]))
            continue;
        // Compared as float, so a difference below that precision posts no command: 0.1 and
        // 0.1000000001 count as equal.
        if (static_cast<float>(mat.rampValue(properties[i])) == static_cast<float>(v[i]))
            continue;
        String text;
        StringStream<double>::toString(v[i], text);
        postProperty(properties[i], text);
    }
}

// Reads the number as displayed, without unit or sign conversion. That is enough to compare the
// edits with each other, as a refresh gives all three the same unit.
double ColorByValueWidget::PlainValue(QCustomLineEdit const* edit)
{
    double value = 0.0;
    StringStream<double>::fromString(edit->getValue(), value);
    return value;
}

// Keeps maximum >= middle >= minimum by lowering the other two to the edited value: 5 typed over a
// middle of 8 and a minimum of 2 sets the middle to 5 and leaves the minimum. The edits are put in
// order before updateFromDialog() posts what changed.
void ColorByValueWidget::onMaxFinished()
{
    double const m = PlainValue(ui->max_value_line_edit);
    if (PlainValue(ui->mid_value_line_edit) > m)
        ui->mid_value_line_edit->setValue(m);
    if (PlainValue(ui->min_value_line_edit) > m)
        ui->min_value_line_edit->setValue(m);
    updateFromDialog();
}

// The edited middle pushes both ways: 12 lifts a maximum of 10 to 12, and 1 lowers a minimum of 2
// to 1.
void ColorByValueWidget::onMidFinished()
{
    double const m = PlainValue(ui->mid_value_line_edit);
    if (m > PlainValue(ui->max_value_line_edit))
        ui->max_value_line_edit->setValue(m);
    if (PlainValue(ui->min_value_line_edit) > m)
        ui->min_value_line_edit->setValue(m);
    updateFromDialog();
}

// Pushes upwards only: a minimum of 9 lifts a middle of 6 and a maximum of 8 to 9.
void ColorByValueWidget::onMinFinished()
{
    double const m = PlainValue(ui->min_value_line_edit);
    if (m > PlainValue(ui->mid_value_line_edit))
        ui->mid_value_line_edit->setValue(m);
    if (m > PlainValue(ui->max_value_line_edit))
        ui->max_value_line_edit->setValue(m);
    updateFromDialog();
}

void ColorByValueWidget::postColor(Material::MaterialProperties property, RGBColor const& color)
{
    // A valid material implies a target, which postProperty() dereferences without a test of its
    // own.
    if (!material().isValid())
        return;
    String text;
    StringStream<RGBColor>::toString(color, text);
    postProperty(property, text);
}

void ColorByValueWidget::postProperty(Material::MaterialProperties property, String const& value)
{
    String name;
    StringStream<Material::MaterialProperties>::toString(property, name);
    auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    // The command takes a single string, with the property's name before the bar and the new value
    // after it.
    command->setParams(name + "|" + value);
    m_target->postCommand(DynamicPointer<DesignCommand>(command));
}
} // namespace KALTO
