// The body encoding of design trees in project files. A body, in this order:
//   u32 body format (2; bodies of format 1 are read and brought to the current cell layout, see
//     upgradeFormat1Cells) · u32 object count N
//   N objects in pre-order: 16-byte id · u32 parent's body index (all ones for the root, otherwise below the
//     object's own) · u8 kind bits · u8 flags (1: application-owned) · u32 count and the body indices of its
//     vertex columns · u32 body index of its index column (all ones: none) · u32 link count, then per link
//     u8 slot (material slots 0 to 2, the layer 3, a shown geometry 4) and u32 body index of the linked object
//   u32 property column count, then per column: u32 cell number · label (mode-14 string record) · cell type ·
//     one written mark per object (byte block) · one cell per object (a byte block, or the text-block pair)
//   the metadata column (a data column of N texts, "" for an object without metadata)
//   u32 data column count D, then D data columns: label (mode-14 string record) · type · u32 row count ·
//     the rows as one block record of rows × row size bytes, or the text-block pair of a text column
// A type is its fields one by one: u32 size, u16 component size, u16 component count, seven flag bytes.
// The trees that follow (mapTreeToFile): u32 count, then when not 0 one block of (u32 body index, six
// doubles) entries, the cached bounds.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/Scanner.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/Table.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/PropertyCells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
constexpr std::uint32_t BodyFormat = 2;
/// The earlier format: material properties 1 to 4 and the model cell 46 had other places.
constexpr std::uint32_t BodyFormatBeforeMaterialLayout = 1;
/// Format 1's cell of the tree listing flag, now model property 16 (cell 56).
constexpr unsigned Format1TreeVisibleCell = 46;
constexpr std::uint32_t None = 0xFFFFFFFFu;
constexpr std::uint32_t MaxDepth = 4096;
// The geometry type cell and the first of a geometry's primitive range cells (Geometry::range_cell).
constexpr unsigned GeometryTypeCellNumber = 203;
constexpr unsigned RangeCellNumber = 280;
constexpr CompressionMode StringRecord = static_cast<CompressionMode>(14);
/// The fewest bytes an object header takes: id, parent, kind, flags, two counts.
constexpr std::uint64_t ObjectHeaderBytes = 16 + 4 + 1 + 1 + 4 + 4 + 4;
/// The fewest bytes of a column head: a number or count, an empty label record, the type.
constexpr std::uint64_t ColumnHeadBytes = 4 + 4 + 15;
constexpr std::uint64_t BoundsEntryBytes = 4 + 6 * 8;
/// Data blocks below this many bytes are not deferred.
constexpr std::uint64_t ImmediateBlockBytes = 4096;
constexpr std::uint8_t ApplicationOwnedFlag = 0x01;

bool KnownKind(std::uint8_t kind)
{
    return kind == DesignObjectBase::model_kind || kind == DesignObjectBase::geometry_kind ||
           kind == DesignObjectBase::material_kind || kind == DesignObjectBase::layer_kind ||
           kind == DesignObjectBase::camera_kind;
}

void WriteType(BinaryFile& file, TypeInfo const& type)
{
    file.write<std::uint32_t>(type.size);
    file.write<std::uint16_t>(type.componentSize);
    file.write<std::uint16_t>(type.componentCount);
    bool const flags[7] = {type.isNumber,  type.isUnsigned, type.isFloat, type.fourthFlag,
                           type.fifthFlag, type.isColor,    type.isBool};
    for (bool const flag : flags)
        file.write<std::uint8_t>(flag ? 1 : 0);
}

std::uint64_t Remaining(BinaryFile& file)
{
    std::uint64_t const size = file.fileSize();
    std::uint64_t const at = file.position();
    return at < size ? size - at : 0;
}

/// The label of a data column as read: one of the labels geometries make their columns with refers to a copy
/// kept for the program, any other is a text of its own. A body of many small geometries would otherwise hold
/// the same few labels once per column.
String DataColumnLabel(Buffer<std::uint8_t> const& bytes)
{
    // Never freed: the columns of every body read refer to these texts.
    static Buffer<String> const* const known = []
    {
        auto* labels = new Buffer<String>();
        for (unsigned p = 0; p < VertexPropertyCount; ++p)
            labels->add(GeometryData::Label(static_cast<VertexProperty>(p)));
        labels->add(String(GeometryData::IndexLabel));
        return labels;
    }();
    std::uint32_t const length = bytes.size();
    for (String const& label : *known)
        if (label.size() == length && std::memcmp(label.c_str(), bytes.data(), length) == 0)
            return String::Unowned(label.c_str(), length);
    return String(reinterpret_cast<char const*>(bytes.data()), length);
}

/// A copy of the texts of a text column.
Buffer<String> Texts(TableColumn const& column)
{
    Buffer<String> texts;
    texts.setCapacity(column.size());
    for (std::uint32_t row = 0; row < column.size(); ++row)
    {
        String text;
        column.get(row, text);
        texts.add(std::move(text));
    }
    return texts;
}

/// Label, type, rows and the rows' block: the kept payload when it holds the current rows, else raw.
void WriteDataColumn(BinaryFile& file, TableColumn const& column)
{
    file.writeCompressed(column.label(), StringRecord);
    WriteType(file, column.type());
    std::uint32_t const rows = column.size();
    file.write<std::uint32_t>(rows);
    // Held until written: another save may compress the column again meanwhile.
    std::shared_ptr<TableColumn::CompressedRows const> const kept = column.compressedRows();
    BinaryCompressionObject block = kept ? kept->block : BinaryCompressionObject();
    bool const current = kept && kept->rows.isValid() && !(kept->rows < column.modifiedTime());
    std::uint64_t const bytes = std::uint64_t(rows) * column.type().size;
    if ((column.type() == ColumnTypes::Text))
    {
        if (current && block.chained_block && block.chained_block->element_count == rows)
            file.writeCompression(block);
        else
            file.writeCompressed(Texts(column), CompressionMode::NO_COMPRESSION);
        return;
    }
    if (current && (block.element_count == rows || (rows == 0 && block.element_count == 0)))
    {
        // Kept payloads count rows; a body counts bytes, so that any row size reads back as bytes.
        block.element_count = bytes;
        file.writeCompression(block);
        return;
    }
    BinaryCompressionObject raw;
    raw.mode = CompressionMode::NO_COMPRESSION;
    raw.compressed_data = const_cast<void*>(column.rawData());
    raw.compressed_size = bytes;
    raw.element_count = bytes;
    file.writeCompression(raw);
}

/// The key that orders a body's property columns.
using CellKey = std::tuple<unsigned, std::string, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t>;

std::uint8_t FlagBits(TypeInfo const& type)
{
    return std::uint8_t(type.isNumber) | std::uint8_t(type.isUnsigned) << 1 | std::uint8_t(type.isFloat) << 2 |
           std::uint8_t(type.fourthFlag) << 3 | std::uint8_t(type.fifthFlag) << 4 | std::uint8_t(type.isColor) << 5 |
           std::uint8_t(type.isBool) << 6;
}

/// One property column of a body as read, before its cells go to their records.
struct ReadCellColumn
{
    unsigned number = 0;
    TypeInfo type;
    /// The label and type of the column a record gets for the number.
    String label;
    TypeInfo declared;
    /// A material record declares this text cell with the type of its own property.
    bool material_own = false;
    Buffer<std::uint8_t> marks;
    Buffer<String> texts;
    Buffer<std::uint8_t, std::uint64_t> bytes;
};

struct CellColumn
{
    unsigned number = 0;
    String label;
    TypeInfo type;
    Buffer<std::uint8_t> marks;
    Buffer<String> texts;
    Buffer<std::uint8_t, std::uint64_t> bytes;
};
} // namespace

/// The objects of one body in body order, with their parents' body indices.
struct BodyObject
{
    DesignObjectBase* record = nullptr;
    DesignObjectBase::Pointer hold;
    std::uint32_t parent = None;
};
KALTO_RELOCATABLE(BodyObject);

/// A record waiting in the pre-order walk, with its parent's body index.
struct BodyPending
{
    DesignObjectBase::Pointer record;
    std::uint32_t parent = None;
};
KALTO_RELOCATABLE(BodyPending);

/// The first share of a record made here, linked to its count as the records' own shares are.
class DesignObjectBase::FileLink : public DynamicPointer<DesignObjectBase>
{
  public:
    static Pointer Adopt(DesignObjectBase* record)
    {
        FileLink link;
        link.adopt(record);
        record->m_count = link.m_count;
        return Pointer(std::move(link));
    }

    /// A new record made in one block with its share count.
    static Pointer Make(std::uint8_t kind, UUID const& id)
    {
        FileLink link;
        static_cast<Pointer&>(link) = Pointer::Make(kind, id);
        link.m_object->m_count = link.m_count;
        return Pointer(std::move(link));
    }
};

/// Reads one body into a root under construction; every check that fails throws FileException
/// INVALID_FILE.
class DesignObjectBase::BodyReader
{
  public:
    BodyReader(BinaryFile& file, DesignObjectBase& root) : m_file(file), m_root(root), m_stamp(Time::SystemTime()) {}

    static std::uint8_t PeekRootKind(BinaryFile& file);
    void read();

  private:
    [[noreturn]] void invalid() const { throw FileException(m_file.file(), FileException::INVALID_FILE); }
    void need(std::uint64_t count, std::uint64_t bytes_each)
    {
        if (bytes_each != 0 && count > Remaining(m_file) / bytes_each)
            invalid();
    }
    TypeInfo readType();
    bool saneDataType(TypeInfo const& type) const;
    void readObjects();
    void resolveLinks();
    void readCells();
    void upgradeFormat1Cells();
    void readMetaData();
    void readDataColumns();
    DynamicPointer<TableColumn> readDataColumn();
    /// A cell of a record still private to this reader: no lock needed.
    template <class T> static bool ReadOwnCell(DesignObjectBase const& record, unsigned cell, T& out)
    {
        int const index = record.findColumnLocked(cell);
        TableColumn const* cells = index < 0 ? nullptr : record.m_table.find(static_cast<unsigned>(index));
        return cells != nullptr && cells->get(0, out);
    }

    BinaryFile& m_file;
    DesignObjectBase& m_root;
    /// Every column made by this read is stamped with the time the read began: one clock reading.
    Time const m_stamp;
    std::uint32_t m_format = BodyFormat;
    Buffer<DesignObjectBase*> m_records;
    Buffer<DesignObjectBase::Pointer> m_holds;
    /// Per object the start of its vertex columns' body indices in m_vertex_indices (one more entry at the end).
    Buffer<std::uint32_t> m_vertex_start;
    Buffer<std::uint32_t> m_vertex_indices;
    Buffer<std::uint32_t> m_index_column;
    /// Per link: the object's body index, the slot and the target's body index.
    Buffer<std::uint32_t> m_links;
    Buffer<std::uint32_t> m_parents;
    Buffer<std::uint8_t> m_label_bytes;
};

std::uint8_t DesignObjectBase::BodyReader::PeekRootKind(BinaryFile& file)
{
    std::uint64_t const start = file.position();
    std::uint32_t const format = file.read<std::uint32_t>();
    if (format > BodyFormat)
    {
        TranslatedString const message(Translator::DefaultLabel("kto_file_new_version_error"),
                                       "File Version too new to be read. Consider upgrading to latest version");
        throw FileException(file.file(), message, FileException::INVALID_FILE);
    }
    if (format == 0 || file.read<std::uint32_t>() == 0)
        throw FileException(file.file(), FileException::INVALID_FILE);
    std::uint8_t id[16];
    for (std::uint8_t& byte : id)
        byte = file.read<std::uint8_t>();
    if (file.read<std::uint32_t>() != None)
        throw FileException(file.file(), FileException::INVALID_FILE);
    std::uint8_t const kind = file.read<std::uint8_t>();
    if (!KnownKind(kind) || (kind & model_kind) == 0)
        throw FileException(file.file(), FileException::INVALID_FILE);
    file.seek(start);
    return kind;
}

TypeInfo DesignObjectBase::BodyReader::readType()
{
    // The fields in one read: size, component size and count, the seven flags.
    std::array<std::uint8_t, 4 + 2 + 2 + 7> const raw = m_file.read<std::array<std::uint8_t, 15>>();
    TypeInfo type;
    std::memcpy(&type.size, raw.data(), 4);
    std::memcpy(&type.componentSize, raw.data() + 4, 2);
    std::memcpy(&type.componentCount, raw.data() + 6, 2);
    bool* const flags[7] = {&type.isNumber,  &type.isUnsigned, &type.isFloat, &type.fourthFlag,
                            &type.fifthFlag, &type.isColor,    &type.isBool};
    for (unsigned f = 0; f < 7; ++f)
    {
        std::uint8_t const value = raw[8 + f];
        if (value > 1)
            invalid();
        *flags[f] = value != 0;
    }
    return type;
}

bool DesignObjectBase::BodyReader::saneDataType(TypeInfo const& type) const
{
    if (type == ColumnTypes::Text)
        return true;
    std::uint32_t const component = type.componentSize;
    if (type.size == 0 || component == 0)
        return false;
    if (component != 1 && component != 2 && component != 4 && component != 8 && component != type.size)
        return false;
    std::uint32_t const count = type.componentCount == 0 ? 1u : type.componentCount;
    return std::uint64_t(component) * count == type.size;
}

void DesignObjectBase::BodyReader::read()
{
    m_format = m_file.read<std::uint32_t>();
    if (m_format != BodyFormat && m_format != BodyFormatBeforeMaterialLayout)
        invalid();
    readObjects();
    resolveLinks();
    readCells();
    if (m_format == BodyFormatBeforeMaterialLayout)
        upgradeFormat1Cells();
    readMetaData();
    readDataColumns();
}

void DesignObjectBase::BodyReader::readObjects()
{
    std::uint32_t const count = m_file.read<std::uint32_t>();
    if (count == 0)
        invalid();
    need(count, ObjectHeaderBytes);
    m_records.setCapacity(count);
    m_holds.setCapacity(count);
    m_parents.setCapacity(count);
    m_vertex_start.setCapacity(count + 1);
    m_index_column.setCapacity(count);
    Buffer<std::uint32_t> depth;
    depth.setCapacity(count);
    // Ids are checked for repeats once all are read: sorting them costs far less than a hashed set of nodes.
    // Two ids can only be one where their first halves are, so those alone are sorted first.
    Buffer<std::uint64_t> seen;
    seen.setCapacity(count);
    UUID unset;
    std::memset(unset.bytes, 0xFF, sizeof unset.bytes);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        UUID const id = m_file.read<UUID>();
        std::uint32_t const parent = m_file.read<std::uint32_t>();
        std::uint8_t const kind = m_file.read<std::uint8_t>();
        std::uint8_t const flags = m_file.read<std::uint8_t>();
        if (id == unset || !KnownKind(kind) || (flags & ~ApplicationOwnedFlag) != 0)
            invalid();
        std::uint64_t first_half = 0;
        std::memcpy(&first_half, id.bytes, sizeof first_half);
        seen.add(first_half);
        if (i == 0 ? (parent != None || kind != m_root.m_kind)
                   : (parent >= i || (m_records[parent]->m_kind & model_kind) == 0 || depth[parent] >= MaxDepth))
            invalid();
        std::uint32_t const columns = m_file.read<std::uint32_t>();
        need(columns, 4);
        m_vertex_start.add(m_vertex_indices.size());
        for (std::uint32_t c = 0; c < columns; ++c)
            m_vertex_indices.add(m_file.read<std::uint32_t>());
        std::uint32_t const index_column = m_file.read<std::uint32_t>();
        if ((columns > 0 || index_column != None) && kind != geometry_kind)
            invalid();
        std::uint32_t const links = m_file.read<std::uint32_t>();
        if (links > link_count)
            invalid();
        std::uint8_t used = 0;
        for (std::uint32_t l = 0; l < links; ++l)
        {
            std::uint8_t const slot = m_file.read<std::uint8_t>();
            std::uint32_t const target = m_file.read<std::uint32_t>();
            if (slot >= link_count || (used & (1u << slot)) != 0 || (kind & model_kind) == 0)
                invalid();
            used = static_cast<std::uint8_t>(used | (1u << slot));
            m_links.add(i);
            m_links.add(slot);
            m_links.add(target);
        }
        m_index_column.add(index_column);

        DesignObjectBase* record = &m_root;
        if (i == 0)
        {
            m_root.m_id = id;
            depth.add(0);
            m_holds.add(Pointer());
        }
        else
        {
            Pointer child = FileLink::Make(kind, id);
            DesignObjectBase* const above = m_records[parent];
            child->m_parent = above;
            above->m_children.add(child);
            above->childrenChanged();
            record = child.get();
            depth.add(depth[parent] + 1);
            m_holds.add(std::move(child));
        }
        record->m_application_owned = (flags & ApplicationOwnedFlag) != 0;
        m_records.add(record);
        m_parents.add(parent);
    }
    m_vertex_start.add(m_vertex_indices.size());
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) == seen.end())
        return;
    // Some first halves repeat: the whole ids decide. Any total order finds repeats, and two 64-bit halves
    // compare faster than bytes.
    auto const halves = [](UUID const& id)
    {
        std::uint64_t parts[2];
        std::memcpy(parts, id.bytes, sizeof parts);
        return std::pair<std::uint64_t, std::uint64_t>(parts[0], parts[1]);
    };
    Buffer<UUID> ids;
    ids.setCapacity(count);
    for (DesignObjectBase const* record : m_records)
        ids.add(record->m_id);
    auto const before = [&](UUID const& a, UUID const& b) { return halves(a) < halves(b); };
    std::sort(ids.begin(), ids.end(), before);
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        invalid();
}

void DesignObjectBase::BodyReader::resolveLinks()
{
    // Links are kept as the objects themselves, so a later change of a linked object's id keeps them. A layer
    // link may not lead to the object itself or above it, nor start at a layer: links hold shares, and such
    // a link would make the tree hold itself.
    std::uint32_t const objects = m_records.size();
    Buffer<std::uint32_t> subtree;
    subtree.setSize(objects);
    for (std::uint32_t i = 0; i < objects; ++i)
        subtree[i] = 1;
    for (std::uint32_t i = objects; i > 1; --i)
        subtree[m_parents[i - 1]] += subtree[i - 1];
    for (std::uint32_t l = 0; l < m_links.size(); l += 3)
    {
        std::uint32_t const from = m_links[l];
        std::uint32_t const slot = m_links[l + 1];
        std::uint32_t const target = m_links[l + 2];
        if (target == 0 || target >= objects)
            invalid();
        std::uint8_t const kind = m_records[target]->m_kind;
        std::uint8_t const wanted = slot == link_layer      ? layer_kind
                                    : slot == link_geometry ? geometry_kind
                                                            : material_kind;
        if (kind != wanted)
            invalid();
        if (slot == link_layer &&
            (m_records[from]->m_kind == layer_kind || (target <= from && from < target + subtree[target])))
            invalid();
        DesignObjectBase* const record = m_records[m_links[l]];
        record->rareLocked().links[slot] = m_holds[target];
    }
}

void DesignObjectBase::BodyReader::readCells()
{
    std::uint32_t const count = m_file.read<std::uint32_t>();
    need(count, ColumnHeadBytes);
    std::uint32_t const objects = m_records.size();
    // All cell columns are read first, so that each record's table is sized once for the cells it gets.
    std::vector<ReadCellColumn> read(count);
    Buffer<std::uint32_t> per_record;
    per_record.setSize(objects);
    if (objects > 0)
        std::memset(per_record.data(), 0, sizeof(std::uint32_t) * objects);
    Buffer<unsigned> numbers;
    numbers.setCapacity(count);
    for (ReadCellColumn& cell : read)
    {
        cell.number = m_file.read<std::uint32_t>();
        String label;
        bool now = false;
        m_file.readCompressed(label, now);
        cell.type = readType();
        TypeInfo const& type = cell.type;
        unsigned const number = cell.number;
        // The id lives in the object header; a number is a cell of its own, of the label and type its role
        // (or, for a number without one, the value first written) gives it.
        if (number == id_cell || number > 0xFFFFu || PropertyCells::CellNumber(number) != number || !saneDataType(type))
            invalid();
        // Declared once for the column, not once per record that has the cell.
        Table declared;
        TableColumn const& expected = declared.get(PropertyCells::DeclareColumn(declared, number, type));
        bool const format1_tree_visible = m_format == BodyFormatBeforeMaterialLayout &&
                                          number == Format1TreeVisibleCell && label == String("tree_visible") &&
                                          type == ColumnTypes::Bool;
        if ((expected.label() != label || expected.type() != type) && !format1_tree_visible)
            invalid();
        cell.label = String::Refer(expected.label());
        cell.declared = expected.type();
        if (type == ColumnTypes::Text)
        {
            Table material;
            cell.material_own =
                !(material.get(PropertyCells::DeclareColumn(material, number, type, true)).type() == cell.declared);
        }
        numbers.add(number);
        m_file.readCompressed(cell.marks, now);
        if (cell.marks.size() != objects)
            invalid();
        if (type == ColumnTypes::Text)
        {
            m_file.readCompressed(cell.texts, now);
            if (cell.texts.size() != objects)
                invalid();
        }
        else
        {
            m_file.readCompressed(cell.bytes, now);
            if (cell.bytes.size() != std::uint64_t(objects) * type.size)
                invalid();
        }
        for (std::uint32_t i = 0; i < objects; ++i)
        {
            if (cell.marks[i] > 1)
                invalid();
            per_record[i] += cell.marks[i];
        }
    }
    // Records start without cells: unless a number comes in more than one column, none can repeat on one.
    std::sort(numbers.begin(), numbers.end());
    bool const repeats = std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
    // Record by record, so that each record's table is at hand while all its cells go in.
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        if (per_record[i] == 0)
            continue;
        DesignObjectBase& record = *m_records[i];
        record.m_table.reserve(record.m_table.columnCount() + per_record[i]);
        record.m_columns.reserve(record.m_columns.size() + per_record[i]);
        for (ReadCellColumn& cell : read)
        {
            if (cell.marks[i] == 0)
                continue;
            if (repeats && record.findColumnLocked(cell.number) >= 0)
                invalid();
            bool const text = cell.type == ColumnTypes::Text;
            if (text && cell.material_own && record.m_kind == material_kind)
            {
                // The text becomes the value of the material property's own type.
                TableColumn& cells =
                    record.m_table.get(static_cast<unsigned>(record.columnLocked(cell.number, true, cell.type)));
                cells.resize(1);
                cells.set(0, cell.texts[i]);
                continue;
            }
            unsigned const index = record.m_table.addColumn(String::Refer(cell.label), cell.declared);
            record.m_columns.add((cell.number << 16) | (index & 0xFFFFu));
            TableColumn& cells = record.m_table.get(index);
            if (text)
                cells.fillTexts(&cell.texts[i], 1, m_stamp);
            else
            {
                std::uint32_t const size = cell.type.size;
                std::uint8_t const* const bytes = cell.bytes.data() + std::uint64_t(i) * size;
                cells.fillRows(
                    [&](Buffer<std::uint8_t, std::uint64_t>& storage)
                    {
                        storage.setSize(size);
                        std::memcpy(storage.data(), bytes, size);
                    },
                    m_stamp);
            }
        }
    }
}

void DesignObjectBase::BodyReader::upgradeFormat1Cells()
{
    // Format 1 kept the tree listing flag in a cell of its own, and materials kept two light colours at
    // properties 1 and 2, a double shininess at 3 and the shading model at 4. The colours are now those of
    // UV types 1 and 2, the shading model is property 1 and shininess a float at property 4.
    auto take = [](DesignObjectBase& record, unsigned number, auto& value)
    {
        int const index = record.findColumnLocked(number);
        if (index < 0)
            return false;
        TableColumn& cells = record.m_table.get(static_cast<unsigned>(index));
        bool const found = cells.size() > 0 && cells.get(0, value);
        cells.resize(0);
        return found;
    };
    auto cell = [](unsigned property) { return 300u + property; };
    for (DesignObjectBase* record : m_records)
    {
        bool listed = true;
        if (take(*record, Format1TreeVisibleCell, listed) && !listed)
            record->writeCell(listed_cell, false);
        if (record->m_kind != material_kind)
            continue;
        RGBColor first, second;
        double shininess = 0.0;
        std::uint32_t shading = 0;
        bool const has_first = take(*record, cell(1), first);
        bool const has_second = take(*record, cell(2), second);
        bool const has_shininess = take(*record, cell(3), shininess);
        bool const has_shading = take(*record, cell(4), shading);
        // Cleared cells keep their column; writing a value of another type needs a fresh one.
        auto forget = [&](unsigned number)
        {
            for (std::uint32_t i = 0; i < record->m_columns.size(); ++i)
                if ((record->m_columns[i] >> 16) == number)
                {
                    record->m_columns.removeAt(i);
                    return;
                }
        };
        for (unsigned property : {1u, 2u, 3u, 4u})
            forget(cell(property));
        if (has_first)
            record->writeCell(cell(61), first);
        if (has_second)
            record->writeCell(cell(62), second);
        if (has_shading)
            record->writeCell(cell(1), shading);
        if (has_shininess)
            record->writeCell(cell(4), static_cast<float>(shininess));
    }
}

DynamicPointer<TableColumn> DesignObjectBase::BodyReader::readDataColumn()
{
    bool now = false;
    // Read as bytes into storage kept across columns (a text record is the same block of bytes).
    m_file.readCompressed(m_label_bytes, now);
    if (m_label_bytes.size() == None)
        invalid();
    String label = DataColumnLabel(m_label_bytes);
    TypeInfo const type = readType();
    if (!saneDataType(type))
        invalid();
    std::uint32_t const rows = m_file.read<std::uint32_t>();
    DynamicPointer<TableColumn> column = DynamicPointer<TableColumn>::Make(std::move(label), type);
    if (type == ColumnTypes::Text)
    {
        Buffer<String> texts;
        m_file.readCompressed(texts, now);
        if (texts.size() != rows)
            invalid();
        column->fillTexts(texts.data(), rows, m_stamp);
        return column;
    }
    std::uint64_t const bytes = std::uint64_t(rows) * type.size;
    column->fillRows(
        [&](Buffer<std::uint8_t, std::uint64_t>& storage)
        {
            // Zlib blocks are queued: their content arrives at the caller's uncompressAll. A small block is
            // inflated at once: its queue entry would cost more than the work it puts off.
            bool defer = bytes >= ImmediateBlockBytes;
            m_file.readCompressed(storage, defer);
            if (storage.size() != bytes)
                invalid();
        },
        m_stamp);
    return column;
}

void DesignObjectBase::BodyReader::readMetaData()
{
    DynamicPointer<TableColumn> column = readDataColumn();
    std::uint32_t const objects = m_records.size();
    if (!(column->type() == ColumnTypes::Text) || column->size() != objects)
        invalid();
    String const* const texts = static_cast<String const*>(column->rawData());
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        String const& text = texts[i];
        if (text.isEmpty())
            continue;
        if (text[0] != '{')
            invalid();
        try
        {
            Scanner scanner(text, '\n');
            m_records[i]->rareLocked().meta = JSONNode(scanner);
        }
        catch (Exception const&)
        {
            invalid();
        }
    }
    m_root.rareLocked().meta_column = std::move(column);
}

void DesignObjectBase::BodyReader::readDataColumns()
{
    std::uint32_t const count = m_file.read<std::uint32_t>();
    need(count, ColumnHeadBytes);
    Buffer<DynamicPointer<TableColumn>> columns;
    columns.setCapacity(count);
    for (std::uint32_t c = 0; c < count; ++c)
        columns.add(readDataColumn());
    Buffer<std::uint8_t> owned;
    owned.setSize(count);
    if (count > 0)
        std::memset(owned.data(), 0, count);
    auto take = [&](std::uint32_t index) -> DynamicPointer<TableColumn>
    {
        if (index >= count || owned[index] != 0)
            invalid();
        owned[index] = 1;
        return std::move(columns[index]);
    };
    // The records are still private to this reader: their cells are read without their locks.
    unsigned range_cells[GeometryData::RangeCellCount];
    for (std::uint32_t k = 0; k < GeometryData::RangeCellCount; ++k)
        range_cells[k] = PropertyCells::CellNumber(RangeCellNumber + k);
    unsigned const type_cell = PropertyCells::CellNumber(GeometryTypeCellNumber);
    for (std::uint32_t i = 0; i < m_records.size(); ++i)
    {
        std::uint32_t const first = m_vertex_start[i];
        std::uint32_t const end = m_vertex_start[i + 1];
        if (first == end && m_index_column[i] == None)
            continue;
        DynamicPointer<GeometryData> data = DynamicPointer<GeometryData>::Make();
        data->reserveVertexColumns(end - first);
        for (std::uint32_t v = first; v < end; ++v)
        {
            DynamicPointer<TableColumn> column = take(m_vertex_indices[v]);
            // Every column adopted before this one set the vertex count.
            if (data->hasVertexProperty(column->label()) || (v > first && column->size() != data->vertexCount()))
                invalid();
            data->adoptVertexColumn(std::move(column));
        }
        if (m_index_column[i] != None)
        {
            DynamicPointer<TableColumn> column = take(m_index_column[i]);
            if (column->type() != ColumnTypes::UInt32)
                invalid();
            data->adoptIndexColumn(std::move(column));
        }
        // The primitive ranges come from the record's cells (read before the columns); a body without them
        // holds one primitive of the kind its geometry type implies.
        Buffer<std::uint32_t> ranges;
        for (std::uint32_t k = 0; k < GeometryData::RangeCellCount; ++k)
        {
            std::uint32_t value = 0;
            if (!ReadOwnCell(*m_records[i], range_cells[k], value))
                break;
            ranges.add(value);
        }
        std::uint8_t type = 0;
        ReadOwnCell(*m_records[i], type_cell, type);
        data->restoreRangeCells(ranges, static_cast<GeometryType>(type));
        data->setJoinOnDemand(true);
        m_records[i]->m_geometry_data = std::move(data);
    }
}

// --- The members ---------------------------------------------------------------------------------------

DesignObjectBase::DesignObjectBase(BinaryFile& file, std::uint64_t, DesignObjectBase*)
    : m_kind(BodyReader::PeekRootKind(file))
{
    std::uint32_t const queued = file.deferredCount();
    try
    {
        BodyReader(file, *this).read();
    }
    catch (...)
    {
        // The destinations of the blocks queued here go with this record.
        file.discardDeferred(queued);
        throw;
    }
}

DesignObjectBase::Pointer DesignObjectBase::Adopt(DesignObjectBase* record)
{
    return FileLink::Adopt(record);
}

namespace
{
/// The live objects below and with the root, in pre-order, with their parents' body indices.
Buffer<BodyObject> BodyOrder(DesignObjectBase& root)
{
    Buffer<BodyObject> order;
    order.add(BodyObject{&root, DesignObjectBase::Pointer(), None});
    Buffer<BodyPending> stack;
    auto push = [&](DesignObjectBase& record, std::uint32_t index)
    {
        Buffer<DesignObjectBase::Pointer> children = record.children(false);
        for (std::uint32_t i = children.size(); i > 0; --i)
            stack.add(BodyPending{std::move(children[i - 1]), index});
    };
    push(root, 0);
    while (!stack.isEmpty())
    {
        BodyPending next = std::move(stack.last());
        stack.removeLast();
        std::uint32_t const index = order.size();
        DesignObjectBase* const record = next.record.get();
        order.add(BodyObject{record, std::move(next.record), next.parent});
        push(*record, index);
    }
    return order;
}
} // namespace

DynamicPointer<GeometryData> DesignObjectBase::geometryData()
{
    if (!isKind(geometry_kind))
        return DynamicPointer<GeometryData>();
    std::lock_guard guard(m_leaf);
    if (!m_geometry_data)
        m_geometry_data = DynamicPointer<GeometryData>::Make();
    return m_geometry_data;
}

DynamicPointer<GeometryData> DesignObjectBase::findGeometryData() const
{
    std::lock_guard guard(m_leaf);
    return m_geometry_data;
}

DynamicPointer<SceneVertexTable> DesignObjectBase::vertexTable()
{
    std::lock_guard guard(m_leaf);
    Rare& rare = rareLocked();
    if (!rare.vertex_table)
        rare.vertex_table = DynamicPointer<SceneVertexTable>::Make();
    return rare.vertex_table;
}

void DesignObjectBase::setVertexTable(DynamicPointer<SceneVertexTable> table)
{
    DynamicPointer<SceneVertexTable> previous;
    std::lock_guard guard(m_leaf);
    if (table || m_rare)
    {
        previous = std::move(rareLocked().vertex_table);
        m_rare->vertex_table = std::move(table);
    }
}

DynamicPointer<GeometryData> DesignObjectBase::filterSource() const
{
    std::lock_guard guard(m_leaf);
    return m_rare ? m_rare->filter_source : DynamicPointer<GeometryData>();
}

void DesignObjectBase::setFilterSource(DynamicPointer<GeometryData> source)
{
    DynamicPointer<GeometryData> previous;
    std::lock_guard guard(m_leaf);
    if (source || m_rare)
    {
        previous = std::move(rareLocked().filter_source);
        m_rare->filter_source = std::move(source);
    }
}

void DesignObjectBase::writeMetaDataToColumn()
{
    BodySave(*this).writeMetaDataToColumn();
}

void DesignObjectBase::fetchDataColumns(Buffer<TableColumn*>& columns)
{
    BodySave(*this).fetchDataColumns(columns);
}

void DesignObjectBase::mapToFile(BinaryFile& file, CompressionMode cells_mode)
{
    BodySave(*this).mapToFile(file, cells_mode);
}

/// One live object of a body being written: what the writing steps need of it, read under one leaf lock.
struct BodySaveObject
{
    DesignObjectBase* record = nullptr;
    DesignObjectBase::Pointer hold;
    std::uint32_t parent = None;
    DynamicPointer<GeometryData> geometry;
    std::uint8_t geometry_type = 0;
    bool range_stored = false;
    bool owned = false;
    bool index_column = false;
    // Where its data columns are in the body's list of them, once fetched.
    std::uint32_t first_column = 0;
    std::uint32_t vertex_columns = 0;
};
KALTO_RELOCATABLE(BodySaveObject);

struct DesignObjectBase::BodySave::Walk
{
    /// A link of an object, kept as the target's address: only compared with the body's own records.
    struct LinkEntry
    {
        std::uint32_t object;
        unsigned slot;
        DesignObjectBase const* target;
    };

    Buffer<BodySaveObject> objects;
    Buffer<UUID> ids;
    Buffer<String> meta;
    std::vector<LinkEntry> links;
    std::vector<std::pair<std::uint32_t, Bounds<3, double>>> bounds;
    bool fetched = false;
    Buffer<TableColumn*> columns;

    DesignObjectBase& root() { return *objects[0].record; }

    /// Reads the object's facts under its leaf lock and hands back its live children.
    void visit(DesignObjectBase& record, Pointer hold, std::uint32_t parent, Buffer<Pointer>& live)
    {
        std::uint32_t const index = objects.size();
        BodySaveObject object;
        object.record = &record;
        object.hold = std::move(hold);
        object.parent = parent;
        String text;
        live.clear();
        {
            std::lock_guard guard(record.m_leaf);
            ids.add(record.m_id);
            object.owned = record.m_application_owned;
            object.geometry = record.m_geometry_data;
            if (object.geometry)
            {
                object.geometry_type = 0;
                readCellLocked(record, GeometryTypeCellNumber, object.geometry_type);
                std::uint32_t stored = 0;
                object.range_stored = readCellLocked(record, RangeCellNumber, stored);
            }
            if (record.m_rare)
            {
                for (unsigned slot = 0; slot < link_count; ++slot)
                    if (record.m_rare->links[slot])
                        links.push_back(LinkEntry{index, slot, record.m_rare->links[slot].get()});
                // Written in place: a copy of every object's metadata would cost more than writing it.
                record.m_rare->meta.write(text);
            }
            else
                JSONNode().write(text);
            if (record.m_bounds.isValid())
                bounds.emplace_back(index, record.m_bounds);
            for (Pointer const& child : record.m_children)
            {
                // Read without the child's leaf lock, which must not nest in this one.
                if (!child->deletedFlag())
                    live.add(child);
            }
        }
        meta.add(std::move(text));
        objects.add(std::move(object));
    }

    template <class T> static bool readCellLocked(DesignObjectBase const& record, unsigned number, T& out)
    {
        int const index = record.findColumnLocked(PropertyCells::CellNumber(number));
        if (index < 0)
            return false;
        TableColumn const* cells = record.m_table.find(static_cast<unsigned>(index));
        return cells && cells->get(0, out);
    }

    /// Every geometry's vertex and index columns in body order, asked for once per save.
    void fetch()
    {
        if (fetched)
            return;
        fetched = true;
        Buffer<TableColumn*> vertex;
        for (BodySaveObject& object : objects)
        {
            if (!object.geometry)
                continue;
            vertex.clear();
            TableColumn* index = nullptr;
            object.geometry->fileColumns(vertex, index);
            object.first_column = columns.size();
            object.vertex_columns = vertex.size();
            columns.addAll(vertex);
            object.index_column = index != nullptr;
            if (index != nullptr)
                columns.add(index);
        }
    }
};

DesignObjectBase::BodySave::BodySave(DesignObjectBase& root) : m_walk(std::make_unique<Walk>())
{
    Walk& walk = *m_walk;
    Buffer<BodyPending> stack;
    Buffer<Pointer> live;
    auto push = [&](std::uint32_t index)
    {
        for (std::uint32_t i = live.size(); i > 0; --i)
            stack.add(BodyPending{std::move(live[i - 1]), index});
    };
    walk.visit(root, Pointer(), None, live);
    push(0);
    while (!stack.isEmpty())
    {
        BodyPending next = std::move(stack.last());
        stack.removeLast();
        std::uint32_t const index = walk.objects.size();
        DesignObjectBase* const record = next.record.get();
        walk.visit(*record, std::move(next.record), next.parent, live);
        push(index);
    }
}

DesignObjectBase::BodySave::~BodySave() = default;

void DesignObjectBase::BodySave::writeMetaDataToColumn()
{
    DesignObjectBase& root = m_walk->root();
    Buffer<String> const& texts = m_walk->meta;
    DynamicPointer<TableColumn> column;
    {
        std::lock_guard guard(root.m_leaf);
        Rare& rare = root.rareLocked();
        if (!rare.meta_column)
            rare.meta_column = DynamicPointer<TableColumn>::Make("metadata", ColumnTypes::Text);
        column = rare.meta_column;
    }
    // Only changed rows are written, so that unchanged metadata keeps its compressed payload.
    WLock lock(column.get());
    if (column->size() != texts.size())
        column->resize(texts.size());
    String current;
    for (std::uint32_t row = 0; row < texts.size(); ++row)
    {
        current.clear();
        column->get(row, current);
        if (current != texts[row])
            column->set(row, texts[row]);
    }
}

void DesignObjectBase::BodySave::fetchDataColumns(Buffer<TableColumn*>& columns)
{
    DesignObjectBase& root = m_walk->root();
    {
        std::lock_guard guard(root.m_leaf);
        if (root.m_rare && root.m_rare->meta_column)
            columns.add(root.m_rare->meta_column.get());
    }
    m_walk->fetch();
    columns.addAll(m_walk->columns);
}

namespace
{
/// Writes data columns as WriteDataColumn does, with each column's head (label record, type, row count, block
/// record) put together and appended at once, and each label's string record made once: a body of many small
/// geometries has a few labels for hundreds of thousands of columns. A label's index in the string table does
/// not change once it is there, so neither do the bytes of its record.
class DataColumnWriter
{
  public:
    DataColumnWriter(BinaryFile& file, CompressionMode cells)
        : m_file(file), m_large(file.useLargeCompression()), m_cells(cells), m_strings(file.createCompressionObject())
    {
        m_strings.mode = static_cast<CompressionMode>(StringIndexRecord);
    }

    void write(TableColumn const& column)
    {
        if (column.type() == ColumnTypes::Text)
        {
            WriteDataColumn(m_file, column);
            return;
        }
        TypeInfo const& type = column.type();
        std::uint32_t const rows = column.size();
        std::uint64_t const bytes = std::uint64_t(rows) * type.size;
        if (DesignObjectBase::BodySave::WritesAsTableString(column, m_cells) && m_strings.string_data &&
            m_strings.string_data->size() + bytes <= MaxTableStrings)
        {
            // Equal columns (the same indices, the same colours) share one string; the rest are compressed
            // together with the table rather than each in a stream of its own.
            CompressedStringInfo const info = Compressor::AddString(
                m_strings, String(static_cast<char const*>(column.rawData()), static_cast<unsigned int>(bytes)));
            writeHead(column, bytes, std::uint64_t(info.index) + 1, StringIndexRecord, nullptr, 0);
            return;
        }
        // Held until written: another save may compress the column again meanwhile.
        std::shared_ptr<TableColumn::CompressedRows const> const kept = column.compressedRows();
        bool const current = kept && kept->rows.isValid() && !(kept->rows < column.modifiedTime());
        BinaryCompressionObject const* const block =
            current && (kept->block.element_count == rows || (rows == 0 && kept->block.element_count == 0))
                ? &kept->block
                : nullptr;
        std::uint8_t const mode = block ? static_cast<std::uint8_t>(block->mode) : 0;
        std::uint64_t const size = block ? block->compressed_size : bytes;
        void const* const payload = block ? block->compressed_data : column.rawData();
        // Anything out of the ordinary goes the general way, which also raises its errors.
        bool const plain = (!block || !block->chained_block) && (bytes == 0 || size != UnknownSize) &&
                           (m_large || (bytes <= 0xFFFFFFFFull && size < 0xFFFFFFFFull));
        if (!plain)
        {
            WriteDataColumn(m_file, column);
            return;
        }
        writeHead(column, bytes, size + 1, mode, payload, size);
    }

  private:
    /// Label record, type, rows, then the block record of `bytes` bytes (record size, mode) and its payload.
    void writeHead(TableColumn const& column, std::uint64_t bytes, std::uint64_t record_size, std::uint8_t mode,
                   void const* payload, std::uint64_t size)
    {
        TypeInfo const& type = column.type();
        std::uint32_t const rows = column.size();
        std::uint8_t head[MaxLabelRecord + 64];
        std::size_t used = 0;
        if (Label const* label = findLabel(column.label()))
        {
            std::memcpy(head, label->record.data(), label->record.size());
            used = label->record.size();
        }
        else
            writeLabel(column.label());
        auto put = [&](auto value)
        {
            std::memcpy(head + used, &value, sizeof value);
            used += sizeof value;
        };
        auto count = [&](std::uint64_t value)
        {
            if (m_large)
                put(value);
            else
                put(static_cast<std::uint32_t>(value));
        };
        put(static_cast<std::uint32_t>(type.size));
        put(static_cast<std::uint16_t>(type.componentSize));
        put(static_cast<std::uint16_t>(type.componentCount));
        bool const flags[7] = {type.isNumber,  type.isUnsigned, type.isFloat, type.fourthFlag,
                               type.fifthFlag, type.isColor,    type.isBool};
        for (bool const flag : flags)
            put(static_cast<std::uint8_t>(flag ? 1 : 0));
        put(rows);
        // Kept payloads count rows; a body counts bytes, so that any row size reads back as bytes.
        if (bytes == 0)
            count(0);
        else
        {
            count(bytes);
            count(record_size);
            put(mode);
        }
        m_file.writeRawBytes(head, used);
        if (bytes > 0 && mode != StringIndexRecord)
            m_file.writeRawBytes(payload, size);
    }

    struct Label
    {
        String text;
        std::vector<std::uint8_t> record;
    };
    static constexpr std::size_t MaxLabels = 16;
    static constexpr std::size_t MaxLabelRecord = 32;
    static constexpr std::uint64_t UnknownSize = ~std::uint64_t(0);
    static constexpr std::uint8_t StringIndexRecord = 14;
    // Beyond this the columns go on with payloads of their own: the table stays far below the 32-bit
    // offsets of its records.
    static constexpr std::uint64_t MaxTableStrings = std::uint64_t(1) << 30;

    Label const* findLabel(String const& text) const
    {
        for (Label const& label : m_labels)
            if (label.text == text)
                return &label;
        return nullptr;
    }

    /// Writes the label's record through the file (it joins the string table) and keeps its bytes.
    void writeLabel(String const& text)
    {
        std::uint64_t const at = m_file.position();
        m_file.writeCompressed(text, StringRecord);
        std::uint64_t const end = m_file.position();
        auto const& written = m_file.cachedData();
        if (m_labels.size() >= MaxLabels || end < at || end - at > MaxLabelRecord || written.size() < end)
            return;
        Label label;
        label.text = text;
        label.record.assign(written.data() + at, written.data() + end);
        m_labels.push_back(std::move(label));
    }

    BinaryFile& m_file;
    bool const m_large;
    CompressionMode const m_cells;
    BinaryCompressionObject m_strings;
    std::vector<Label> m_labels;
};

/// The cells of one number, label and type across a body's objects, found again without building its key.
bool SameCellColumn(CellColumn const& cell, TableColumn const& column)
{
    TypeInfo const& type = column.type();
    return cell.type.size == type.size && cell.type.componentSize == type.componentSize &&
           cell.type.componentCount == type.componentCount && FlagBits(cell.type) == FlagBits(type) &&
           cell.label == column.label();
}
} // namespace

bool DesignObjectBase::BodySave::WritesAsTableString(TableColumn const& column, CompressionMode cells)
{
    // A stream of its own does little for a column this small: its header and checksum, and a window that
    // starts empty, so nothing is found again of the columns before it.
    constexpr std::uint64_t SmallColumnBytes = 512;
    std::uint64_t const bytes = std::uint64_t(column.size()) * column.type().size;
    return Compressor::UsesZLib(cells) && !(column.type() == ColumnTypes::Text) && bytes > 0 &&
           bytes <= SmallColumnBytes;
}

void DesignObjectBase::BodySave::mapToFile(BinaryFile& file, CompressionMode cells_mode)
{
    // The cells of many small objects are long runs of equal marks and values: level 1 takes most of what
    // zlib can, at a fraction of its default level's time.
    CompressionMode const cell_blocks =
        Compressor::UsesZLib(cells_mode) ? CompressionMode::BEST_SPEED : CompressionMode::NO_COMPRESSION;
    Walk& walk = *m_walk;
    DesignObjectBase& root = walk.root();
    Buffer<BodySaveObject> const& order = walk.objects;
    std::uint32_t const objects = order.size();
    DynamicPointer<TableColumn> meta;
    {
        std::lock_guard guard(root.m_leaf);
        if (root.m_rare)
            meta = root.m_rare->meta_column;
    }
    bool current = false;
    if (meta)
    {
        RLock lock(meta.get());
        current = meta->size() == objects;
    }
    if (!current)
    {
        writeMetaDataToColumn();
        std::lock_guard guard(root.m_leaf);
        if (root.m_rare)
            meta = root.m_rare->meta_column;
    }

    // Primitive ranges the geometry type does not imply go with the cells.
    for (BodySaveObject const& object : order)
    {
        if (!object.geometry)
            continue;
        if (!object.geometry->impliedByType(static_cast<GeometryType>(object.geometry_type)) || object.range_stored)
        {
            Buffer<std::uint32_t> const ranges = object.geometry->rangeCells();
            for (std::uint32_t k = 0; k < ranges.size(); ++k)
                object.record->writeCell(RangeCellNumber + k, ranges[k]);
        }
    }

    // Objects, and the data columns in body order.
    walk.fetch();
    std::unordered_map<DesignObjectBase const*, std::uint32_t> body_index;
    if (!walk.links.empty())
        for (std::uint32_t i = 0; i < objects; ++i)
            body_index.emplace(order[i].record, i);
    file.write<std::uint32_t>(BodyFormat);
    file.write<std::uint32_t>(objects);
    // Each object's header is put together and appended at once.
    Buffer<std::uint8_t> head;
    std::uint32_t used = 0;
    auto put = [&head, &used](auto value)
    {
        std::memcpy(head.data() + used, &value, sizeof value);
        used += sizeof value;
    };
    std::size_t next_link = 0;
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        BodySaveObject const& object = order[i];
        // Id, parent, kind, flags, the column counts and indices, the links.
        std::uint64_t const most =
            16 + 4 + 1 + 1 + 4 + 4 * std::uint64_t(object.vertex_columns) + 4 + 4 + link_count * 5;
        if (head.size() < most)
            head.setSize(static_cast<std::uint32_t>(most));
        used = 0;
        put(walk.ids[i]);
        put(object.parent);
        put(object.record->m_kind);
        put(static_cast<std::uint8_t>(object.owned ? ApplicationOwnedFlag : 0));
        if (!object.geometry)
        {
            put(std::uint32_t(0));
            put(None);
        }
        else
        {
            // One block per geometry: its own rows of the tree's table, indices without its offset.
            put(object.vertex_columns);
            for (std::uint32_t c = 0; c < object.vertex_columns; ++c)
                put(object.first_column + c);
            put(object.index_column ? object.first_column + object.vertex_columns : None);
        }
        // Links to objects of this body only; a root linked to itself cannot be, the root is no layer.
        std::uint32_t targets[link_count];
        std::uint32_t links = 0;
        for (unsigned slot = 0; slot < link_count; ++slot)
            targets[slot] = None;
        for (; next_link < walk.links.size() && walk.links[next_link].object == i; ++next_link)
        {
            Walk::LinkEntry const& link = walk.links[next_link];
            auto const found = body_index.find(link.target);
            targets[link.slot] = found == body_index.end() || found->second == 0 ? None : found->second;
        }
        for (unsigned slot = 0; slot < link_count; ++slot)
            links += targets[slot] != None ? 1 : 0;
        put(links);
        for (unsigned slot = 0; slot < link_count; ++slot)
        {
            if (targets[slot] == None)
                continue;
            put(static_cast<std::uint8_t>(slot));
            put(targets[slot]);
        }
        file.writeRawBytes(head.data(), used);
    }

    // Property cells, gathered by number, label and type in a fixed order.
    std::map<CellKey, CellColumn> cells;
    // The column last used for each number: nearly every number has one label and type in a body.
    std::vector<CellColumn*> by_number;
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        DesignObjectBase const& record = *order[i].record;
        std::lock_guard guard(record.m_leaf);
        for (std::uint32_t const entry : record.m_columns)
        {
            TableColumn const* column = record.m_table.find(entry & 0xFFFFu);
            if (column == nullptr || column->size() == 0)
                continue;
            unsigned const number = entry >> 16;
            if (by_number.size() <= number)
                by_number.resize(number + 1, nullptr);
            CellColumn* cell = by_number[number];
            if (cell == nullptr || !SameCellColumn(*cell, *column))
            {
                TypeInfo const& type = column->type();
                CellKey const key{number,
                                  std::string(column->label().c_str(), column->label().size()),
                                  type.size,
                                  type.componentSize,
                                  type.componentCount,
                                  FlagBits(type)};
                cell = &cells[key];
                by_number[number] = cell;
                if (cell->marks.isEmpty())
                {
                    cell->number = number;
                    cell->label = column->label();
                    cell->type = type;
                    cell->marks.setSize(objects);
                    std::memset(cell->marks.data(), 0, objects);
                    if ((column->type() == ColumnTypes::Text))
                        cell->texts.setSize(objects);
                    else
                    {
                        cell->bytes.setSize(std::uint64_t(objects) * type.size);
                        std::memset(cell->bytes.data(), 0, cell->bytes.size());
                    }
                }
            }
            cell->marks[i] = 1;
            if ((cell->type == ColumnTypes::Text))
                column->get(0, cell->texts[i]);
            else
                std::memcpy(cell->bytes.data() + std::uint64_t(i) * cell->type.size, column->rawData(),
                            cell->type.size);
        }
    }
    file.write<std::uint32_t>(static_cast<std::uint32_t>(cells.size()));
    for (auto const& [key, cell] : cells)
    {
        file.write<std::uint32_t>(cell.number);
        file.writeCompressed(cell.label, StringRecord);
        WriteType(file, cell.type);
        file.writeCompressed(cell.marks, cell_blocks);
        if (cell.type == ColumnTypes::Text)
            file.writeCompressed(cell.texts, cell_blocks);
        else
            file.writeCompressed(cell.bytes, cell_blocks);
    }

    WriteDataColumn(file, *meta);
    file.write<std::uint32_t>(walk.columns.size());
    DataColumnWriter columns(file, cells_mode);
    for (TableColumn const* column : walk.columns)
        columns.write(*column);
}

void DesignObjectBase::BodySave::mapTreeToFile(BinaryFile& file, CompressionMode mode)
{
    Buffer<std::uint8_t, std::uint64_t> entries;
    std::uint32_t count = 0;
    for (auto const& [index, bounds] : m_walk->bounds)
    {
        std::uint64_t const at = entries.size();
        entries.setSize(at + BoundsEntryBytes);
        std::memcpy(entries.data() + at, &index, sizeof index);
        double const values[6] = {bounds.minimum()[0], bounds.minimum()[1], bounds.minimum()[2],
                                  bounds.maximum()[0], bounds.maximum()[1], bounds.maximum()[2]};
        std::memcpy(entries.data() + at + 4, values, sizeof values);
        ++count;
    }
    file.write<std::uint32_t>(count);
    if (count > 0)
        file.writeCompressed(entries, mode);
}

DesignObjectBase::Pointer DesignObjectBase::copyTree(std::function<bool(DesignObjectBase const&)> const& keep) const
{
    auto copy_one = [](DesignObjectBase const& source)
    {
        Pointer made = Create(source.m_kind, source.uuid());
        made->copyContentFrom(source);
        made->setApplicationOwned(source.isApplicationOwned());
        made->setCachedBounds(source.cachedBounds());
        if (DynamicPointer<GeometryData> const data = source.findGeometryData())
        {
            std::lock_guard guard(made->m_leaf);
            made->m_geometry_data = data;
        }
        return made;
    };
    Pointer const root = copy_one(*this);
    // Source record -> its copy, for the links; the pairs in copy order.
    std::unordered_map<DesignObjectBase const*, Pointer> copies;
    std::vector<std::pair<DesignObjectBase const*, Pointer>> order;
    copies.emplace(this, root);
    order.emplace_back(this, root);
    std::vector<std::pair<Pointer, Pointer>> stack; // source child, copied parent
    auto push = [&stack](DesignObjectBase const& source, Pointer const& parent)
    {
        Buffer<Pointer> children = source.children(false);
        for (std::uint32_t i = children.size(); i > 0; --i)
            stack.emplace_back(std::move(children[i - 1]), parent);
    };
    push(*this, root);
    while (!stack.empty())
    {
        auto [source, parent] = std::move(stack.back());
        stack.pop_back();
        if (!source || !keep(*source))
            continue;
        Pointer const made = copy_one(*source);
        parent->adoptChild(made, 0xFFFFFFFFu);
        copies.emplace(source.get(), made);
        order.emplace_back(source.get(), made);
        push(*source, made);
    }
    for (auto const& [source, made] : order)
    {
        for (unsigned slot = 0; slot < link_count; ++slot)
        {
            Pointer const target = source->link(slot);
            if (!target)
                continue;
            auto const found = copies.find(target.get());
            if (found != copies.end())
                made->setLink(slot, found->second);
        }
    }
    return root;
}

DesignObjectBase::Pointer DesignObjectBase::link(unsigned slot) const
{
    if (slot >= link_count)
        return Pointer();
    std::lock_guard guard(m_leaf);
    return m_rare ? m_rare->links[slot] : Pointer();
}

void DesignObjectBase::setLink(unsigned slot, Pointer const& target)
{
    if (slot >= link_count)
        return;
    if (target && slot == link_layer)
    {
        // Links hold shares: a layer link to the object itself or above it, or from a layer, would make
        // the tree hold itself.
        if (isKind(layer_kind))
            return;
        for (Pointer above = parent(); above; above = above->parent())
        {
            if (above == target)
                return;
        }
        if (target.get() == this)
            return;
    }
    Pointer previous;
    {
        std::lock_guard guard(m_leaf);
        if (target || m_rare)
        {
            previous = std::move(rareLocked().links[slot]);
            m_rare->links[slot] = target;
        }
    }
    // The share let go here may be the last: released outside the leaf lock.
}

Bounds<3, double> DesignObjectBase::cachedBounds() const
{
    std::lock_guard guard(m_leaf);
    return m_bounds;
}

void DesignObjectBase::setCachedBounds(Bounds<3, double> const& bounds)
{
    std::lock_guard guard(m_leaf);
    m_bounds = bounds;
}

bool DesignObjectBase::readMatrixCell(unsigned number, Matrix<double, 4, 4>& matrix) const
{
    std::lock_guard guard(m_leaf);
    int const index = findColumnLocked(number);
    TableColumn const* cells = index < 0 ? nullptr : m_table.find(static_cast<unsigned>(index));
    return cells != nullptr && cells->get(0, matrix);
}

void DesignObjectBase::writeMatrixCell(unsigned number, Matrix<double, 4, 4> const& matrix)
{
    std::lock_guard guard(m_leaf);
    int const index = columnLocked(number, true, ColumnTypes::DoubleMatrix4x4);
    m_table.get(static_cast<unsigned>(index)).set(0, matrix);
}

void DesignObjectBase::mapTreeToFile(BinaryFile& file, CompressionMode mode)
{
    BodySave(*this).mapTreeToFile(file, mode);
}

void DesignObjectBase::mapTreesFromFile(BinaryFile& file, std::uint64_t)
{
    std::uint32_t const queued = file.deferredCount();
    try
    {
        std::uint32_t const count = file.read<std::uint32_t>();
        if (count == 0)
            return;
        if (count > Remaining(file) / 4)
            throw FileException(file.file(), FileException::INVALID_FILE);
        Buffer<std::uint8_t, std::uint64_t> entries;
        bool now = false;
        file.readCompressed(entries, now);
        if (entries.size() != std::uint64_t(count) * BoundsEntryBytes)
            throw FileException(file.file(), FileException::INVALID_FILE);
        Buffer<BodyObject> const order = BodyOrder(*this);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint8_t const* const entry = entries.data() + std::uint64_t(i) * BoundsEntryBytes;
            std::uint32_t index = 0;
            std::memcpy(&index, entry, sizeof index);
            double values[6];
            std::memcpy(values, entry + 4, sizeof values);
            if (index >= order.size())
                throw FileException(file.file(), FileException::INVALID_FILE);
            order[index].record->setCachedBounds(
                Bounds<3, double>(Vertex<3, double>(Vector<3, double>(values[0], values[1], values[2])),
                                  Vertex<3, double>(Vector<3, double>(values[3], values[4], values[5]))));
        }
    }
    catch (...)
    {
        file.discardDeferred(queued);
        throw;
    }
}
} // namespace KALTO
