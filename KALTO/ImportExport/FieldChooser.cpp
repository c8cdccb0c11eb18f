/*
 * Keeps one column's field and its widgets in step: setField fills the widgets from a given field,
 * while the editing slots carry user input back into the field and then emit edited. The available
 * fields must be filled before updateFieldLists, because a picked list index is used directly as
 * an index into that buffer. The field's parameter name decides the type, the dimension count and
 * the component texts in updateTypeWidgets. Slots that alter the field do so before they signal,
 * so a listener reads the new state.
 */
#include "KALTO/ImportExport/FieldChooser.h"

#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "ui_FieldChooserUI.h"

#include <QLineEdit>
#include <array>
#include <cctype>
#include <cstdint>

namespace KALTO
{
namespace
{
/// The string hash of the lower-cased text (start 5381, times 33 plus each character).
std::uint32_t FieldNameHash(String const& text)
{
    // Unsigned arithmetic wraps at 32 bits, so long names are fine. Worked example: "a" gives 5381
    // * 33 + 97 = 177670, and "A" gives the same because each character is lowered first. An empty
    // text gives 5381.
    std::uint32_t hash = 5381;
    // The cast to unsigned char comes before tolower, which is undefined for negative values other
    // than EOF; a plain char above 127 could be negative.
    for (unsigned int i = 0; i < text.size(); ++i)
        hash = hash * 33u + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(text[i])));
    return hash;
}

// Compares hashes rather than texts, so upper and lower case count as equal on both sides.
bool FieldNameIs(std::uint32_t hash, char const* name)
{
    return hash == FieldNameHash(String(name));
}

// Takes the text by value because retranslate works on it in place; the caller's text, such as an
// entry of a const array, stays as it was.
QString FieldChooserText(TranslatedString text)
{
    text.retranslate();
    return StringStream<QString>::fromString(text.translation());
}
} // namespace

FieldChooser::FieldChooser(QWidget* parent) : QWidget(parent), ui(new Ui::FieldChooserUI())
{
    ui->setupUi(this);
    // Hidden at once, without animation, so that these widgets don't show before a field is set.
    ui->dim_widget->hide();
    ui->dimension_count->hide();
    ui->field_type->hide();

    ui->field_name->setAllowCustom(true);
    // Column templates split their entries at "|" and ",": a typed name must hold neither.
    ui->field_name->customValidator()->custom_check = [](QString const& text)
    { return text.contains(QLatin1Char('|')) || text.contains(QLatin1Char(',')) ? 1 : 0; };
    connect(ui->field_name, &QCustomComboBox::edited, this, &FieldChooser::channelEditedSlot);
    connect(ui->dimension_count, &QCustomComboBox::edited, this, &FieldChooser::dimensionsEditedSlot);
    // A change of type and a change of dimension count share one slot, as both only refresh the
    // component widgets and report the edit.
    connect(ui->field_type, &QCustomComboBox::edited, this, &FieldChooser::dimensionsEditedSlot);

    ui->extra_options->setPopupMode(QToolButton::InstantPopup);
    ui->extra_options->setArrowType(Qt::NoArrow);
    ui->extra_options->hide();
    ui->clear_button->setup(_t("Clear"), String("delete"), [this](Button*) { clearButtonClicked(); });
    ui->confirm_button->setup(_t("Confirm"), String("check"), [this](Button*) { emit accepted(); });
    ui->clear_button->setButtonState(Button::ButtonState(2));
    ui->confirm_button->setButtonState(Button::ButtonState(2));
    connect(ui->default_value, &QCustomLineEdit::editingFinishedSignal, this, &FieldChooser::defaultValueEditedSlot);
    // Uses clicked rather than toggled: Qt emits clicked for user actions but not for setChecked,
    // so checking a button from setField does not come back as an edit.
    for (QRadioButton* const button : {ui->x_button, ui->y_button, ui->z_button, ui->w_button})
        connect(button, &QAbstractButton::clicked, this, &FieldChooser::dimensionIndexEdited);
}

FieldChooser::~FieldChooser()
{
    // Frees only the form structure; the widgets it points to are children of this panel and are
    // deleted by Qt.
    delete ui;
}

void FieldChooser::updateFieldLists()
{
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    // Ids and labels are added in the order of the available fields, so entry i of the combo is
    // available field i, which channelEditedSlot relies on.
    for (DesignParameter const& available : available_fields)
    {
        ids.add(available.stringID());
        labels.add(available.displayName());
    }
    ui->field_name->setup(_t("Field Name"), ids, labels);
    // Cleared first, or each call would append another four entries. The order is fixed:
    // updateTypeWidgets and dimensionIndexEdited use 0 for Number, 1 for Vector, 2 for Color and 3
    // for Text.
    ui->field_type->clear();
    for (char const* type : {"Number", "Vector", "Color", "Text"})
        ui->field_type->addItem(FieldChooserText(_t(type)));
}

void FieldChooser::setField(DesignParameter new_field, TypeInfo type)
{
    field = new_field;
    ui->field_name->setValue(field.stringID());
    // Must come before the check: a component without a button would otherwise leave the previous
    // field's button checked.
    clearDimensionButtons();
    checkComponentButton(field.component());
    if (!ui->default_value->hasUserFocus())
        ui->default_value->setValue(field.defaultValue());
    value_type = type;
    updateTypeWidgets();
    updateDimensionWidgets();
}

// Zero while the panel is not visible, so changes made before it is shown take effect without an
// animation.
int FieldChooser::animationDuration() const
{
    return isVisible() ? 300 : 0;
}

// Component 0 checks x and 3 checks w; from 4 upwards no button exists and nothing is checked.
void FieldChooser::checkComponentButton(std::uint32_t component)
{
    std::array<QRadioButton*, 4> const buttons{ui->x_button, ui->y_button, ui->z_button, ui->w_button};
    if (component < buttons.size())
        buttons[component]->setChecked(true);
}

void FieldChooser::updateTypeWidgets()
{
    int const duration = animationDuration();
    std::array<QRadioButton*, 4> const buttons{ui->x_button, ui->y_button, ui->z_button, ui->w_button};
    auto const label_components = [&](std::array<TranslatedString, 4> const& texts)
    {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setText(FieldChooserText(texts[i]));
    };
    std::array<TranslatedString, 4> const axes{_td("x_axis_abv", "X"), _td("y_axis_abv", "Y"), _td("z_axis_abv", "Z"),
                                               _td("w_axis_abv", "W")};
    // A field without a unit falls back to X, Y, Z and W; otherwise the unit's own four axis
    // abbreviations are used.
    auto const unit_axes = [&](ConstPointer<Unit> const& unit)
    {
        if (unit.isNull())
            return axes;
        return std::array<TranslatedString, 4>{unit->axisAbbreviations[0], unit->axisAbbreviations[1],
                                               unit->axisAbbreviations[2], unit->axisAbbreviations[3]};
    };

    bool other_name = false;
    // An ignored column is shown as Text whatever its parameter name is, so this test precedes the
    // name comparisons.
    if (field.isIgnored())
    {
        ui->field_type->setCurrentIndex(3);
        ui->dimension_count->setCurrentIndex(0);
    }
    else
    {
        // Hashed once and compared with each known name. For example, a parameter called
        // "Position" takes the "position" branch: type 1 (Vector), dimension index 1, and texts
        // from position_unit.
        std::uint32_t const hash = FieldNameHash(field.parameterName());
        if (FieldNameIs(hash, "name"))
        {
            ui->field_type->setCurrentIndex(3);
            ui->dimension_count->setCurrentIndex(0);
        }
        else if (FieldNameIs(hash, "color"))
        {
            ui->field_type->setCurrentIndex(2);
            ui->dimension_count->setCurrentIndex(3);
            label_components({_td("red_channel_abv", "R"), _td("green_channel_abv", "G"), _td("blue_channel_abv", "B"),
                              _td("alpha_channel_abv", "A")});
        }
        else if (FieldNameIs(hash, "texture"))
        {
            ui->field_type->setCurrentIndex(1);
            ui->dimension_count->setCurrentIndex(0);
            label_components(axes);
        }
        else if (FieldNameIs(hash, "roll") || FieldNameIs(hash, "pitch") || FieldNameIs(hash, "distance"))
        {
            // These parameters set no component texts, so the buttons keep those of the previous
            // field.
            ui->field_type->setCurrentIndex(1);
            ui->dimension_count->setCurrentIndex(0);
        }
        else if (FieldNameIs(hash, "position") || FieldNameIs(hash, "normal") || FieldNameIs(hash, "tangent") ||
                 FieldNameIs(hash, "bitangent"))
        {
            ui->field_type->setCurrentIndex(1);
            ui->dimension_count->setCurrentIndex(1);
            label_components(unit_axes(position_unit));
        }
        else if (FieldNameIs(hash, "rotation"))
        {
            ui->field_type->setCurrentIndex(1);
            ui->dimension_count->setCurrentIndex(1);
            label_components(unit_axes(rotation_unit));
        }
        else
        {
            // A name not known here starts as Number, and its combos can be used only if custom
            // fields are allowed.
            other_name = true;
            ui->field_type->setCurrentIndex(0);
            ui->field_type->setEnabled(custom_fields);
            ui->dimension_count->setEnabled(custom_fields);
        }
    }
    ResizeVisibleAnimation::run(ui->field_type, false, true, duration, 0);
    int const type = ui->field_type->currentIndex();
    bool const dimensions = other_name && custom_fields && (type == 1 || type == 2);
    ResizeVisibleAnimation::run(ui->dimension_count, dimensions, true, duration, 0);
    updateDimensionWidgets();
}

void FieldChooser::updateDimensionWidgets()
{
    int const duration = animationDuration();
    ResizeVisibleAnimation::run(ui->dim_widget, false, true, duration, 160);
    // The buttons start at delays 30, 60, 90 and 120, and the widget around them follows at 160,
    // after the last button has started.
    int delay = 30;
    for (QRadioButton* const button : {ui->x_button, ui->y_button, ui->z_button, ui->w_button})
    {
        ResizeVisibleAnimation::run(button, false, true, duration, delay);
        delay += 30;
    }
}

void FieldChooser::clearDimensionButtons()
{
    for (QRadioButton* const button : {ui->x_button, ui->y_button, ui->z_button, ui->w_button})
    {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted for the change and then restored; without this one button would stay checked.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

// --- Slots ----------------------------------------------------------------------------------------------

void FieldChooser::onDelete()
{
    // Only signals; the field keeps its value, unlike in clearButtonClicked.
    emit cleared();
}

void FieldChooser::onAccepted()
{
    emit accepted();
}

void FieldChooser::clearButtonClicked()
{
    setField(DesignParameter(String("none")), TypeInfo{});
    updateFieldLists();
    // Sent last, so listeners already find the field set to "none".
    emit cleared();
}

void FieldChooser::stopClearSignalTimer() {}

void FieldChooser::channelEditedSlot()
{
    QCustomComboBox& names = *ui->field_name;
    int const index = names.currentIndex();
    // A name counts as typed when nothing is selected or the text no longer matches the selected
    // entry: with "Normal" selected and "Normal2" typed, the index may still point at "Normal" but
    // the texts differ.
    bool const typed = names.isEditable() && (index < 0 || names.currentText() != names.itemText(index));
    if (typed)
        field = DesignParameter(names.getValue());
    else if (index >= 0 && static_cast<unsigned>(index) < available_fields.size())
        field = available_fields[static_cast<unsigned>(index)];
    clearDimensionButtons();
    checkComponentButton(field.component());
    updateTypeWidgets();
    emit edited();
}

void FieldChooser::dimensionsEditedSlot()
{
    updateDimensionWidgets();
    emit edited();
}

void FieldChooser::typeEditedSlot()
{
    dimensionsEditedSlot();
}

void FieldChooser::defaultValueEditedSlot()
{
    field.setDefaultValue(ui->default_value->getValue());
    emit edited();
}

void FieldChooser::dimensionIndexEdited()
{
    // Component 0 stands unless the type is Vector or Color, so a button left checked from an
    // earlier field has no effect on Number or Text.
    std::uint32_t component = 0;
    int const type = ui->field_type->currentIndex();
    if (type == 1 || type == 2)
    {
        std::array<QRadioButton*, 4> const buttons{ui->x_button, ui->y_button, ui->z_button, ui->w_button};
        for (std::uint32_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
            {
                component = i;
                break;
            }
    }
    // Read before the field is replaced, because the available entry brings its own default value
    // and would discard what the user entered.
    String const default_text = ui->default_value->getValue();
    for (DesignParameter const& available : available_fields)
    {
        // Prefers a listed field with the same parameter: with z checked, the entry of that
        // parameter with component 2 becomes current and the name combo follows it.
        if (available.parameterName() == field.parameterName() && available.component() == component)
        {
            field = available;
            field.setDefaultValue(default_text);
            ui->field_name->setValue(available.stringID());
            emit edited();
            return;
        }
    }
    // No listed field has this component, so the current field is kept and only its component
    // changes.
    field.setComponent(component);
    emit edited();
}
} // namespace KALTO
