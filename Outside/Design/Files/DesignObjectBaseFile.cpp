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
    BodyReader(BinaryFile& file, DesignObjectBase& root) : m_file(file), m_root(root) {}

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

    BinaryFile& m_file;
    DesignObjectBase& m_root;
    std::uint32_t m_format = BodyFormat;
    Buffer<DesignObjectBase*> m_records;
    Buffer<DesignObjectBase::Pointer> m_holds;
    Buffer<Buffer<std::uint32_t>> m_vertex_columns;
    Buffer<std::uint32_t> m_index_column;
    /// Per link: the object's body index, the slot and the target's body index.
    Buffer<std::uint32_t> m_links;
    Buffer<std::uint32_t> m_parents;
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
    TypeInfo type;
    type.size = m_file.read<std::uint32_t>();
    type.componentSize = m_file.read<std::uint16_t>();
    type.componentCount = m_file.read<std::uint16_t>();
    bool* const flags[7] = {&type.isNumber,  &type.isUnsigned, &type.isFloat, &type.fourthFlag,
                            &type.fifthFlag, &type.isColor,    &type.isBool};
    for (bool* flag : flags)
    {
        std::uint8_t const value = m_file.read<std::uint8_t>();
        if (value > 1)
            invalid();
        *flag = value != 0;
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
    m_vertex_columns.setCapacity(count);
    m_index_column.setCapacity(count);
    Buffer<std::uint32_t> depth;
    depth.setCapacity(count);
    // Ids are checked for repeats once all are read: sorting them costs far less than a hashed set of nodes.
    Buffer<UUID> seen;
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
        seen.add(id);
        if (i == 0 ? (parent != None || kind != m_root.m_kind)
                   : (parent >= i || (m_records[parent]->m_kind & model_kind) == 0 || depth[parent] >= MaxDepth))
            invalid();
        std::uint32_t const columns = m_file.read<std::uint32_t>();
        need(columns, 4);
        Buffer<std::uint32_t> indices;
        indices.setCapacity(columns);
        for (std::uint32_t c = 0; c < columns; ++c)
            indices.add(m_file.read<std::uint32_t>());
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
        m_vertex_columns.add(std::move(indices));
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
    // Any total order finds repeats: two 64-bit halves compare faster than bytes.
    auto const halves = [](UUID const& id)
    {
        std::uint64_t parts[2];
        std::memcpy(parts, id.bytes, sizeof parts);
        return std::pair<std::uint64_t, std::uint64_t>(parts[0], parts[1]);
    };
    auto const before = [&](UUID const& a, UUID const& b) { return halves(a) < halves(b); };
    std::sort(seen.begin(), seen.end(), before);
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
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
        Table declared;
        TableColumn const& expected = declared.get(PropertyCells::DeclareColumn(declared, number, type));
        bool const format1_tree_visible = m_format == BodyFormatBeforeMaterialLayout &&
                                          number == Format1TreeVisibleCell && label == String("tree_visible") &&
                                          type == ColumnTypes::Bool;
        if ((expected.label() != label || expected.type() != type) && !format1_tree_visible)
            invalid();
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
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        if (per_record[i] == 0)
            continue;
        DesignObjectBase& record = *m_records[i];
        record.m_table.reserve(record.m_table.columnCount() + per_record[i]);
        record.m_columns.setCapacity(record.m_columns.size() + per_record[i]);
    }
    for (ReadCellColumn const& cell : read)
    {
        std::uint32_t const size = cell.type.size;
        bool const text = cell.type == ColumnTypes::Text;
        for (std::uint32_t i = 0; i < objects; ++i)
        {
            if (cell.marks[i] == 0)
                continue;
            DesignObjectBase& record = *m_records[i];
            if (record.findColumnLocked(cell.number) >= 0)
                invalid();
            TableColumn& cells =
                record.m_table.get(static_cast<unsigned>(record.columnLocked(cell.number, true, cell.type)));
            if (text)
            {
                cells.resize(1);
                cells.set(0, cell.texts[i]);
            }
            else
            {
                std::uint8_t const* const bytes = cell.bytes.data() + std::uint64_t(i) * size;
                cells.fillRows(
                    [&](Buffer<std::uint8_t, std::uint64_t>& storage)
                    {
                        storage.setSize(size);
                        std::memcpy(storage.data(), bytes, size);
                    });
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
    String label;
    bool now = false;
    m_file.readCompressed(label, now);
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
        column->resize(rows);
        for (std::uint32_t row = 0; row < rows; ++row)
            column->set(row, texts[row]);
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
        });
    return column;
}

void DesignObjectBase::BodyReader::readMetaData()
{
    DynamicPointer<TableColumn> column = readDataColumn();
    std::uint32_t const objects = m_records.size();
    if (!(column->type() == ColumnTypes::Text) || column->size() != objects)
        invalid();
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        String text;
        column->get(i, text);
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
        return columns[index];
    };
    for (std::uint32_t i = 0; i < m_records.size(); ++i)
    {
        Buffer<std::uint32_t> const& vertex = m_vertex_columns[i];
        if (vertex.isEmpty() && m_index_column[i] == None)
            continue;
        DynamicPointer<GeometryData> data = DynamicPointer<GeometryData>::Make();
        for (std::uint32_t const index : vertex)
        {
            DynamicPointer<TableColumn> column = take(index);
            if (data->hasVertexProperty(column->label()) ||
                (!data->vertexColumns().isEmpty() && column->size() != data->vertexCount()))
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
            if (!m_records[i]->readCell(RangeCellNumber + k, value))
                break;
            ranges.add(value);
        }
        std::uint8_t type = 0;
        m_records[i]->readCell(GeometryTypeCellNumber, type);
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

DynamicPointer<VertexTable> DesignObjectBase::vertexTable()
{
    std::lock_guard guard(m_leaf);
    Rare& rare = rareLocked();
    if (!rare.vertex_table)
        rare.vertex_table = DynamicPointer<VertexTable>::Make();
    return rare.vertex_table;
}

void DesignObjectBase::setVertexTable(DynamicPointer<VertexTable> table)
{
    DynamicPointer<VertexTable> previous;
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
    Buffer<BodyObject> const order = BodyOrder(*this);
    Buffer<String> texts;
    texts.setCapacity(order.size());
    for (BodyObject const& object : order)
    {
        // Written in place: a copy of every object's metadata would cost more than writing it.
        String text;
        {
            std::lock_guard guard(object.record->m_leaf);
            if (object.record->m_rare)
                object.record->m_rare->meta.write(text);
            else
                JSONNode().write(text);
        }
        texts.add(std::move(text));
    }
    DynamicPointer<TableColumn> column;
    {
        std::lock_guard guard(m_leaf);
        Rare& rare = rareLocked();
        if (!rare.meta_column)
            rare.meta_column = DynamicPointer<TableColumn>::Make("metadata", ColumnTypes::Text);
        column = rare.meta_column;
    }
    // Only changed rows are written, so that unchanged metadata keeps its compressed payload.
    WLock lock(column.get());
    if (column->size() != texts.size())
        column->resize(texts.size());
    for (std::uint32_t row = 0; row < texts.size(); ++row)
    {
        String current;
        column->get(row, current);
        if (current != texts[row])
            column->set(row, texts[row]);
    }
}

void DesignObjectBase::fetchDataColumns(Buffer<TableColumn*>& columns)
{
    {
        std::lock_guard guard(m_leaf);
        if (m_rare && m_rare->meta_column)
            columns.add(m_rare->meta_column.get());
    }
    for (BodyObject const& object : BodyOrder(*this))
    {
        DynamicPointer<GeometryData> const data = object.record->findGeometryData();
        if (!data)
            continue;
        Buffer<TableColumn*> vertex;
        TableColumn* index = nullptr;
        data->fileColumns(vertex, index);
        for (TableColumn* column : vertex)
            columns.add(column);
        if (index != nullptr)
            columns.add(index);
    }
}

void DesignObjectBase::mapToFile(BinaryFile& file, CompressionMode cells_mode)
{
    // The cells of many small objects are long runs of equal marks and values: level 1 takes most of what
    // zlib can, at a fraction of its default level's time.
    bool const zlib = cells_mode == CompressionMode::DEFAULT_COMPRESSION || cells_mode == CompressionMode::BEST_SPEED ||
                      cells_mode == CompressionMode::BEST_COMPRESSION;
    CompressionMode const cell_blocks = zlib ? CompressionMode::BEST_SPEED : CompressionMode::NO_COMPRESSION;
    Buffer<BodyObject> const order = BodyOrder(*this);
    std::uint32_t const objects = order.size();
    DynamicPointer<TableColumn> meta;
    {
        std::lock_guard guard(m_leaf);
        if (m_rare)
            meta = m_rare->meta_column;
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
        std::lock_guard guard(m_leaf);
        if (m_rare)
            meta = m_rare->meta_column;
    }

    // Primitive ranges the geometry type does not imply go with the cells.
    for (BodyObject const& object : order)
    {
        DynamicPointer<GeometryData> const geometry = object.record->findGeometryData();
        if (!geometry)
            continue;
        std::uint8_t type = 0;
        object.record->readCell(GeometryTypeCellNumber, type);
        std::uint32_t stored = 0;
        if (!geometry->impliedByType(static_cast<GeometryType>(type)) ||
            object.record->readCell(RangeCellNumber, stored))
        {
            Buffer<std::uint32_t> const ranges = geometry->rangeCells();
            for (std::uint32_t k = 0; k < ranges.size(); ++k)
                object.record->writeCell(RangeCellNumber + k, ranges[k]);
        }
    }

    // Objects, and the data columns in body order.
    Buffer<DynamicPointer<GeometryData>> data;
    data.setCapacity(objects);
    Buffer<TableColumn const*> columns;
    std::unordered_map<DesignObjectBase const*, std::uint32_t> body_index;
    for (std::uint32_t i = 0; i < objects; ++i)
        body_index.emplace(order[i].record, i);
    file.write<std::uint32_t>(BodyFormat);
    file.write<std::uint32_t>(objects);
    for (BodyObject const& object : order)
    {
        DesignObjectBase const& record = *object.record;
        file.write(record.uuid());
        file.write<std::uint32_t>(object.parent);
        file.write<std::uint8_t>(record.m_kind);
        file.write<std::uint8_t>(record.isApplicationOwned() ? ApplicationOwnedFlag : 0);
        DynamicPointer<GeometryData> const geometry = record.findGeometryData();
        if (!geometry)
        {
            file.write<std::uint32_t>(0);
            file.write<std::uint32_t>(None);
        }
        else
        {
            // One block per geometry: its own rows of the tree's table, indices without its offset.
            Buffer<TableColumn*> vertex;
            TableColumn* index = nullptr;
            geometry->fileColumns(vertex, index);
            file.write<std::uint32_t>(vertex.size());
            for (TableColumn* column : vertex)
            {
                file.write<std::uint32_t>(columns.size());
                columns.add(column);
            }
            if (index != nullptr)
            {
                file.write<std::uint32_t>(columns.size());
                columns.add(index);
            }
            else
                file.write<std::uint32_t>(None);
        }
        data.add(geometry);
        // Links to objects of this body only; a root linked to itself cannot be, the root is no layer.
        std::uint32_t targets[link_count];
        std::uint32_t links = 0;
        for (unsigned slot = 0; slot < link_count; ++slot)
        {
            Pointer const target = record.link(slot);
            auto const found = target ? body_index.find(target.get()) : body_index.end();
            targets[slot] = found == body_index.end() || found->second == 0 ? None : found->second;
            links += targets[slot] != None ? 1 : 0;
        }
        file.write<std::uint32_t>(links);
        for (unsigned slot = 0; slot < link_count; ++slot)
        {
            if (targets[slot] == None)
                continue;
            file.write<std::uint8_t>(static_cast<std::uint8_t>(slot));
            file.write<std::uint32_t>(targets[slot]);
        }
    }

    // Property cells, gathered by number, label and type in a fixed order.
    std::map<CellKey, CellColumn> cells;
    for (std::uint32_t i = 0; i < objects; ++i)
    {
        DesignObjectBase const& record = *order[i].record;
        std::lock_guard guard(record.m_leaf);
        for (std::uint32_t const entry : record.m_columns)
        {
            TableColumn const* column = record.m_table.find(entry & 0xFFFFu);
            if (column == nullptr || column->size() == 0)
                continue;
            TypeInfo const& type = column->type();
            CellKey const key{entry >> 16,         std::string(column->label().c_str(), column->label().size()),
                              type.size,           type.componentSize,
                              type.componentCount, FlagBits(type)};
            CellColumn& cell = cells[key];
            if (cell.marks.isEmpty())
            {
                cell.number = entry >> 16;
                cell.label = column->label();
                cell.type = type;
                cell.marks.setSize(objects);
                std::memset(cell.marks.data(), 0, objects);
                if ((column->type() == ColumnTypes::Text))
                    cell.texts.setSize(objects);
                else
                {
                    cell.bytes.setSize(std::uint64_t(objects) * type.size);
                    std::memset(cell.bytes.data(), 0, cell.bytes.size());
                }
            }
            cell.marks[i] = 1;
            if ((column->type() == ColumnTypes::Text))
                column->get(0, cell.texts[i]);
            else
                std::memcpy(cell.bytes.data() + std::uint64_t(i) * type.size, column->rawData(), type.size);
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
    file.write<std::uint32_t>(columns.size());
    for (TableColumn const* column : columns)
        WriteDataColumn(file, *column);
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
    Buffer<BodyObject> const order = BodyOrder(*this);
    Buffer<std::uint8_t, std::uint64_t> entries;
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < order.size(); ++i)
    {
        Bounds<3, double> const bounds = order[i].record->cachedBounds();
        if (!bounds.isValid())
            continue;
        std::uint64_t const at = entries.size();
        entries.setSize(at + BoundsEntryBytes);
        std::memcpy(entries.data() + at, &i, sizeof i);
        double const values[6] = {bounds.minimum()[0], bounds.minimum()[1], bounds.minimum()[2],
                                  bounds.maximum()[0], bounds.maximum()[1], bounds.maximum()[2]};
        std::memcpy(entries.data() + at + 4, values, sizeof values);
        ++count;
    }
    file.write<std::uint32_t>(count);
    if (count > 0)
        file.writeCompressed(entries, mode);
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
