#include "Outside/Widgets/Dialogs/UnitsDialog.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QSignalBlocker>

namespace KALTO
{
namespace
{
TranslatedString CategoryTitle(UnitCategory category)
{
    switch (category)
    {
    case UnitCategory::ANGLE:
        return TranslatedString("unit_category_angle", "Angle");
    case UnitCategory::ORIENTATION:
        return TranslatedString("unit_category_orientation", "Orientation");
    case UnitCategory::DISTANCE:
        return TranslatedString("unit_category_distance", "Distance");
    case UnitCategory::COORDINATE:
        return TranslatedString("unit_category_coordinate", "Coordinates");
    case UnitCategory::SURFACE_AREA:
        return TranslatedString("unit_category_area", "Area");
    case UnitCategory::VOLUME:
        return TranslatedString("unit_category_volume", "Volume");
    case UnitCategory::WEIGHT:
        return TranslatedString("unit_category_weight", "Weight");
    case UnitCategory::LATLON:
        return TranslatedString("unit_category_latlon", "Latitude and Longitude");
    default:
        break;
    }
    String name;
    StringStream<UnitCategory>::toString(category, name);
    return TranslatedString(name);
}
} // namespace

namespace
{
TranslatedString PageTitle()
{
    return TranslatedString(Translator::DefaultLabel("Units"), "Units");
}
} // namespace

UnitsDialog::UnitsDialog(UnitManager& manager, QWidget* parent) : QWidget(parent), m_manager(manager)
{
    // The title that a wizard or a tab shows for the page.
    setWindowTitle(StringStream<QString>::fromString(PageTitle().translation()));
    auto* const form = new QFormLayout(this);
    for (std::uint32_t number = 1; number <= static_cast<std::uint32_t>(UnitCategory::LATLON); ++number)
    {
        auto const category = static_cast<UnitCategory>(number);
        Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(category);
        if (options.isEmpty() || m_manager.unit(category).get() == nullptr)
            continue;
        auto* const combo = new QComboBox(this);
        form->addRow(new QCustomLabel(CategoryTitle(category), this), combo);
        Row const row{category, combo};
        m_rows.push_back(row);
        fillLabels(row);
        connect(combo, &QComboBox::activated, this,
                [this, category](int index)
                {
                    Buffer<ConstPointer<UnitOption>> const choices = m_manager.unitOptions(category);
                    if (index >= 0 && static_cast<std::uint32_t>(index) < choices.size())
                    {
                        m_manager.setUnit(category, choices[static_cast<std::uint32_t>(index)]->unit());
                        emit edited();
                    }
                });
        auto* const listener = new QTResourceListener([this, row]() { showCurrent(row); }, this);
        m_manager.unitResource(category).addListener(listener, true);
        m_listeners.push_back(listener);
        showCurrent(row);
    }
}

UnitsDialog::~UnitsDialog()
{
    for (QTResourceListener* listener : m_listeners)
        delete listener;
}

void UnitsDialog::fillLabels(Row const& row)
{
    Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(row.category);
    QSignalBlocker const quiet(row.combo);
    row.combo->clear();
    for (ConstPointer<UnitOption> const& option : options)
    {
        // The option's title may hold the text of the language it was first shown in.
        TranslatedString title = option->title();
        title.retranslate();
        row.combo->addItem(StringStream<QString>::fromString(title.translation()));
    }
}

void UnitsDialog::refreshUnitsDialog()
{
    for (Row const& row : m_rows)
    {
        fillLabels(row);
        showCurrent(row);
    }
}

void UnitsDialog::showCurrent(Row const& row)
{
    Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(row.category);
    ConstPointer<UnitOption> const active = UnitManager::ActiveOption(options, m_manager.unit(row.category));
    int index = -1;
    for (std::uint32_t i = 0; i < options.size(); ++i)
        if (active.get() != nullptr && options[i].get() == active.get())
            index = static_cast<int>(i);
    QSignalBlocker const quiet(row.combo);
    row.combo->setCurrentIndex(index);
    if (m_autosize)
        adjustSize();
}

void UnitsDialog::setAutosize(bool autosize)
{
    m_autosize = autosize;
    if (autosize)
        adjustSize();
}

void UnitsDialog::resetToDefaultUnits()
{
    m_manager.setToDefaultMetric(false);
}

void UnitsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        setWindowTitle(StringStream<QString>::fromString(PageTitle().translation()));
        for (Row const& row : m_rows)
        {
            fillLabels(row);
            showCurrent(row);
        }
    }
    QWidget::changeEvent(event);
}

void UnitsDialog::setCategoryVisible(UnitCategory category, bool visible)
{
    QComboBox* const combo = comboFor(category);
    if (combo == nullptr)
        return;
    combo->setVisible(visible);
    if (auto* const form = qobject_cast<QFormLayout*>(layout()))
        if (QWidget* const label = form->labelForField(combo))
            label->setVisible(visible);
}

QComboBox* UnitsDialog::comboFor(UnitCategory category) const
{
    for (Row const& row : m_rows)
        if (row.category == category)
            return row.combo;
    return nullptr;
}
} // namespace KALTO
