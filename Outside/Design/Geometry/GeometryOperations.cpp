/*
 * Forwards a geometry's vertex, primitive and solid calls to the GeometryData of its record, and
 * computes and caches its bounds. The forwarding calls go through data(), which can first move the
 * geometry onto the vertex table of its tree, so even a query may change where the rows live.
 * Queries mostly test isValid() and answer an empty value for an invalid geometry, while calls
 * that create or set data mostly go straight to data() and need a valid one. Bounds take another
 * path: getBounds() answers from the record's cache or scans the positions, and invalidateBounds()
 * clears that cache here and upwards.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace KALTO
{
// Makes sure the rows sit in the table of the topmost record before handing out the data. A first
// join either gives this geometry's own table to the tree or attaches the geometry to the tree's
// table; later calls find the two equal and only pay for the walk up the parents. A join may
// change offsets, so read them from the returned view and not from before the call.
GeometryData& Geometry::data(bool join_tree) const
{
    GeometryData& view = *m_record->geometryData();
    // A view that joins on demand stays on its present table until a caller passes join_tree. From
    // then on the flag is off and plain calls compare the tables too.
    if (view.joinsOnDemand() && !join_tree)
        return view;
    view.setJoinOnDemand(false);
    // The top record of the tree holds the table; a geometry that came from elsewhere (no tree yet, a file,
    // another tree) brings its rows over on first use.
    DesignObjectBase::Pointer top = m_record;
    for (DesignObjectBase::Pointer above = top->parent(); above; above = above->parent())
        top = above;
    DynamicPointer<SceneVertexTable> const table = top->vertexTable();
    if (view.table() != table)
    {
        // With an empty tree table and a private one here, no rows need to move: the tree takes
        // this table as its own. In the other cases attach() brings the geometry to the tree's
        // table.
        if (table->isEmpty() && view.table()->isPrivate())
        {
            // The table takes other geometries' columns from now on.
            view.listOwnLabels();
            view.table()->setPrivate(false);
            top->setVertexTable(view.table());
        }
        else
            view.attach(table);
    }
    return view;
}

// There is no isValid() test, and data() dereferences the record at once, so the geometry must
// have one. The same goes for column() and the setters below that forward directly.
TableColumn& Geometry::createVertexProperty(VertexProperty property, TypeInfo const& type) const
{
    return data().createVertexProperty(property, type);
}

TableColumn& Geometry::createVertexProperty(String const& name, TypeInfo const& type) const
{
    return data().createVertexProperty(name, type);
}

// isValid() comes first, so an invalid geometry answers false before data() touches its record.
bool Geometry::hasVertexProperty(VertexProperty property) const
{
    return isValid() && data().hasVertexProperty(property);
}

bool Geometry::hasVertexProperty(String const& name) const
{
    return isValid() && data().hasVertexProperty(name);
}

TableColumn& Geometry::column(VertexProperty property) const
{
    return data().column(property);
}

TableColumn& Geometry::column(String const& name) const
{
    return data().column(name);
}

// Vertex v of this geometry is at row vertexOffset() + v of the table. An invalid geometry gives 0
// as well, so 0 alone does not prove that there are rows.
std::uint32_t Geometry::vertexOffset() const
{
    return isValid() ? data().vertexOffset() : 0;
}

std::uint32_t Geometry::vertexCount() const
{
    return isValid() ? data().vertexCount() : 0;
}

void Geometry::setVertexSize(std::uint32_t count) const
{
    data().setVertexSize(count);
}

// The insertion point is the present count, which makes this an append: with 5 vertices the call
// becomes addVertices(5, 1). The view is fetched once, so the count and the insertion refer to the
// same data.
std::uint32_t Geometry::addVertex() const
{
    GeometryData& view = data();
    return view.addVertices(view.vertexCount(), 1);
}

void Geometry::addVertices(std::uint32_t start, std::uint32_t count) const
{
    data().addVertices(start, count);
}

namespace
{
// The row size in bytes comes first, then the bytes per component, then the number of components:
// 12 = 4 * 3. getBounds() reads rows in place only where this product holds.
constexpr TypeInfo VertexFloat2{8, 4, 2, true, false, true};
constexpr TypeInfo VertexFloat3{12, 4, 3, true, false, true};
constexpr TypeInfo VertexDouble3{24, 8, 3, true, false, true};

[[noreturn]] void ThrowVertexModeError()
{
    throw Exception(
        TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
        TranslatedString(Translator::DefaultLabel("The vertex mode is not known"), "The vertex mode is not known"),
        false);
}
} // namespace

// Takes one mode per property: 0 removes the column, another value creates it. Color and status
// have a fixed type whatever their nonzero mode; the rest take 4 for two floats, 5 for three
// floats and 7 for three doubles. Position 7, normal 5, texture 4 and the others 0 thus ask for
// rows of 24, 12 and 8 bytes and remove four columns.
void Geometry::setupVertexTable(std::uint32_t count, unsigned position, unsigned normal, unsigned color,
                                unsigned texture, unsigned tangent, unsigned bitangent, unsigned status) const
{
    struct Slot
    {
        VertexProperty property;
        unsigned mode;
    };
    Slot const layout[] = {{VertexProperty::POSITION, position}, {VertexProperty::NORMAL, normal},
                           {VertexProperty::COLOR, color},       {VertexProperty::TEXTURE, texture},
                           {VertexProperty::TANGENT, tangent},   {VertexProperty::BITANGENT, bitangent},
                           {VertexProperty::STATUS, status}};
    TypeInfo types[7];
    // Types are settled for the whole layout before data() is called, so an unknown mode throws
    // while the geometry is still as it was.
    for (unsigned i = 0; i < 7; ++i)
    {
        unsigned const mode = layout[i].mode;
        if (mode == 0)
            continue;
        if (layout[i].property == VertexProperty::COLOR)
            types[i] = ColumnTypes::Color;
        else if (layout[i].property == VertexProperty::STATUS)
            types[i] = ColumnTypes::UInt8;
        else if (mode == 4)
            types[i] = VertexFloat2;
        else if (mode == 5)
            types[i] = VertexFloat3;
        else if (mode == 7)
            types[i] = VertexDouble3;
        else
            ThrowVertexModeError();
    }
    GeometryData& view = data();
    for (unsigned i = 0; i < 7; ++i)
    {
        if (layout[i].mode == 0)
            view.removeVertexProperty(GeometryData::Label(layout[i].property));
        else
            view.createVertexProperty(layout[i].property, types[i], false);
    }
    view.setVertexSize(count);
}

// Needs both a mode and at least one primitive, so a property with a mode but an empty range
// counts as absent. Values above 2 are turned away before they reach the data.
bool Geometry::hasProperty(PrimitiveProperty p) const
{
    if (!isValid() || static_cast<std::uint32_t>(p) > 2)
        return false;
    GeometryData const& view = data();
    return view.mode(p) != PrimitiveMode::NO_PRIMITIVES && view.primitiveCount(p) > 0;
}

bool Geometry::hasIndexColumn() const
{
    return isValid() && data().hasIndexColumn();
}

std::uint32_t Geometry::indexOffset() const
{
    return isValid() ? data().indexOffset() : 0;
}

std::uint32_t Geometry::indexOffset(PrimitiveProperty p) const
{
    return data().indexOffset(p);
}

std::uint32_t Geometry::primitiveIndexCount(PrimitiveProperty p) const
{
    return isValid() ? data().primitiveIndexCount(p) : 0;
}

std::uint32_t Geometry::primitiveCount(PrimitiveProperty p) const
{
    return isValid() ? data().primitiveCount(p) : 0;
}

std::uint32_t Geometry::optimizedPrimitiveDef(PrimitiveProperty p) const
{
    return data().indexOffset(p);
}

// The column belongs to the table and can hold rows of other geometries, so start at indexOffset()
// and stay within this geometry's own count.
TableColumn& Geometry::primitiveColumn() const
{
    return data().table()->indexColumn();
}

TableColumn& Geometry::primitiveFanColumn() const
{
    return data().table()->fanColumn();
}

std::uint32_t Geometry::indexFanOffset() const
{
    return isValid() ? data().fanOffset() : 0;
}

PrimitiveMode Geometry::mode(PrimitiveProperty p) const
{
    return isValid() ? data().mode(p) : PrimitiveMode::NO_PRIMITIVES;
}

void Geometry::setPrimitiveMode(PrimitiveProperty p, PrimitiveMode mode) const
{
    data().setPrimitiveMode(p, mode);
}

void Geometry::setPrimitiveRange(PrimitiveProperty p, std::uint32_t start, std::uint32_t count) const
{
    data().setPrimitiveRange(p, start, count);
}

std::uint32_t Geometry::addPrimitives(PrimitiveProperty p, std::uint32_t n) const
{
    return data().addPrimitives(p, n);
}

Buffer<std::uint32_t> Geometry::primitiveIndices(PrimitiveProperty p) const
{
    return isValid() ? data().localIndices(p) : Buffer<std::uint32_t>();
}

void Geometry::setPrimitiveIndices(PrimitiveProperty p, PrimitiveMode mode, Buffer<std::uint32_t> const& indices) const
{
    data().setIndices(p, mode, indices);
}

// Turns line entries into a flat list of vertex pairs, two entries per segment. Separate lines
// pass through as they are; the strip 4 5 6 becomes 4 5, 5 6. Other modes, such as triangles, give
// an empty list, as does an invalid geometry.
Buffer<std::uint32_t> Geometry::lineIndices(PrimitiveProperty p) const
{
    Buffer<std::uint32_t> pairs;
    if (!isValid() || static_cast<std::uint32_t>(p) > 2)
        return pairs;
    PrimitiveMode const m = mode(p);
    Buffer<std::uint32_t> const entries = primitiveIndices(p);
    if (m == PrimitiveMode::LINES)
    {
        // An odd last entry has no partner and is left out. Testing i + 1 also works for an empty
        // list, where size() - 1 would wrap.
        for (std::uint32_t i = 0; i + 1 < entries.size(); i += 2)
        {
            pairs.add(entries[i]);
            pairs.add(entries[i + 1]);
        }
    }
    else if (m == PrimitiveMode::LINE_STRIP || m == PrimitiveMode::LINE_STRIP_RESTART)
    {
        // Each entry is paired with the one before it, so a strip of one entry gives nothing. With
        // B for a break, 0 1 2 B 3 4 gives 0 1, 1 2, 3 4. In plain LINE_STRIP mode the value
        // 0xFFFFFFFF is not treated as a break.
        for (std::uint32_t i = 1; i < entries.size(); ++i)
        {
            // A break ends one strip; the next starts after it.
            if (m == PrimitiveMode::LINE_STRIP_RESTART && (entries[i] == 0xFFFFFFFFu || entries[i - 1] == 0xFFFFFFFFu))
                continue;
            pairs.add(entries[i - 1]);
            pairs.add(entries[i]);
        }
    }
    return pairs;
}

void Geometry::setupIndexFanColumn() const
{
    if (isValid())
        data().setupIndexFanColumn(getGeometryType());
}

void Geometry::updateVertexColumn(VertexProperty p, std::uint32_t first, std::uint32_t count) const
{
    if (isValid())
        data().updateVertexColumn(GeometryData::Label(p), first, count);
}

void Geometry::updateVertexColumns(bool, bool) const
{
    if (isValid())
        data().updateVertexColumns();
}

void Geometry::updateSolidVertexColumns(bool, bool) const
{
    if (isValid())
        data().updateSolidVertexColumns();
}

void Geometry::updatePrimitiveColumns(bool) const
{
    if (isValid())
        data().updatePrimitiveColumns();
}

// An invalid geometry answers 0xFFFFFFFF here, not 0 as vertexOffset() does, so a caller that
// tests for 0 would miss it.
std::uint32_t Geometry::solidVertexOffset() const
{
    return isValid() ? data().solidVertexOffset() : 0xFFFFFFFFu;
}

std::uint32_t Geometry::solidVertexReservedCount() const
{
    return isValid() ? data().solidVertexReservedCount() : 0;
}

std::uint32_t Geometry::solidVertexCount() const
{
    return isValid() ? data().solidVertexCount() : 0;
}

void Geometry::setSolidVertexOffsetValue(std::uint32_t value) const
{
    data().setSolidVertexOffsetValue(value);
}

void Geometry::setSolidVertexReservedValue(std::uint32_t value) const
{
    data().setSolidVertexReservedValue(value);
}

void Geometry::setSolidVertexCountValue(std::uint32_t value) const
{
    data().setSolidVertexCountValue(value);
}

// With a lookup, the object is deleted through it by uuid; without one, the record and its subtree
// are only marked.
void Geometry::deleteGeometry() const
{
    if (!isValid())
        return;
    if (DesignObjectLookup* holder = m_record->lookup())
        holder->deleteObject(uuid());
    else
        m_record->markSubtree(true, false);
}

// Reads the cell that setWindingMode() writes. The local starts at 0, so a missing record, or a
// read that stores nothing, gives the enum value 0.
WindingMode Geometry::windingMode() const
{
    std::uint32_t mode = 0;
    if (m_record)
        m_record->readCell(winding_cell, mode);
    return static_cast<WindingMode>(mode);
}
} // namespace KALTO

namespace KALTO
{
// The cache answers first, so moved vertices do not show until the cached bounds are cleared. A
// missing or text position column gives back the bounds as they came from the cache, not valid.
Bounds<3, double> Geometry::getBounds() const
{
    if (!isValid())
        return Bounds<3, double>();
    Bounds<3, double> bounds = m_record->cachedBounds();
    if (bounds.isValid())
        return bounds;
    // Unlike data(), this does not join the geometry to the tree's table, so asking for bounds
    // leaves the rows where they are. A null result is handled below.
    DynamicPointer<GeometryData> const geometry = m_record->findGeometryData();
    // The label is made once: bounds are asked for geometry after geometry.
    static String const position_label = GeometryData::Label(VertexProperty::POSITION);
    TableColumn const* positions = geometry ? geometry->find(position_label) : nullptr;
    if (positions == nullptr || (positions->type() == ColumnTypes::Text))
        return bounds;
    std::uint32_t const offset = geometry->vertexOffset();
    // The count is cut to the rows the column really has: 10 rows, offset 8 and 5 vertices leave 2
    // to read. Comparing before subtracting keeps the unsigned difference from wrapping.
    std::uint32_t const rows = positions->size() > offset ? positions->size() - offset : 0;
    std::uint32_t const count = geometry->vertexCount() < rows ? geometry->vertexCount() : rows;
    bool any = false;
    auto include = [&](double const(&p)[3])
    {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return;
        for (unsigned c = 0; c < 3; ++c)
        {
            // The first finite point sets both limits whatever bounds held before, which is why
            // any turns true only after all three components are stored.
            if (!any || p[c] < bounds.minimum()[c])
                bounds.minimum()[c] = p[c];
            if (!any || p[c] > bounds.maximum()[c])
                bounds.maximum()[c] = p[c];
        }
        any = true;
    };
    TypeInfo const& type = positions->type();
    // Reading raw rows requires TableColumn itself, not a derived class that may answer get() in
    // its own way, and at least three components of 4 or 8 bytes with no gaps in the row. Other
    // columns are read cell by cell.
    bool const packed = typeid(*positions) == typeid(TableColumn) && type.isFloat && type.componentCount >= 3 &&
                        (type.componentSize == 8 || type.componentSize == 4) &&
                        type.size == std::uint32_t(type.componentSize) * type.componentCount;
    if (packed && count > 0 && type.componentSize == 8)
    {
        // Plain double rows, the common case: one pass of minima and maxima over the rows in place.
        auto const* row = static_cast<std::uint8_t const*>(positions->rawData()) + std::size_t(offset) * type.size;
        // Starting from the infinities spares a first-point test in the loop. They reach bounds
        // only if a finite row replaced them.
        double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::uint32_t v = 0; v < count; ++v, row += type.size)
        {
            double p[3];
            // memcpy is used because a byte pointer into the rows promises no alignment for
            // double. Stepping by type.size skips any components after the third.
            std::memcpy(p, row, sizeof p);
            // A row with a NaN or an infinity is left out.
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            for (unsigned c = 0; c < 3; ++c)
            {
                low[c] = p[c] < low[c] ? p[c] : low[c];
                high[c] = p[c] > high[c] ? p[c] : high[c];
            }
            any = true;
        }
        if (any)
            for (unsigned c = 0; c < 3; ++c)
            {
                bounds.minimum()[c] = low[c];
                bounds.maximum()[c] = high[c];
            }
    }
    else if (packed && count > 0)
    {
        // Plain float rows: read in place rather than cell by cell (a large mesh has millions).
        auto const* row = static_cast<std::uint8_t const*>(positions->rawData()) + std::size_t(offset) * type.size;
        for (std::uint32_t v = 0; v < count; ++v, row += type.size)
        {
            double p[3];
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                if (type.componentSize == 8)
                    std::memcpy(&p[c], row + 8 * c, 8);
                else
                {
                    float f;
                    std::memcpy(&f, row + 4 * c, 4);
                    p[c] = static_cast<double>(f);
                }
            }
            include(p);
        }
    }
    else
        for (std::uint32_t v = 0; v < count; ++v)
        {
            // Preset to 0, so a component that get() does not store counts as zero.
            double p[3] = {0, 0, 0};
            for (std::uint32_t c = 0; c < 3; ++c)
                positions->get(offset + v, c, p[c]);
            include(p);
        }
    // Only bounds built from a finite position are cached; a geometry without one is scanned again
    // at the next call.
    if (any)
        m_record->setCachedBounds(bounds);
    return bounds;
}

// Clears the cached bounds here, then upwards by one of two routes: along the parent records if
// nothing was cached, else through the models that getParents() names.
void Geometry::invalidateBounds() const
{
    if (!isValid())
        return;
    // Bounds that hold this geometry's were computed while its own were cached (or cleared with them), so a
    // geometry without cached bounds needs no walk for the models that show it through a link.
    bool const cached = m_record->cachedBounds().isValid();
    // The clearing must follow the read of cached. The other way round nothing would seem cached,
    // and the models would not be told.
    m_record->setCachedBounds(Bounds<3, double>());
    if (!cached)
    {
        for (DesignObjectBase::Pointer above = m_record->parent(); above; above = above->parent())
            above->setCachedBounds(Bounds<3, double>());
        return;
    }
    for (Model const& user : getParents())
        user.invalidateBounds();
}
} // namespace KALTO
