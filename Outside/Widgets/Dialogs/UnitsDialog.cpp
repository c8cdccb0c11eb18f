/*
 * Shows and edits the units of a UnitManager, which holds the real state; the widgets only mirror
 * it. The constructor builds a row for each category that has options and a current unit, and
 * registers a listener per row. A pick goes to the manager through setUnit, and the listener
 * brings the result back by calling showCurrent, which selects the option and updates the
 * sub-units and the spatial label. The display switches are stored as flags, and applyRowParts
 * combines them with each row's own visibility. Combo positions are used as indexes into the
 * manager's option lists, so both must keep the same order.
 */
#include "Outside/Widgets/Dialogs/UnitsDialog.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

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
    // A category without a title of its own falls back to the text StringStream gives for its
    // enumerator.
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

TranslatedString UnitsDialogDefaultText()
{
    return TranslatedString(Translator::DefaultLabel("Default"), "Default");
}

bool UnitsDialogHasSpatialLabel(UnitCategory category)
{
    return category == UnitCategory::COORDINATE || category == UnitCategory::DISTANCE;
}
} // namespace

UnitsDialog::UnitsDialog(UnitManager& manager, QWidget* parent) : QWidget(parent), m_manager(manager)
{
    // The title that a wizard or a tab shows for the page.
    setWindowTitle(StringStream<QString>::fromString(PageTitle().translation()));
    auto* const outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_rows_widget = new QWidget(this);
    m_form = new QFormLayout(m_rows_widget);
    auto* const form = m_form;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_rows_widget);
    outer->addWidget(m_scroll);
    // LATLON bounds the loop, so a category numbered above it would get no row; the value 0 is
    // skipped.
    for (std::uint32_t number = 1; number <= static_cast<std::uint32_t>(UnitCategory::LATLON); ++number)
    {
        auto const category = static_cast<UnitCategory>(number);
        Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(category);
        if (options.isEmpty() || m_manager.unit(category).get() == nullptr)
            continue;
        auto* const field = new QWidget(m_rows_widget);
        auto* const line = new QHBoxLayout(field);
        line->setContentsMargins(0, 0, 0, 0);
        auto* const combo = new QComboBox(field);
        auto* const sub_combo = new QComboBox(field);
        auto* const default_button = new QPushButton(field);
        line->addWidget(combo, 1);
        line->addWidget(sub_combo, 1);
        line->addWidget(default_button);
        form->addRow(new QCustomLabel(CategoryTitle(category), m_rows_widget), field);
        QLabel* spatial_label = nullptr;
        if (UnitsDialogHasSpatialLabel(category))
        {
            spatial_label = new QLabel(m_rows_widget);
            form->addRow(QString(), spatial_label);
        }
        Row const row{category, combo, sub_combo, default_button, spatial_label, true};
        // The row is stored before its listener is registered, because the listener finds it
        // through rowFor.
        m_rows.push_back(row);
        fillLabels(row);
        // The lambdas capture the category and not the row's address, since m_rows may move its
        // elements while it grows. The activated signal comes only from the user's choice, so
        // setting the index in showCurrent does not count as a pick.
        connect(combo, &QComboBox::activated, this, [this, category](int index) { onPicked(category, index); });
        connect(sub_combo, &QComboBox::activated, this,
                [this, category](int index) { onSubUnitPicked(category, index); });
        connect(default_button, &QPushButton::clicked, this, [this, category]() { setToDefault(category); });
        auto* const listener = new QTResourceListener(
            [this, category]()
            {
                if (Row const* const shown = rowFor(category))
                    showCurrent(*shown);
            },
            this);
        m_manager.unitResource(category).addListener(listener, true);
        m_listeners.push_back(listener);
        showCurrent(row);
    }
    retranslateButtons();
    for (Row const& row : m_rows)
        applyRowParts(row);
}

UnitsDialog::~UnitsDialog()
{
    // The listeners are also children of the dialog, but the base class would delete them only
    // after m_rows is destroyed, and their callback reads m_rows.
    for (QTResourceListener* listener : m_listeners)
        delete listener;
}

// Refills the option texts in the order of unitOptions, which onPicked relies on. Clearing loses
// the selection, so a call to showCurrent has to follow.
void UnitsDialog::fillLabels(Row const& row)
{
    Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(row.category);
    // Clearing and adding items change the current index, which must not reach others connected to
    // the combo.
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

// Brings the whole row in line with the manager: the selected option, then the sub-units and the
// spatial label that depend on the unit.
void UnitsDialog::showCurrent(Row const& row)
{
    Buffer<ConstPointer<UnitOption>> const options = m_manager.unitOptions(row.category);
    ConstPointer<UnitOption> const active = UnitManager::ActiveOption(options, m_manager.unit(row.category));
    // Stays -1 when no option is active, which leaves the combo without a selection.
    int index = -1;
    for (std::uint32_t i = 0; i < options.size(); ++i)
        if (active.get() != nullptr && options[i].get() == active.get())
            index = static_cast<int>(i);
    {
        QSignalBlocker const quiet(row.combo);
        row.combo->setCurrentIndex(index);
    }
    showSubUnits(row);
    showSpatialLabel(row);
    // Other sub-units or axis texts can change the size the rows need.
    if (m_autosize)
        adjustSize();
}

// Rebuilds the list from scratch, because another active option brings other sub-units. With no
// active option the list is empty and the combo hidden.
void UnitsDialog::showSubUnits(Row const& row)
{
    ConstPointer<Unit> const current = m_manager.unit(row.category);
    ConstPointer<UnitOption> const active = UnitManager::ActiveOption(m_manager.unitOptions(row.category), current);
    Buffer<ConstPointer<UnitOption>> const subs = active ? active->subOptions() : Buffer<ConstPointer<UnitOption>>();
    QSignalBlocker const quiet(row.sub_combo);
    row.sub_combo->clear();
    int index = -1;
    for (std::uint32_t i = 0; i < subs.size(); ++i)
    {
        TranslatedString title = subs[i]->title();
        title.retranslate();
        row.sub_combo->addItem(StringStream<QString>::fromString(title.translation()));
        // The first sub-unit that has the current unit as a member wins: if those at 1 and 3 both
        // match, 1 is selected.
        if (index < 0 && subs[i]->hasMemberUnit(current))
            index = static_cast<int>(i);
    }
    row.sub_combo->setCurrentIndex(index);
    // All three conditions are tested here, so a refresh from a listener cannot bring back a combo
    // in a hidden row or one that was switched off.
    row.sub_combo->setVisible(row.visible && m_allow_sub_units && !subs.isEmpty());
}

void UnitsDialog::showSpatialLabel(Row const& row)
{
    if (row.spatial_label == nullptr)
        return;
    ConstPointer<Unit> const unit = m_manager.unit(row.category);
    QStringList parts;
    if (unit)
    {
        // A coordinate lists three axes, a distance only axis 0. With several axes, a name "East"
        // and abbreviation "m" give "East (m)", and the axes are joined by commas; a single axis
        // or one without a name shows the abbreviation alone.
        std::uint8_t const axes = row.category == UnitCategory::COORDINATE ? 3 : 1;
        for (std::uint8_t axis = 0; axis < axes; ++axis)
        {
            TranslatedString name = unit->translatedAxisName(axis);
            name.retranslate();
            TranslatedString abbreviation = unit->abbreviation(axis);
            abbreviation.retranslate();
            QString const shown = StringStream<QString>::fromString(abbreviation.translation());
            QString const axis_name = StringStream<QString>::fromString(name.translation());
            if (axes == 1 || axis_name.isEmpty())
                parts << shown;
            else
                parts << QStringLiteral("%1 (%2)").arg(axis_name, shown);
        }
    }
    row.spatial_label->setText(parts.join(QStringLiteral(", ")));
}

// Must run after a change of row.visible or of a display flag. It sets visibility and refills the
// sub-units, but leaves the option selection and the spatial text to showCurrent.
void UnitsDialog::applyRowParts(Row const& row)
{
    // The form knows the row by its field widget, which is the combo's parent; hiding the row
    // takes its title label along.
    m_form->setRowVisible(row.combo->parentWidget(), row.visible);
    if (row.spatial_label != nullptr)
        m_form->setRowVisible(row.spatial_label, row.visible && m_spatial_labels);
    row.default_button->setVisible(row.visible && m_default_buttons);
    showSubUnits(row);
}

void UnitsDialog::onPicked(UnitCategory category, int index)
{
    Buffer<ConstPointer<UnitOption>> const choices = m_manager.unitOptions(category);
    // The options are fetched anew, so the index is checked against the present list; the negative
    // test comes first because the cast would turn -1 into a huge number.
    if (index < 0 || static_cast<std::uint32_t>(index) >= choices.size())
        return;
    m_manager.setUnit(category, choices[static_cast<std::uint32_t>(index)]->unit());
    // Sent even when the user picks the option that was already active, unlike in setToDefault.
    emit edited();
}

void UnitsDialog::onSubUnitPicked(UnitCategory category, int index)
{
    // The index counts within the sub-units of the active option, so that option is looked up
    // first.
    ConstPointer<UnitOption> const active =
        UnitManager::ActiveOption(m_manager.unitOptions(category), m_manager.unit(category));
    if (!active || index < 0)
        return;
    Buffer<ConstPointer<UnitOption>> const subs = active->subOptions();
    if (static_cast<std::uint32_t>(index) >= subs.size())
        return;
    m_manager.setUnit(category, subs[static_cast<std::uint32_t>(index)]->unit());
    emit edited();
}

void UnitsDialog::setToDefault(UnitCategory category)
{
    // A temporary manager set to its defaults supplies the unit, so the other categories of
    // m_manager keep theirs.
    UnitManager defaults;
    defaults.setToDefaultMetric(false);
    ConstPointer<Unit> const unit = defaults.unit(category);
    if (!unit)
        return;
    ConstPointer<Unit> const before = m_manager.unit(category);
    m_manager.setUnit(category, unit);
    // Compares the unit objects before and after, so a button press that changes nothing sends no
    // signal.
    if (m_manager.unit(category).get() != before.get())
        emit edited();
}

void UnitsDialog::retranslateButtons()
{
    QString const text = StringStream<QString>::fromString(UnitsDialogDefaultText().translation());
    for (Row const& row : m_rows)
        row.default_button->setText(text);
}

// The pointer leads into m_rows and stays valid once the constructor is done, as no rows are added
// later.
UnitsDialog::Row const* UnitsDialog::rowFor(UnitCategory category) const
{
    for (Row const& row : m_rows)
        if (row.category == category)
            return &row;
    return nullptr;
}

void UnitsDialog::setAngleAndMeasureRowsVisible(bool visible)
{
    for (UnitCategory const category : {UnitCategory::ANGLE, UnitCategory::SURFACE_AREA, UnitCategory::VOLUME})
        setCategoryVisible(category, visible);
}

void UnitsDialog::setAllowSubUnits(bool allow)
{
    m_allow_sub_units = allow;
    for (Row const& row : m_rows)
        applyRowParts(row);
}

void UnitsDialog::setDefaultButtonsVisible(bool visible)
{
    m_default_buttons = visible;
    for (Row const& row : m_rows)
        applyRowParts(row);
}

void UnitsDialog::setSpatialLabelsVisible(bool visible)
{
    m_spatial_labels = visible;
    for (Row const& row : m_rows)
        applyRowParts(row);
}

void UnitsDialog::setUseScrollArea(bool use)
{
    // Moving the rows is only right from the other state; the flag starts as true because the
    // constructor puts them in the scroll area.
    if (use == m_use_scroll_area)
        return;
    m_use_scroll_area = use;
    auto* const outer = static_cast<QVBoxLayout*>(layout());
    if (use)
    {
        outer->removeWidget(m_rows_widget);
        m_scroll->setWidget(m_rows_widget);
        m_scroll->show();
    }
    else
    {
        // The scroll area gives up the rows before the dialog adopts them. Changing the parent
        // hides a widget, so the rows are shown again explicitly.
        m_scroll->takeWidget();
        m_rows_widget->setParent(this);
        outer->addWidget(m_rows_widget);
        m_rows_widget->show();
        m_scroll->hide();
    }
    if (m_autosize)
        adjustSize();
}

QComboBox* UnitsDialog::subUnitComboFor(UnitCategory category) const
{
    Row const* const row = rowFor(category);
    return row != nullptr ? row->sub_combo : nullptr;
}

QPushButton* UnitsDialog::defaultButtonFor(UnitCategory category) const
{
    Row const* const row = rowFor(category);
    return row != nullptr ? row->default_button : nullptr;
}

QLabel* UnitsDialog::spatialLabelFor(UnitCategory category) const
{
    Row const* const row = rowFor(category);
    return row != nullptr ? row->spatial_label : nullptr;
}

void UnitsDialog::setAutosize(bool autosize)
{
    m_autosize = autosize;
    if (autosize)
        adjustSize();
}

void UnitsDialog::resetToDefaultUnits()
{
    // Does not send edited itself; the rows follow through their listeners.
    m_manager.setToDefaultMetric(false);
}

void UnitsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        setWindowTitle(StringStream<QString>::fromString(PageTitle().translation()));
        retranslateButtons();
        // Refilling drops each combo's selection, so showCurrent restores it from the manager; no
        // unit changes.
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
    for (Row& row : m_rows)
        if (row.category == category)
        {
            // Kept in the row so that later calls of the display switches, which go through all
            // rows, do not reveal a hidden one. A category without a row is ignored.
            row.visible = visible;
            applyRowParts(row);
        }
}

QComboBox* UnitsDialog::comboFor(UnitCategory category) const
{
    for (Row const& row : m_rows)
        if (row.category == category)
            return row.combo;
    return nullptr;
}
} // namespace KALTO
