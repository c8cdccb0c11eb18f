/*
 * Turns one column's definition into cell content, edits, header text and sort order. A call first
 * goes through getTarget, which walks the path from the row's object to the one the cell is about;
 * parameter columns then read that object with an accumulator and write it with a setter. Sorting
 * has a route of its own: SortKeyReader reads a key per row, sortCell draws the single value out
 * of it, and sortStep compares two cells, going back to the keys where the cells do not suffice.
 * Nothing here takes a lock, so the caller must hold the registry's.
 */
#include "KALTO/Tables/ModelTableColumnSpec.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Parameters/DesignParameterSetter.h"
#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QGuiApplication>
#include <QPalette>
#include <QString>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Has the same value as DesignTableModel::PressedRole. The two must change together, or data would
// stop answering for pressed cells.
constexpr int ColumnSpecPressedRole = Qt::UserRole + 1;

QString ColumnSpecQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

/// An accumulator set up as every cell reads: text rows, only the models handed over, the column's number
/// format.
void SetupColumnAccumulator(DesignParameterAccumulator& accumulator, ModelTableColumnSpec const& spec,
                            Model const& defaults, bool display)
{
    accumulator.setOption(ModelIterator::descend_option, false);
    accumulator.setOption(ModelIterator::keep_values_option, true);
    accumulator.setDisplay(display);
    accumulator.setToDefaults(defaults);
    accumulator.setMinDecimals(spec.first_format);
    accumulator.setMaxDecimals(spec.second_format);
}

/// The lengths of a line a table shows: its length and its horizontal and vertical parts.
bool ColumnSpecMeasuredLength(DesignParameter const& parameter)
{
    if (parameter.kind() != DesignParameter::Kind::SPECIAL)
        return false;
    DesignParameter::SpecialParameter const special = parameter.specialParameter();
    return special == DesignParameter::SpecialParameter::LENGTH ||
           special == DesignParameter::SpecialParameter::HORIZONTAL_DISTANCE ||
           special == DesignParameter::SpecialParameter::VERTICAL_DISTANCE;
}

/// The children a child step chooses among: of the type when one is given.
ModelBuffer ColumnSpecChildren(Model const& model, String const& type)
{
    if (!type.isEmpty())
        return model.getChildrenByType(type);
    return model.getChildren();
}

// Prefers the number the accumulator kept and parses the text only where that number is absent or
// NaN. The value starts as NaN, so a text that sets nothing counts as no number.
double ColumnSpecNumber(StringBuffer const& values, Buffer<double> const& numbers, std::uint32_t i)
{
    if (i < numbers.size() && !std::isnan(numbers[i]))
        return numbers[i];
    double value = std::numeric_limits<double>::quiet_NaN();
    StringStream<double>::fromString(values[i], value);
    return value;
}
} // namespace

ModelTableColumnSpec::ModelTableColumnSpec() = default;

ModelTableColumnSpec::ModelTableColumnSpec(std::function<void(UUID)> const& callback_)
    : kind(SPECIAL_CALLBACK), callback(callback_)
{
}

ModelTableColumnSpec::ModelTableColumnSpec(TranslatedString const& text, String const& icon,
                                           std::function<void(UUID)> const& callback_)
    : kind(SPECIAL_CALLBACK), cell_text(text), cell_icon(icon), callback(callback_)
{
}

// The two formats serve as the least and the most decimals, so 2 here lets a number show at most
// two.
ModelTableColumnSpec::ModelTableColumnSpec(DesignParameter const& parameter_)
    : kind(PARAMETER), may_edit(true), second_format(2), parameter(parameter_)
{
}

ModelTableColumnSpec::ModelTableColumnSpec(DesignParameter const& parameter_, Buffer<RelativePathObject> path_)
    : kind(PARAMETER), may_edit(true), second_format(2), parameter(parameter_), path(std::move(path_))
{
}

ModelTableColumnSpec::ModelTableColumnSpec(ModelTableType kind_) : kind(kind_), may_edit(true), second_format(2) {}

// Relation 0 climbs to the parent, 1 takes the last child, and 10 and above take the child at
// relation minus 10. A path of 0 then 12 therefore ends at the third child of the object's parent.
// An empty path gives the object itself, and a step that finds nothing makes the next one return
// the invalid object.
DesignObject ModelTableColumnSpec::getTarget(DesignObject const& object, bool create) const
{
    DesignObject current = object;
    for (RelativePathObject const& step : path)
    {
        if (!current.isValid())
            return current;
        if (step.relation == 0)
        {
            if (current.isDesignType(1))
                current = Model(current).getParent();
            // Tests the result of the move above, not the starting object. If that move reached an
            // object of type 2, the walk climbs once more within the same step.
            if (current.isDesignType(2))
                current = Geometry(current).getParent();
            continue;
        }
        // A last-child step leaves an object that is not of type 1 as it is, and the walk goes on
        // from there.
        if (step.relation == 1 && !current.isDesignType(1))
            continue;
        Model const model(current);
        ModelBuffer children = ColumnSpecChildren(model, step.type);
        // The creator runs only when create is set, as setData does, and when no fitting child
        // exists. Reading a cell therefore never adds objects. The children are fetched again
        // because the first buffer was filled before the creation.
        if (children.isEmpty() && create && step.creator && model.isValid())
        {
            step.creator(model);
            children = ColumnSpecChildren(model, step.type);
        }
        if (step.relation == 1)
        {
            current = children.isEmpty() ? Model() : children[children.size() - 1];
            continue;
        }
        // Relations 2 to 9 reach no object: the index is then far past any child list.
        std::uint32_t const index = step.relation >= 10 ? step.relation - 10 : 0xFFFFFFFFu;
        // Relation 10 means the first child, so 12 gives index 2. An index past the end gives an
        // invalid object instead of reading outside the buffer.
        current = index < children.size() ? children[index] : Model();
    }
    return current;
}

StringBuffer ModelTableColumnSpec::collectValues(Buffer<Model> const& models, bool display) const
{
    if (models.isEmpty())
        return {};
    DesignParameterAccumulator accumulator(parameter, BitFlag(DesignParameterAccumulator::text_flag));
    SetupColumnAccumulator(accumulator, *this, models[0], display);
    // One model is read directly, without a walk. SortKeyReader walks even for one model, because
    // there a missing value has to leave no row.
    if (models.size() == 1)
        accumulator.accumulate(models[0], std::numeric_limits<double>::quiet_NaN());
    else
        accumulator.parseAll(models);
    return accumulator.values();
}

QVariant ModelTableColumnSpec::data(DesignObject const& object, int role) const
{
    // The pressed state, the fixed text and the fixed icon belong to the column, so they are
    // answered before the target is looked up and show even where the path leads nowhere.
    if (role == ColumnSpecPressedRole)
        return pressed;
    if (role == Qt::DisplayRole && !cell_text.isEmpty())
        return ColumnSpecQString(cell_text.translation());
    if (role == Qt::DecorationRole && !cell_icon.isEmpty())
        return QTIconManager::GetIconResourceBlocking(cell_icon, QIcon::Normal);
    DesignObject const target = getTarget(object, false);
    if (target.isValid() && kind == PARAMETER)
        return parameterData(target, role);
    return {};
}

QVariant ModelTableColumnSpec::parameterData(DesignObject const& target, int role) const
{
    TypeInfo const type = parameter.defaultType();
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
    {
        if (role == Qt::EditRole && !editable)
            return {};
        // These have no text of their own: a bool is drawn as a check box through CheckStateRole,
        // and the icon through DecorationRole.
        if (type.isBool || type.isColor ||
            parameter == DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents))
            return {};
        if (role == Qt::DisplayRole && ColumnSpecMeasuredLength(parameter))
        {
            // A measured length reads with its unit, as a person writes it; the edit text stays a bare number.
            DesignParameterAccumulator accumulator(
                parameter, BitFlag(DesignParameterAccumulator::text_flag | DesignParameterAccumulator::numbers_flag));
            SetupColumnAccumulator(accumulator, *this, Model(target), true);
            accumulator.accumulate(Model(target), std::numeric_limits<double>::quiet_NaN());
            // The parameter's own unit goes before its default one. Without a unit or a usable
            // number, control falls through to the plain text below.
            ConstPointer<Unit> const unit = parameter.unit() ? parameter.unit() : parameter.defaultUnit();
            if (!accumulator.numbers().isEmpty() && !std::isnan(accumulator.numbers()[0]) && unit)
                return ColumnSpecQString(
                    unit->convertToString(accumulator.numbers()[0], false, first_format, second_format, 0, true, 0));
        }
        StringBuffer const values = collectValues(Buffer<Model>{Model(target)}, role == Qt::DisplayRole);
        if (values.isEmpty())
            return {};
        return ColumnSpecQString(TranslatedString(values[0]).translation());
    }
    case Qt::DecorationRole:
    {
        if (!cell_icon.isEmpty())
            return QTIconManager::GetIconResourceBlocking(cell_icon, QIcon::Normal);
        if (parameter == DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents))
        {
            String const icon = target.getIcon();
            if (icon.isEmpty())
                return {};
            return QTIconManager::GetIconResourceBlocking(icon, QIcon::Normal);
        }
        if (parameter == DesignParameter(ModelProperty::STATUS_COLOR, DesignParameter::AllComponents))
        {
            String const icon = target.getIcon();
            if (icon.isEmpty())
                return {};
            RGBColor const color = target.getProperty<RGBColor>(ModelProperty::STATUS_COLOR);
            // Exactly this colour with alpha 0 counts as no status, and the cell stays without an
            // icon.
            if (color.r == 255 && color.g == 255 && color.b == 254 && color.a == 0)
                return {};
            // A status reads by its colour: the icon's lines take the colour itself whatever their own shade
            // (a black icon would stay black if shades were kept), and a dark ground gets a lighter colour.
            bool const dark_ground = QGuiApplication::palette().color(QPalette::Base).lightnessF() < 0.5;
            RGBColor const white(255, 255, 255);
            RGBColor const shown = dark_ground ? RGBColor::Average(color, white, 0.45f) : color;
            IconThemeSettings settings = QTIconManager::EffectiveIconTheme();
            String color_text;
            StringStream<RGBColor>::toString(color, color_text);
            // The name includes the ground and the colour, so themes with different colours also
            // have different names.
            settings.theme_name = String(dark_ground ? "Tree dark:" : "Tree:") + color_text;
            settings.follow_colors = true;
            settings.colors = {shown, shown, dark_ground ? shown : RGBColor::Average(shown, white, 0.5f)};
            return QTIconManager::GetIconResourceBlocking(icon, settings, QIcon::Normal);
        }
        return {};
    }
    case Qt::TextAlignmentRole:
        // In Qt's flags 0x82 is AlignRight with AlignVCenter and 0x81 is AlignLeft with
        // AlignVCenter: numbers line up on the right, all else on the left.
        return type.isNumber ? 0x82 : 0x81;
    case Qt::CheckStateRole:
    {
        if (!type.isBool)
            return {};
        StringBuffer const values = collectValues(Buffer<Model>{Model(target)}, true);
        bool checked = false;
        if (!values.isEmpty())
            StringStream<bool>::fromString(values[values.size() - 1], checked);
        // 2 and 0 are Qt::Checked and Qt::Unchecked. A target without a value reads as unchecked.
        return checked ? 2 : 0;
    }
    default:
        return {};
    }
}

bool ModelTableColumnSpec::setData(DesignObject const& object, QVariant const& value, int /*role*/)
{
    // Passing true lets the path create a missing child where its step has a creator, so an edit
    // can fill a cell that had no object behind it.
    DesignObject const target = getTarget(object, true);
    if (!target.isValid() || kind != PARAMETER)
        return false;
    String text;
    if (!parameter.defaultType().isBool)
    {
        QByteArray const utf8 = value.toString().toUtf8();
        text = String(utf8.constData(), unsigned(utf8.size()));
    }
    else if (parameter.name() == "visible_3d")
    {
        // Visibility takes the value as sent and bypasses the setter; it is not toggled like the
        // other check boxes.
        target.setDesignVisible(value.toBool());
        return false;
    }
    else
    {
        // A check box edit toggles: the value the view sends may be the current one.
        bool const next = !parameterData(target, Qt::CheckStateRole).toBool();
        // For a checked box parameterData gives 2, toBool makes that true, and false is written. A
        // missing value reads as 0, so its first edit writes true.
        StringStream<bool>::toString(next, text);
    }
    DesignParameterSetter setter(parameter, DesignParameterSetter::SetMode::REPLACE);
    // The same two options as in SetupColumnAccumulator, so an edit reaches the very object that
    // the cell reads.
    setter.setOption(ModelIterator::descend_option, false);
    setter.setOption(ModelIterator::keep_values_option, true);
    setter.setValues(Buffer<String>{text});
    setter.setToDefaults(Model(target));
    setter.parseAll(Model(target));
    return false;
}

String ModelTableColumnSpec::stringDisplayData(DesignObject const& object) const
{
    if (!cell_text.isEmpty())
        return cell_text.translation();
    DesignObject const target = getTarget(object, false);
    if (!target.isValid() || kind != PARAMETER)
        return {};
    StringBuffer const values = collectValues(Buffer<Model>{Model(target)}, true);
    if (values.isEmpty())
        return {};
    return TranslatedString(values[values.size() - 1]).translation();
}

TranslatedString ModelTableColumnSpec::headerTitle() const
{
    // Any non-empty title wins, even a single space, which is how a column keeps its header blank.
    if (!title.translation().isEmpty())
        return title;
    switch (kind)
    {
    case PARAMETER:
        return parameter.displayName();
    case MATERIAL:
        return _t("Display Settings");
    default:
        return {};
    }
}

bool ModelTableColumnSpec::isValid() const
{
    return kind != PARAMETER || !parameter.isIgnored();
}

bool ModelTableColumnSpec::isTextEditable() const
{
    // Bool parameters are left to isCheckEditable, so the two functions are never both true for
    // one column.
    return editable && (kind != PARAMETER || !parameter.defaultType().isBool);
}

bool ModelTableColumnSpec::isCheckEditable() const
{
    return editable && kind == PARAMETER && parameter.defaultType().isBool;
}

bool ModelTableColumnSpec::MaterialName(DesignObject const& object, String& name)
{
    Material material;
    // An object of type 4 is read as the material itself, while types 1 and 32 are asked for their
    // root material. When the result is false, name keeps its old content.
    if (object.isDesignType(4))
        material = Material(object);
    else if (object.isDesignType(1) || object.isDesignType(32))
        material = Model(object.record()).getRootMaterial(PrimitiveProperty::SOLID);
    if (!material.isValid())
        return false;
    name = material.displayName();
    return true;
}

ModelTableColumnSpec::SortKey ModelTableColumnSpec::sortKey(DesignObject const& object) const
{
    // Builds a reader for a single key. For many rows keep one SortKeyReader instead, so that its
    // accumulator is reused.
    return SortKeyReader(*this).read(object);
}

// Only the address is kept, so the spec must outlive the reader and must not move.
ModelTableColumnSpec::SortKeyReader::SortKeyReader(ModelTableColumnSpec const& spec) : m_spec(&spec) {}

// Defined here because destroying the accumulator needs its complete type, which is included
// above.
ModelTableColumnSpec::SortKeyReader::~SortKeyReader() = default;

ModelTableColumnSpec::SortKeyReader::SortKeyReader(SortKeyReader&&) noexcept = default;

ModelTableColumnSpec::SortKey ModelTableColumnSpec::SortKeyReader::read(DesignObject const& object)
{
    ModelTableColumnSpec const& spec = *m_spec;
    SortKey key;
    key.target = spec.getTarget(object, false);
    if (!key.target.isValid())
        return key;
    if (spec.kind == PARAMETER)
    {
        // The accumulator is made at the first valid target and kept for later rows. The number
        // test is stored with it, since it depends on the parameter and not on the row.
        if (!m_accumulator)
        {
            m_accumulator = std::make_unique<DesignParameterAccumulator>(
                spec.parameter,
                BitFlag(DesignParameterAccumulator::text_flag | DesignParameterAccumulator::numbers_flag));
            m_is_number = spec.parameter.defaultType().isNumber;
        }
        // A walk, as over both rows at once: a model without the value gives no row. The set-up forgets
        // the rows of the object before.
        Model const target(key.target);
        SetupColumnAccumulator(*m_accumulator, spec, target, true);
        m_accumulator->parseAll(target);
        key.values = m_accumulator->takeValues();
        key.numbers = m_accumulator->takeNumbers();
        key.is_number = m_is_number;
    }
    else if (spec.kind == MATERIAL)
        key.has_material = MaterialName(key.target, key.material);
    return key;
}

namespace
{
/// The two values of two keys, as one walk over both targets collects them; false unless there are two.
bool ColumnSpecSortPair(ModelTableColumnSpec::SortKey const& a, ModelTableColumnSpec::SortKey const& b,
                        String const*& first, String const*& second, double& first_number, double& second_number)
{
    if (a.values.size() + b.values.size() != 2)
        return false;
    // The index counts through a's values and then b's. With one value each, i = 0 is a's and i =
    // 1 becomes at = 0 in b.
    auto const value = [&a, &b](std::uint32_t i, double& number) -> String const*
    {
        ModelTableColumnSpec::SortKey const& key = i < a.values.size() ? a : b;
        std::uint32_t const at = i < a.values.size() ? i : i - a.values.size();
        number = ColumnSpecNumber(key.values, key.numbers, at);
        return &key.values[at];
    };
    // Both pointers lead into the keys, so they hold only as long as the keys are unchanged.
    first = value(0, first_number);
    second = value(1, second_number);
    return true;
}
} // namespace

bool ModelTableColumnSpec::isSortEqual(DesignObject const& a, DesignObject const& b) const
{
    return isSortEqual(sortKey(a), sortKey(b));
}

bool ModelTableColumnSpec::isSortLessThan(DesignObject const& a, DesignObject const& b) const
{
    return isSortLessThan(sortKey(a), sortKey(b));
}

bool ModelTableColumnSpec::isSortEqual(SortKey const& a, SortKey const& b) const
{
    // Rows that share a target, such as two children of one parent in an owner column, are equal
    // without any value being compared.
    if (a.target.record() == b.target.record())
        return true;
    if (!a.target.isValid() || !b.target.isValid())
        return false;
    switch (kind)
    {
    case PARAMETER:
    {
        String const* first = nullptr;
        String const* second = nullptr;
        double x = 0.0, y = 0.0;
        if (!ColumnSpecSortPair(a, b, first, second, x, y))
            return false;
        // NaN equals nothing, so two different targets without a number do not count as equal.
        if (a.is_number)
            return !std::isnan(x) && !std::isnan(y) && x == y;
        return *first == *second;
    }
    case MATERIAL:
        return a.has_material && b.has_material && a.material == b.material;
    default:
        return true;
    }
}

// Moves a single text out of the key, so the key no longer holds it afterwards. The cell also
// points to the key and to its target's record, so the key must stay alive and in place while the
// cell is used.
ModelTableColumnSpec::SortCell ModelTableColumnSpec::sortCell(SortKey& key) const
{
    SortCell cell;
    cell.target = key.target.record().get();
    cell.key = &key;
    cell.count = key.values.size();
    cell.is_number = key.is_number;
    if (kind == PARAMETER && cell.target != nullptr && cell.count == 1)
    {
        if (key.is_number)
            cell.number = ColumnSpecNumber(key.values, key.numbers, 0);
        else
            cell.text = std::move(key.values[0]);
    }
    return cell;
}

// Answers first when a goes before b, next when they tie, and not_first otherwise. It repeats the
// rules of isSortEqual and isSortLessThan for the common case, so a change to one must be made in
// the others too.
ModelTableColumnSpec::SortStep ModelTableColumnSpec::sortStep(SortCell const& a, SortCell const& b) const
{
    if (a.target == b.target)
        return SortStep::next;
    if (a.target == nullptr)
        return SortStep::first;
    if (b.target == nullptr)
        return SortStep::not_first;
    // Two single values are in the cells; a pair of keys with another count of values (whose texts stay in
    // the keys) is compared by the keys.
    if (kind == PARAMETER && a.count == 1 && b.count == 1)
    {
        if (a.is_number)
        {
            if (!std::isnan(a.number) && !std::isnan(b.number) && a.number == b.number)
                return SortStep::next;
            return a.number < b.number ? SortStep::first : SortStep::not_first;
        }
        if (a.text == b.text)
            return SortStep::next;
        return String::AlphaNumericCompare(a.text, b.text) ? SortStep::first : SortStep::not_first;
    }
    // A text moved out by sortCell is not missed here. One value against any other count never
    // adds up to two, so both comparisons return false before reading a text. Two values against
    // none do add up, but those texts were left in the key.
    if (isSortEqual(*a.key, *b.key))
        return SortStep::next;
    return isSortLessThan(*a.key, *b.key) ? SortStep::first : SortStep::not_first;
}

bool ModelTableColumnSpec::isSortLessThan(SortKey const& a, SortKey const& b) const
{
    if (a.target.record() == b.target.record())
        return false;
    // A missing target sorts before a valid one, as in sortStep. Two rows with the same record
    // were already answered above.
    if (!a.target.isValid())
        return true;
    if (!b.target.isValid())
        return false;
    switch (kind)
    {
    case PARAMETER:
    {
        String const* first = nullptr;
        String const* second = nullptr;
        double x = 0.0, y = 0.0;
        // Without exactly two values neither key is less than the other, and isSortEqual does not
        // call them equal either.
        if (!ColumnSpecSortPair(a, b, first, second, x, y))
            return false;
        if (a.is_number)
            return x < y;
        return String::AlphaNumericCompare(*first, *second);
    }
    case MATERIAL:
        // Objects without a material come after those with one, the reverse of missing targets,
        // which come first.
        if (!a.has_material)
            return false;
        if (!b.has_material)
            return true;
        return String::AlphaNumericCompare(a.material, b.material);
    default:
        // Columns of other kinds, such as buttons, have no order among valid targets; isSortEqual
        // treats these rows as equal.
        return false;
    }
}
} // namespace KALTO
