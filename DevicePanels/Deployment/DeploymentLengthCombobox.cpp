/*
 * Offers lengths in metres whose values stay plain numbers while their labels follow the
 * deployment unit. The lists go through fill, which carries the length entered so far across the
 * rebuild. updateDistanceDropdown makes the list from 1, 2 and the saved text, and runs after a
 * unit change, new saved text from the owner or a save in the context menu.
 */
#include "DevicePanels/Deployment/DeploymentLengthCombobox.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "DevicePanels/Deployment/DeploymentUnit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QAction>
#include <QMenu>
#include <cmath>

namespace KALTO
{
namespace
{
// Entry values, saved text and the search for duplicates share this conversion, so that equal
// lengths give equal text.
String LengthText(double length)
{
    String text;
    StringStream<double>::toString(length, text);
    return text;
}

String Saved(double length)
{
    // The bar on each side makes a search match whole lengths: "|3.5|" is not found in "|13.5|".
    return String("|") + LengthText(length) + "|";
}
} // namespace

DeploymentLengthCombobox::DeploymentLengthCombobox(QWidget* parent) : QCustomComboBox(parent)
{
    setAllowCustom(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DeploymentLengthCombobox::showContextMenu);
    setCustomUnit(String(DeploymentUnit::DeploymentLengthUnitName()), UnitCategory::DISTANCE, 255);
    // The labels hold finished text with the unit in it, so a change of unit needs a rebuild.
    UnitManager::DefaultManager()
        .unitResource(UnitCategory::DISTANCE)
        .addListener(new QTResourceListener([this]() { updateDistanceDropdown(); }, this));

    QCustomValidator const* const own = customValidator();
    // The present validator is read-only here, so its settings are carried over one by one into a
    // copy that then gets its own limits; a setting not carried over would be lost.
    QCustomValidator copy;
    copy.setRegex(own->regex());
    copy.setUnit(own->unit(), own->axis());
    copy.mode = own->mode;
    copy.step = own->step;
    copy.allow_empty = own->allow_empty;
    copy.free_text = own->free_text;
    copy.custom_check = own->custom_check;
    copy.maximum = 500;
    copy.minimum = -500;
    copy.extra_number = 8;
    copy.extra_count = 8;
    copy.extra_flags = {1, 0, 1, 0, 0, 0, 0};
    setCustomValidator(copy);
}

DeploymentLengthCombobox::~DeploymentLengthCombobox() = default;

TranslatedString DeploymentLengthCombobox::DistanceValueString(double meters, bool native_only)
{
    UnitManager& manager = UnitManager::DefaultManager();
    String const name(DeploymentUnit::DeploymentLengthUnitName());
    // The special unit registered under the deployment name goes before the general distance unit;
    // metres serve when the result is null.
    ConstPointer<Unit> unit =
        manager.hasSpecialUnit(name) ? manager.specialUnit(name) : manager.unit(UnitCategory::DISTANCE);
    ConstPointer<Unit> const meter_unit = UnitDefinitions::Meters();
    if (!unit)
        unit = meter_unit;
    String const in_meters = meter_unit->convertToString(meters, false, 0, 1, 0, true, 0);
    // Without this return metres would appear twice, once as the unit and once in brackets.
    if (*unit == *meter_unit)
        return TranslatedString(in_meters);
    if (native_only)
        return TranslatedString(unit->convertToString(meters, false, 0, 1, 0, true, 0));
    TranslatedString text = _td("deployment_combo_value_meters_and_native", "[unit_value] ([meters_value])");
    text.replace(String("[unit_value]"), unit->convertToString(meters, false, 0, 2, 0, true, 0));
    text.replace(String("[meters_value]"), in_meters);
    return text;
}

double DeploymentLengthCombobox::currentLength() const
{
    // NaN stands for no length, because 0 is a length too; fill tests for it.
    double value = std::nan("");
    StringStream<double>::fromString(getValue(), value);
    return value;
}

void DeploymentLengthCombobox::fill(Buffer<double> const& lengths)
{
    double const remembered = currentLength();
    Buffer<String> values;
    Buffer<TranslatedString> labels;
    for (double const length : lengths)
    {
        values.add(LengthText(length));
        labels.add(DistanceValueString(length, false));
    }
    setup(_t("Length"), values, labels);
    // Position 1 is the second entry, 2 m in the built-in list; a length remembered from before
    // setup then overrides it.
    setCurrentIndex(1);
    if (!std::isnan(remembered))
        setValue(LengthText(remembered));
}

void DeploymentLengthCombobox::updateDistanceDropdown()
{
    refreshWidget();
    Buffer<double> lengths{1.0, 2.0};
    if (!m_custom_settings.isEmpty())
    {
        StringBuffer parts;
        // Empty parts between the doubled bars are dropped: "|3.5||4|" adds 3.5 and 4 after 1 and
        // 2.
        m_custom_settings.splitString('|', parts, false);
        for (String const& part : parts)
        {
            double length = std::nan("");
            StringStream<double>::fromString(part, length);
            if (!std::isnan(length))
                lengths.add(length);
        }
    }
    fill(lengths);
}

void DeploymentLengthCombobox::setLengths(Buffer<double> const& lengths)
{
    fill(lengths);
}

void DeploymentLengthCombobox::setCustomDeploymentSettings(String const& settings)
{
    if (settings == m_custom_settings)
        return;
    m_custom_settings = settings;
    updateDistanceDropdown();
}

void DeploymentLengthCombobox::showContextMenu(QPoint const& point)
{
    double const value = getUnitValue(true);
    QMenu menu(this);
    QAction* save = nullptr;
    QAction* clear = nullptr;
    // The built-in lengths and those already saved are not offered for saving.
    if (!std::isnan(value) && value != 1.0 && value != 2.0 && !m_custom_settings.hasSubString(Saved(value)))
        save = menu.addAction(StringStream<QString>::fromString(_t("Save Distance").translation()));
    if (!m_custom_settings.isEmpty())
        clear = menu.addAction(StringStream<QString>::fromString(_t("Clear Custom Distances").translation()));
    if (menu.isEmpty())
        return;
    QAction* const chosen = menu.exec(mapToGlobal(point));
    // Must come before the comparisons: an action not offered is null too, and a dismissed menu
    // would match it.
    if (chosen == nullptr)
        return;
    if (chosen == save)
    {
        m_custom_settings += Saved(value);
        updateDistanceDropdown();
        emit customDeploymentSettingsChangedSignal();
    }
    else if (chosen == clear)
    {
        m_custom_settings.clear();
        emit customDeploymentSettingsChangedSignal();
    }
}
} // namespace KALTO
