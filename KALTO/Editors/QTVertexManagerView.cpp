/*
 * Turns the vertices of the bound object into table cells and writes edited cells back. Values
 * flow from the target through one accumulator per parameter column, filled by collectValues, and
 * then through a small cache of finished texts that data() reads. Changing the target, the
 * columns, a unit or the object itself leads back to collectValues, wrapped in layout signals so
 * that views keep valid indexes. The vertex of a row comes from the first accumulator, which ties
 * hover, clicks, flags and edits to the same vertex. The column setters store their mode flags
 * before calling setParameters, because building and filling the accumulators reads them.
 */
#include "KALTO/Editors/QTVertexManagerView.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/PrimitiveLineSegmentEditor.h"
#include "KALTO/Editors/PrimitiveVertexEditor.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterSetter.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QSize>
#include <QStyle>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
TranslatedString VertexTableText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// The translated text is held as UTF-8 and has to be decoded as such, or letters outside ASCII
// would come out wrong.
QString VertexTableQText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

/// Rows whose status has one of these bits (hidden or locked vertices) cannot be edited.
constexpr std::uint8_t VertexTableLockedStatus = 0x04 | 0x02;

Buffer<DesignParameter> VertexTablePositions()
{
    Buffer<DesignParameter> parameters;
    // The x, y and z components of the vertex positions (the Design library's text form "position.x" reads
    // as a plain name here).
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        parameters.add(DesignParameter(VertexProperty::POSITION, axis));
    return parameters;
}

// Three NaN coordinates stand for "no point". hideMarker and onHovered hand this value to the
// marker update when there is no vertex to show, so no real position such as the origin has to be
// given up as a signal.
Vector<3, double> VertexTableNoPoint()
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    return Vector<3, double>(nan, nan, nan);
}
} // namespace

// Builds the location columns before a target exists. A later setTarget only collects values and
// leaves the column set as it is, so a caller who wants columns that suit the object calls
// autoPopulateColumns afterwards.
QTVertexManagerView::QTVertexManagerView(QObject* parent) : QAbstractTableModel(parent)
{
    m_marker_id = UUID();
    followUnits();
    setParametersToGlobalLocations();
}

// The target has to be bound before autoPopulateColumns, which returns at once when lookup() finds
// none. The refresh inside setTarget still runs without columns here; the values come in when the
// columns are made.
QTVertexManagerView::QTVertexManagerView(DynamicPointer<QTDesignObject> const& target, QObject* parent)
    : QAbstractTableModel(parent)
{
    m_marker_id = UUID();
    followUnits();
    setTarget(target);
    autoPopulateColumns();
}

void QTVertexManagerView::followUnits()
{
    // The values are collected as texts in these units and shown with the coordinate unit's abbreviation: a
    // new unit makes every text again.
    auto* const listener = new QTResourceListener([this]() { cacheValues(); }, this);
    // One listener serves all four categories, so a change in any of these units runs the same
    // full refresh.
    UnitManager& units = UnitManager::DefaultManager();
    for (UnitCategory const category :
         {UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::ANGLE, UnitCategory::TIME})
        units.unitResource(category).addListener(listener, true);
}

// The marker is kept outside this model under m_marker_id, so it has to be taken down while the
// target, and with it the lookup, can still be reached.
QTVertexManagerView::~QTVertexManagerView()
{
    if (m_target)
        hideMarker();
}

// Null exactly when no target is bound or the target has no manager. The cast is unchecked: it
// relies on the manager of a target being a DesignObjectLookup.
DesignObjectLookup* QTVertexManagerView::lookup() const
{
    return m_target ? static_cast<DesignObjectLookup*>(m_target->manager()) : nullptr;
}

// Looks the object up by id at each call instead of keeping a Model, so callers get the current
// state. Whatever is found but not valid is replaced by a default Model, which leaves callers a
// single case to test.
Model QTVertexManagerView::model() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return Model();
    Model const found = objects->modelOrLayer(m_target->id(), false);
    return found.isValid() ? found : Model();
}

// The first column answers for the whole row. Negative rows are turned away before the cast, since
// -1 would become 4294967295 as an unsigned row.
std::uint32_t QTVertexManagerView::rowVertex(int row) const
{
    if (m_columns.empty() || row < 0)
        return DesignParameterAccumulator::NoVertex;
    return m_columns.front()->vertexIndex(static_cast<std::uint32_t>(row));
}

void QTVertexManagerView::hideMarker()
{
    PrimitiveVertexEditor::UpdatePointMarker(VertexTableNoPoint(), lookup(), m_marker_id);
}

void QTVertexManagerView::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (target.get() == m_target.get())
        return;
    // The old target is released before m_target changes: hideMarker needs the old lookup and the
    // old marker id, and the connections are removed from the old object.
    if (m_target)
    {
        disconnect(m_target.get(), &QTDesignObject::descendentUpdatedSignal, this, &QTVertexManagerView::updateSlot);
        disconnect(m_target.get(), &QTDesignObject::deletedSignal, this, &QTVertexManagerView::deletedSlot);
        hideMarker();
    }
    m_target = target;
    if (m_target)
    {
        connect(m_target.get(), &QTDesignObject::descendentUpdatedSignal, this, &QTVertexManagerView::updateSlot);
        connect(m_target.get(), &QTDesignObject::deletedSignal, this, &QTVertexManagerView::deletedSlot);
        // The id is derived from the target's id, so it changes with the target. The old marker
        // must therefore be hidden beforehand, as its id is no longer known from here on.
        m_marker_id = m_target->id().appendUUID("Vertex Table");
    }
    else
        m_marker_id = UUID();
    cacheValues();
}

void QTVertexManagerView::setParametersToGlobalLocations()
{
    m_linework_mode = false;
    m_use_global_transform = true;
    setParameters(VertexTablePositions(), true, false);
}

// Shows coordinates without the global transform. setData passes the same flag to its setter, so a
// number typed here is also taken as local.
void QTVertexManagerView::setParametersToLocalLocations()
{
    m_linework_mode = false;
    m_use_global_transform = false;
    setParameters(VertexTablePositions(), true, false);
}

// Gives five columns: three coordinates, then the vertex button and the segment button. The mode
// flag makes setParameters collect vertices along the lines, so a row number need not equal the
// vertex index.
void QTVertexManagerView::setParametersToGlobalLinework()
{
    m_linework_mode = true;
    m_use_global_transform = true;
    setParameters(VertexTablePositions(), true, true);
}

// Needs a bound target. An object that is neither a valid model or layer nor a known geometry
// keeps the columns it had, which after the constructor with a target means none and so no rows.
void QTVertexManagerView::autoPopulateColumns()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    Model const target = objects->modelOrLayer(m_target->id(), false);
    if (target.isValid())
    {
        bool points = false;
        bool lines = false;
        bool surfaces = false;
        target.hasDescendents(points, lines, surfaces);
        // Lines themselves are not tested: a model with lines and no points or surfaces gets
        // linework columns, and so does one holding nothing at all. Lines mixed with a surface get
        // location columns.
        if (!points && !surfaces)
            setParametersToGlobalLinework();
        else
            setParametersToGlobalLocations();
    }
    else if (objects->hasGeometryID(m_target->id()))
    {
        if (objects->geometry(m_target->id()).getGeometryType() == GeometryType::LINEWORK)
            setParametersToGlobalLinework();
        else
            setParametersToGlobalLocations();
    }
}

void QTVertexManagerView::setParameters(Buffer<DesignParameter> const& parameters, bool edit_column,
                                        bool segment_column)
{
    // Has to go out before the columns are touched, so that views can store their persistent
    // indexes against the old shape; endLayoutChange closes the pair.
    emit layoutAboutToBeChanged();
    m_edit_column = edit_column;
    m_segment_column = segment_column;
    m_columns.clear();
    m_columns.reserve(parameters.size());
    for (DesignParameter const& parameter : parameters)
    {
        auto accumulator = std::make_unique<DesignParameterAccumulator>(
            parameter, BitFlag(DesignParameterAccumulator::text_flag | DesignParameterAccumulator::index_flag));
        // Set before collectValues below, because the choice decides which vertices the
        // accumulator lists as rows.
        if (m_linework_mode)
            accumulator->setCollectVerticesByPrimitive(PrimitiveProperty::LINES);
        m_columns.push_back(std::move(accumulator));
    }
    collectValues();
    endLayoutChange();
    emit contentsChanged();
    // With no columns the last section would be -1; the maximum keeps the range at 0.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    emit contentsChanged();
}

void QTVertexManagerView::cacheValues()
{
    emit layoutAboutToBeChanged();
    collectValues();
    endLayoutChange();
    emit contentsChanged();
}

// Emits nothing, so a caller that may change the number of rows has to wrap it in the layout
// signals, as cacheValues and setParameters do. setData calls it bare and announces its cell
// itself.
void QTVertexManagerView::collectValues()
{
    // Gives the cache its full size, which data() relies on when it takes a key modulo
    // DisplaySlots, and resets the keys so that no text made from older values is found again.
    m_display_cache.assign(DisplaySlots, DisplaySlot());
    for (auto& accumulator : m_columns)
        accumulator->clear();
    if (!m_target)
        return;
    Model const target = model();
    // Shared by the normal pass and the fallback, so that a replaced accumulator shows the same
    // unit, decimals and frame as the one it stands in for.
    auto configure = [this](DesignParameterAccumulator& accumulator)
    {
        accumulator.cacheValues();
        accumulator.setMinDecimals(m_decimals);
        accumulator.setMaxDecimals(m_decimals);
        accumulator.setUnit(accumulator.parameter().defaultUnit());
        accumulator.setGlobalTransform(m_use_global_transform);
        accumulator.setFlag(DesignParameterAccumulator::text_flag, true);
    };
    for (auto& accumulator : m_columns)
    {
        configure(*accumulator);
        try
        {
            accumulator->accumulate(target, std::numeric_limits<double>::quiet_NaN());
        }
        catch (Exception const&)
        {
            // Index entries naming no vertex (a damaged file) cannot be followed by primitive: the rows
            // then list the vertices in their own order.
            auto plain = std::make_unique<DesignParameterAccumulator>(accumulator->parameter(), accumulator->flags());
            configure(*plain);
            plain->accumulate(target, std::numeric_limits<double>::quiet_NaN());
            // The loop variable refers to the element in m_columns, so this swaps the column
            // itself and destroys the accumulator that threw, along with anything it had partly
            // collected.
            accumulator = std::move(plain);
        }
    }
}

void QTVertexManagerView::endLayoutChange()
{
    // Indexes past the new rows or columns are dropped rather than left pointing at nothing.
    QModelIndexList const before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Both lists must match entry by entry. An index keeps its row and column numbers and does not
    // follow its vertex: with 10 rows left, row 9 stays row 9 and row 10 becomes invalid.
    for (QModelIndex const& index : before)
        after.append(index.row() < rowCount() && index.column() < columnCount()
                         ? this->index(index.row(), index.column())
                         : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

bool QTVertexManagerView::isSpecialCallbackIndex(QModelIndex const& index) const
{
    return index.column() >= static_cast<int>(m_columns.size());
}

// A table has no child rows, so a valid parent gives 0. The first column sets the count for all
// columns; data() and setData check the row against their own column as well.
int QTVertexManagerView::rowCount(QModelIndex const& parent) const
{
    if (parent.isValid() || m_columns.empty())
        return 0;
    return static_cast<int>(m_columns.front()->rowCount());
}

int QTVertexManagerView::columnCount(QModelIndex const& parent) const
{
    if (parent.isValid())
        return 0;
    // With three parameters and both buttons this is 3 + 1 + 1 = 5, and the buttons are columns 3
    // and 4.
    return static_cast<int>(m_columns.size()) + (m_edit_column ? 1 : 0) + (m_segment_column ? 1 : 0);
}

QVariant QTVertexManagerView::data(QModelIndex const& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || index.model() != this || !m_target)
        return QVariant();
    DesignObjectLookup* const objects = lookup();
    // Held until the text is made. The target check above must come first, since lookup() is null
    // without a target.
    RLock const guard = objects->readLock();
    std::size_t const column = static_cast<std::size_t>(index.column());
    bool const button = column >= m_columns.size();
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
    {
        if (button)
        {
            // A lone button column is labelled "Edit". With two, the first one after the
            // parameters is "Vertex" and the next "Segment".
            int const extras = (m_edit_column ? 1 : 0) + (m_segment_column ? 1 : 0);
            if (extras == 1)
                return VertexTableQText(VertexTableText("Edit"));
            return VertexTableQText(VertexTableText(column == m_columns.size() ? "Vertex" : "Segment"));
        }
        std::uint32_t const row = static_cast<std::uint32_t>(index.row());
        if (row >= m_columns[column]->rowCount())
            return QVariant();
        // Cells are numbered row by row. With three columns, row 10 column 2 has key 32 and uses
        // slot 32; row 1365 column 1 has key 4096 and shares slot 0 with the first cell. The
        // stored key tells them apart, and the later one replaces the earlier.
        std::uint64_t const key = std::uint64_t(row) * m_columns.size() + column;
        DisplaySlot& slot = m_display_cache[key % DisplaySlots];
        if (slot.key != key)
        {
            slot.text = makeDisplayText(column, row);
            slot.key = key;
        }
        return slot.text;
    }
    case Qt::TextAlignmentRole:
        if (button)
            return QVariant::fromValue(int(Qt::AlignCenter));
        if (m_columns[column]->parameter().defaultType().isNumber)
            return QVariant::fromValue(int(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

// Position texts are read back into a number and written again in the current coordinate unit;
// other parameters keep the accumulator's text unchanged. The row must already be checked against
// the column's row count.
QString QTVertexManagerView::makeDisplayText(std::size_t column, std::uint32_t row) const
{
    DesignParameterAccumulator const& accumulator = *m_columns[column];
    String const& text = accumulator.values()[row];
    if (!accumulator.parameter().parameterName().isSameNoCase("position"))
        return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
    double value = std::numeric_limits<double>::quiet_NaN();
    StringStream<double>::fromString(text, value);
    // Covers both a missing value, collected as NaN, and a text that does not read as a number.
    if (std::isnan(value))
        return QStringLiteral("-");
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    String const shown = unit ? unit->toString(value, false, 0, m_decimals, 0, true, 0)
                              : String::NumberString(value, false, 0, m_decimals);
    return QString::fromUtf8(shown.c_str(), static_cast<qsizetype>(shown.size()));
}

QVariant QTVertexManagerView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_target || orientation != Qt::Horizontal || section < 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
    {
        if (static_cast<std::size_t>(section) < m_columns.size())
            return VertexTableQText(m_columns[static_cast<std::size_t>(section)]->parameter().displayName());
        return VertexTableQText(VertexTableText("Edit"));
    }
    // Only the height matters here; the width of 0 asks for no minimum, and taking the height from
    // the style lets the header follow the platform's look.
    if (role == Qt::SizeHintRole)
        return QSize(0, QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize));
    return QVariant();
}

Qt::ItemFlags QTVertexManagerView::flags(QModelIndex const& index) const
{
    if (!index.isValid() || !m_target || isSpecialCallbackIndex(index))
        return Qt::NoItemFlags;
    RLock const guard = lookup()->readLock();
    Model const target = model();
    if (!target.isValid())
        return Qt::NoItemFlags;
    std::uint32_t const vertex = rowVertex(index.row());
    Geometry const geometry = target.shownGeometry();
    // The row list may be older than the geometry, so the vertex is checked against the current
    // geometry before its status is read.
    if (vertex == DesignParameterAccumulator::NoVertex || !SegmentGeometry::HasVertex(geometry, vertex))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Scene const scene = target.getScene();
    if (scene.hasVertexColumn(VertexProperty::STATUS))
    {
        // The status column is the tree's: this geometry's rows start at its vertex offset.
        TableColumn const& status = scene.vertexColumn(VertexProperty::STATUS);
        // A geometry at offset 100 has the status of its vertex 5 in row 105. The sum is made in
        // 64 bits so that it cannot wrap, and is compared with the column size before it is
        // narrowed again.
        std::uint64_t const row = std::uint64_t(geometry.vertexOffset()) + vertex;
        if (row >= status.size())
            return Qt::NoItemFlags;
        std::int64_t bits = 0;
        status.get(static_cast<std::uint32_t>(row), 0, bits);
        // The mask is 0x06: a status of 0x05 leaves 0x04, so the row loses its enabled flag and
        // stays selectable, while a status of 0x01 leaves 0 and changes nothing.
        if ((static_cast<std::uint8_t>(bits) & VertexTableLockedStatus) != 0)
            flags = Qt::ItemIsSelectable;
    }
    if (m_editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool QTVertexManagerView::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || !m_target ||
        isSpecialCallbackIndex(index))
        return false;
    DesignParameterAccumulator const& accumulator = *m_columns[static_cast<std::size_t>(index.column())];
    if (static_cast<std::uint32_t>(index.row()) >= accumulator.rowCount())
        return false;
    QByteArray const utf8 = value.toString().toUtf8();
    String const text(utf8.constData(), static_cast<std::uint32_t>(utf8.size()));
    DesignParameter const& parameter = accumulator.parameter();
    if (parameter.defaultType().isNumber)
    {
        // Starting from NaN makes a text that gives no number recognisable, so it is refused
        // before the write lock is taken or the geometry touched.
        double number = std::numeric_limits<double>::quiet_NaN();
        StringStream<double>::fromString(text, number);
        if (std::isnan(number))
            return false;
    }
    std::uint32_t const vertex = rowVertex(index.row());
    if (vertex == DesignParameterAccumulator::NoVertex)
        return false;
    DesignParameterSetter setter(parameter, DesignParameterSetter::SetMode::REPLACE);
    // Keeps the edit on the target itself, since the vertex index belongs to its own geometry and
    // would mean another vertex in a child.
    setter.setOption(ModelIterator::descend_option, false);
    setter.setOption(ModelIterator::keep_values_option, true);
    // The value is written in the frame the table shows.
    setter.setGlobalTransform(m_use_global_transform);
    {
        // The model is fetched again under the lock, so the write goes to the state that the lock
        // protects.
        WLock const guard = lookup()->writeLock();
        Model const target = model();
        Buffer<String> values;
        values.add(text);
        setter.setRow(vertex);
        setter.setValues(values);
        setter.setToDefaults(target);
        setter.parseAll(target);
        // The cell shows the written value at once, not only after the next update pass.
        collectValues();
        // An edit replaces a value and leaves the table's shape alone, so a data change for the
        // cell is sent and no layout signals.
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        emit contentsChanged();
    }
    return true;
}

void QTVertexManagerView::onHovered(QModelIndex const& index, QRect)
{
    if (!m_target)
        return;
    // Starts as "no point", so an invalid index ends in the same update call that hideMarker
    // makes.
    Vector<3, double> point = VertexTableNoPoint();
    if (index.isValid())
    {
        Model const target = model();
        point = SegmentGeometry::WorldPoint(target, target.shownGeometry(), rowVertex(index.row()));
    }
    PrimitiveVertexEditor::UpdatePointMarker(point, lookup(), m_marker_id);
}

void QTVertexManagerView::onClicked(QModelIndex const& index, QRect rect)
{
    if (!index.isValid() || !m_target)
        return;
    PopupInfo origin(rect);
    origin.setFlag(PopupInfo::e_third);
    std::uint32_t const vertex = rowVertex(index.row());
    Model const target = model();
    Geometry const geometry = target.shownGeometry();
    // The vertex button comes directly after the parameters: column 3 when there are three of
    // them.
    if (m_edit_column && index.column() == static_cast<int>(m_columns.size()))
    {
        auto* editor = new PrimitiveVertexEditor();
        editor->setVertex(lookup(), target, geometry, vertex);
        QTTools::ShowDialog(editor, origin, PopupInfo());
    }
    else if (m_segment_column && geometry.isValid() && geometry.getGeometryType() == GeometryType::LINEWORK)
        displayLineworkEditor(vertex, origin);
}

void QTVertexManagerView::displayLineworkEditor(std::uint32_t vertex, PopupInfo origin)
{
    origin.setFlag(PopupInfo::e_third);
    Model const target = model();
    Geometry const geometry = target.shownGeometry();
    if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::LINEWORK)
        return;
    SegmentGeometry::Segment segment;
    if (!SegmentGeometry::FindSegment(geometry, vertex, segment))
        return;
    auto* editor = new PrimitiveLineSegmentEditor();
    editor->setSegment(lookup(), target, geometry, segment[0], segment[1]);
    QTTools::ShowDialog(editor, origin, PopupInfo());
}

void QTVertexManagerView::updateSlot()
{
    cacheValues();
}

void QTVertexManagerView::deletedSlot()
{
    // The marker of an object that is gone would otherwise stay in the views.
    if (m_target)
        hideMarker();
    // Binding an empty pointer runs the ordinary release: the signals are disconnected, the marker
    // id is unset and the values are cleared, while the columns stay for the next target.
    setTarget(DynamicPointer<QTDesignObject>());
}
} // namespace KALTO
