/*
 * Checks that design trees written as binary bodies read back unchanged, that stored byte
 * sequences stay the same, and that damaged input is refused. Builder functions make the trees,
 * WriteBodies turns them into a container whose string table precedes the bodies, the fixture's
 * read() loads such bytes through a scratch file, and Describe turns trees into text that can be
 * compared. Golden trees use fixed ids and times because their bytes are compared with files in
 * the test data folder; setting KALTO_WRITE_GOLDEN rewrites those files before the comparison. The
 * earlier body format is covered by a stored body and by bytes patched in AsEarlierBody.
 */
#include "Base/Colors/RGBColor.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Base/tests/FileTestSupport.h"
#include "DesignBodySupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadBodies;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteBodies;

namespace
{
// Three doubles per row: 3 components of 8 bytes make 24. The normals below use 4 byte components
// instead, 12 bytes a row, so both floating point widths pass through a body.
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
constexpr TypeInfo Float3{12, 4, 3, true, false, true};

// Two digits per byte, high half first, in memory order: the byte 0xAF gives "af", and a 32-bit 1
// on a little-endian machine gives "01000000". Floating point values are therefore compared bit
// for bit, without rounding in the text.
std::string Hex(void const* data, std::size_t size)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    auto const* bytes = static_cast<std::uint8_t const*>(data);
    for (std::size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Built from pointer and size, so a zero byte inside the text does not cut it short.
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// One line for a column: label, type layout and flags, row count, then the rows. The type is part
// of the text so that equal bytes stored under another type still count as a difference.
std::string DescribeColumn(TableColumn const& column, bool all_rows)
{
    TypeInfo const& type = column.type();
    std::ostringstream out;
    out << Str(column.label()) << " [" << type.size << "/" << type.componentSize << "/" << type.componentCount << "/"
        << type.isNumber << type.isUnsigned << type.isFloat << type.fourthFlag << type.fifthFlag << type.isColor
        << type.isBool << "] rows " << column.size() << ":";
    // Without all_rows just the first row is printed, and none for an empty column. The row count
    // printed before it still reveals a column that grew or shrank.
    std::uint32_t const rows = all_rows ? column.size() : std::min<std::uint32_t>(column.size(), 1);
    for (std::uint32_t row = 0; row < rows; ++row)
    {
        // Text is fetched through get(), while other types are printed straight from the column's
        // memory: row 2 of a 24 byte type starts at byte 48. Widening row to size_t first keeps
        // that product from wrapping at 32 bits.
        if ((column.type() == ColumnTypes::Text))
        {
            String text;
            column.get(row, text);
            out << " '" << Str(text) << "'";
        }
        else
            out << " "
                << Hex(static_cast<std::uint8_t const*>(column.rawData()) + std::size_t(row) * type.size, type.size);
    }
    return out.str();
}

/// Everything a body holds of a tree, as text: objects in pre-order with their parents, cells sorted by label,
/// metadata and geometry columns.
std::string Describe(DesignObjectBase::Pointer const& root)
{
    std::ostringstream out;
    // Numbers the objects in visiting order, so that a parent can be named by position. Pointers
    // would differ between a tree and its read copy, the numbers do not.
    std::map<DesignObjectBase const*, int> index;
    root->walk(true, false,
               [&](DesignObjectBase::Pointer const& record)
               {
                   // The size is taken before the insertion, which gives the root 0, the next
                   // object 1 and so on. A parent is visited before its children, so its number is
                   // known by the time they look it up; a parent outside the walk is printed as
                   // -1.
                   int const own = static_cast<int>(index.size());
                   index[record.get()] = own;
                   DesignObjectBase::Pointer const parent = record->parent();
                   UUID const id = record->uuid();
                   out << "object " << own << " " << Hex(id.bytes, 16) << " kind " << int(record->kind()) << " parent "
                       << (parent && index.count(parent.get()) ? index[parent.get()] : -1) << " owned "
                       << record->isApplicationOwned() << "\n";
                   std::vector<std::string> cells;
                   Table& table = record->table();
                   for (std::uint32_t c = 0; c < table.columnCount(); ++c)
                   {
                       TableColumn const* column = table.find(c);
                       // Columns without rows are left out, so a cell that has a column but no
                       // value describes the same as one that has no column.
                       if (column != nullptr && column->size() > 0)
                           cells.push_back(DescribeColumn(*column, false));
                   }
                   // The order of a record's columns is not part of what is compared. Each text
                   // starts with its label, so sorting the texts puts the cells in label order.
                   std::sort(cells.begin(), cells.end());
                   for (std::string const& cell : cells)
                       out << "  cell " << cell << "\n";
                   String meta;
                   record->metaData().write(meta);
                   out << "  meta " << Str(meta) << "\n";
                   if (DynamicPointer<GeometryData> const data = record->findGeometryData())
                   {
                       out << "  vertices " << data->vertexCount() << "\n";
                       // The geometry's own rows, as a body holds them.
                       Buffer<TableColumn*> vertex;
                       // Inside this block the name index means the primitive index column and
                       // hides the map of object numbers. It stays null when fileColumns()
                       // supplies no such column, and the line for it is then skipped.
                       TableColumn* index = nullptr;
                       data->fileColumns(vertex, index);
                       for (TableColumn const* column : vertex)
                           out << "  vertex " << DescribeColumn(*column, true) << "\n";
                       if (index != nullptr)
                           out << "  index " << DescribeColumn(*index, true) << "\n";
                   }
                   return true;
               });
    return out.str();
}

// Joins the descriptions of several roots. Object numbers start at 0 again for each root, and the
// dashed line keeps objects from one tree apart from those of the next.
std::string Describe(Buffer<DesignObjectBase::Pointer> const& roots)
{
    std::string text;
    for (DesignObjectBase::Pointer const& root : roots)
        text += Describe(root) + "----\n";
    return text;
}

// Fills a geometry with values computed from the vertex number, so equal counts give equal rows in
// each run. It sets up four vertex columns of different types and, from three vertices on, a list
// of triangles. The golden files hold the result for small counts, so a change to a formula here
// changes their bytes.
void FillGeometry(Geometry const& geometry, std::uint32_t vertices)
{
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(vertices);
    TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
    TableColumn& normal = geometry.createVertexProperty(VertexProperty::NORMAL, Float3);
    TableColumn& color = geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
    TableColumn& intensity = geometry.createVertexProperty(String("intensity"), ColumnTypes::Float);
    for (std::uint32_t v = 0; v < vertices; ++v)
    {
        // Vertex cells are addressed by table row, and this geometry's rows start at
        // vertexOffset(). Vertex 8 gets the position 0.5, 0.25, 0.008: 8 % 7 is 1, 8 / 7 is 1.
        std::uint32_t const row = geometry.vertexOffset() + v;
        position.set(row, 0u, double(v % 7) * 0.5);
        position.set(row, 1u, double(v / 7) * 0.25);
        position.set(row, 2u, double(v) * 0.001);
        normal.set(row, 2u, 1.0f);
        // The casts keep the low eight bits, so colours repeat instead of saturating: for v = 100
        // the products 300, 500 and 700 become 44, 244 and 188.
        color.set(row, RGBColor(std::uint8_t(v * 3), std::uint8_t(v * 5), std::uint8_t(v * 7)));
        intensity.set(row, float(v) * 1.5f);
    }
    Buffer<std::uint32_t> indices;
    // A sliding window of three vertices: 5 vertices give the triangles 0 1 2, 1 2 3 and 2 3 4,
    // nine indices. Writing the test as t + 2 < vertices avoids the unsigned wrap that vertices -
    // 2 would have for 0 or 1 vertices; fewer than three give an empty list. These indices count
    // from the geometry's first vertex, without vertexOffset().
    for (std::uint32_t t = 0; t + 2 < vertices; ++t)
    {
        indices.add(t);
        indices.add(t + 1);
        indices.add(t + 2);
    }
    geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, indices);
}

/// A cell of every column type, on numbers that have no role.
void SetEveryCellType(DesignObject const& object)
{
    // Several numbers are chosen to fit their own type but not a neighbouring one: 200 exceeds a
    // signed byte, 60000 a signed 16-bit value, 4000000000 a signed 32-bit value, and -6400000000
    // needs more than 32 bits. A column read back with the wrong width or sign would thus show a
    // different value.
    object.setProperty(120, String("plain text"));
    object.setProperty(121, TranslatedString("greeting", "Hello"));
    object.setProperty(122, true);
    object.setProperty(123, 2.718281828);
    object.setProperty(124, 1.5f);
    object.setProperty(125, std::int8_t(-8));
    object.setProperty(126, std::int16_t(-1600));
    object.setProperty(127, std::int32_t(-320000));
    object.setProperty(128, std::int64_t(-6400000000LL));
    object.setProperty(129, std::uint8_t(200));
    object.setProperty(130, std::uint16_t(60000));
    object.setProperty(131, std::uint32_t(4000000000u));
    object.setProperty(132, std::uint64_t(18000000000000000000ull));
    object.setProperty(133, UUID::CreateUUID("cell id"));
    object.setProperty(134, RGBColor(1, 2, 3));
    object.setProperty(135, Time(1234567890123456789ull));
    object.setProperty(136, File("/projects/site/plan.kto"));
}

/// Two scenes: layers, children inserted and swapped, a material with image names, a geometry, a camera,
/// nested metadata with a removed key and a cell of every type.
Buffer<DesignObjectBase::Pointer> Fixture(std::uint32_t vertices = 40)
{
    Scene first(TranslatedString("Site A"));
    first.setProperty(DesignObjectBase::modified_cell, Time(1700000000000000000ull));
    Model a = first.createChild();
    a.setProperty(DesignObjectBase::name_cell, TranslatedString("A"));
    Model b = first.createChild();
    b.setProperty(DesignObjectBase::name_cell, TranslatedString("B"));
    // The insertion at 1 turns A, B into A, Inserted, B, and swapping positions 0 and 2 gives B,
    // Inserted, A. The two layers are appended after that, so index 4 below is "Layer 2".
    // ChildOrderKindsAndCellsSurvive relies on these positions.
    Model inserted = first.createChild(1);
    inserted.setProperty(DesignObjectBase::name_cell, TranslatedString("Inserted"));
    first.swapChildren(0, 2);
    first.createSceneLayer(TranslatedString("Layer 1"));
    first.createSceneLayer(TranslatedString("Layer 2"));
    inserted.setApplicationOwned(true);
    Model const layer = first.getChildren()[4];
    b.setLayer(layer);
    // The material belongs to the layer, and b is given none of its own. A lookup for LINES on b
    // therefore has to go through the layer link.
    layer.setMaterial(PrimitiveProperty::LINES, layer.createChildMaterial(false));
    Material material = a.createChildMaterial(false);
    material.setUVImage(UVType::DIFFUSE, String("grass"));
    material.setUVImage(UVType(6), String("bark_0"));
    material.setUVMode(UVType::DIFFUSE, 2u);
    material.setShadingModel(1);
    a.setMaterial(PrimitiveProperty::SOLID, material);
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    transform(0, 3) = 12.5;
    a.setTransform(transform);
    a.setParentMatrixFlag(ParentMatrixFlags::FACE_CAMERA, true);
    Geometry geometry = a.createChildGeometry();
    FillGeometry(geometry, vertices);
    DesignObjectBase::Pointer camera = b.record()->createChild(DesignObjectBase::camera_kind);
    // TreesReadBackEqualInEveryMode searches the description for this text, to be sure that camera
    // cells are in it at all.
    camera->writeCell(150, String("skybox_dusk"));
    SetEveryCellType(b);
    b.setProperty(DesignObjectBase::hidden_cell, true);
    b.setProperty(DesignObjectBase::status_cell, RGBColor(10, 20, 30));
    JSONNode survey;
    survey["instrument"] = String("total station");
    survey["settings"]["height"] = 1.625;
    survey["settings"]["prisms"]["count"] = 2u;
    b.setMetaData("survey", survey);
    b.setMetaData("notes", String("to be removed"));
    // Setting an empty text removes the key again. The body must then hold neither the key nor its
    // former value.
    b.setMetaData("notes", String());
    b.setMetaData("count", 3u);

    Scene second(TranslatedString("Site B"));
    Model kept = second.createChild();
    kept.setMetaData("owner", String("Ana"));
    Model dropped = second.createChild();
    // Marked deleted but still in the tree, so that writing has something to leave out: the scene
    // read back has one child, not two.
    dropped.record()->markSubtree(true, false);
    (void)first.getBounds(); // cached bounds travel with the trees
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(first.record());
    roots.add(second.record());
    return roots;
}

/// A small tree with fixed ids and times.
Buffer<DesignObjectBase::Pointer> GoldenTree()
{
    Scene scene(TranslatedString("Golden"));
    // CreateUUID gives the same id for the same text, which makes the ids repeatable. An object
    // added to this tree needs a fixed id of its own, or the bytes would differ from the golden
    // file on each run.
    scene.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("golden scene"));
    scene.setProperty(DesignObjectBase::modified_cell, Time(1719338180000000000ull));
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    layer.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("golden layer"));
    Model model = scene.createChild();
    model.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("golden model"));
    model.setProperty(DesignObjectBase::name_cell, TranslatedString("Wall"));
    model.setProperty(DesignObjectBase::modified_cell, Time(1719338181000000000ull));
    model.setMetaData("survey", String("north"));
    Geometry geometry = model.createChildGeometry();
    geometry.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("golden geometry"));
    FillGeometry(geometry, 5);
    Material material = model.createChildMaterial(false);
    material.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("golden material"));
    material.setUVImage(UVType::DIFFUSE, String("brick"));
    model.setMaterial(PrimitiveProperty::SOLID, material);
    model.setLayer(layer);
    // Fixed creation times, so that the bytes do not depend on when the tree is made.
    scene.record()->walk(true, true,
                         [](DesignObjectBase::Pointer const& record)
                         {
                             record->writeCell(DesignObjectBase::creation_cell, Time(1719338170000000000ull));
                             return true;
                         });
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    return roots;
}

/// The description without the creation times, which bodies of the earlier format do not hold.
std::string WithoutCreationTimes(std::string const& description)
{
    std::istringstream in(description);
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find("cell creation_time ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

/// A container written with a raw string table, turned into one of an earlier writer: the table text `from`
/// becomes `to` and the first body's format number is set.
std::string AsEarlierBody(std::string bytes, std::string const& from, std::string const& to, std::uint32_t format)
{
    auto read32 = [&](std::size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    auto write32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    // A raw block: u32 element count, u32 payload size + 1, u8 mode, payload.
    std::uint32_t const characters = read32(0);
    // The payload starts after the 4 + 4 + 1 bytes of the block header. The second block follows
    // the characters directly and holds one 32-bit length per text, so its payload begins nine
    // bytes further on again.
    std::size_t const data_at = 9;
    std::size_t const lengths_block = data_at + characters;
    std::uint32_t const texts = read32(lengths_block);
    std::size_t const lengths_at = lengths_block + 9;
    std::size_t start = 0;
    // The value texts means "not found yet" and also ends the loop once it is replaced. The table
    // stores lengths and not positions, so start adds up the lengths of the texts passed. With
    // lengths 5, 3, 2 the third text begins at character 8.
    std::uint32_t index = texts;
    for (std::uint32_t i = 0; i < texts && index == texts; ++i)
    {
        std::uint32_t const length = read32(lengths_at + 4 * i);
        if (length == from.size() && bytes.compare(data_at + start, length, from) == 0)
            index = i;
        else
            start += length;
    }
    EXPECT_LT(index, texts) << from;
    if (index == texts)
        return bytes;
    // Written before the characters are replaced, because lengths_at is an offset into the bytes
    // as they were. Once the text has grown, the lengths sit further back.
    write32(lengths_at + 4 * index, static_cast<std::uint32_t>(to.size()));
    bytes.replace(data_at + start, from.size(), to);
    // Both header fields follow the new character count, the second being one larger. Replacing
    // "46" with "tree_visible" adds 10: a table of 100 characters becomes 110, with 111 in the
    // second field.
    std::uint32_t const grown = static_cast<std::uint32_t>(characters + to.size() - from.size());
    write32(0, grown);
    write32(4, grown + 1);
    // Skips the lengths, moved by the growth of the text, and the 32-bit body count after them.
    // What follows is the format number of the first body.
    std::size_t const body = lengths_at + (to.size() - from.size()) + 4 * std::size_t(texts) + 4;
    write32(body, format);
    // Labels refer to the table by index (mode 14: character count, index + 1, the mode byte); the records
    // of the replaced text get the new count.
    std::string record(9, '\0');
    std::uint32_t const old_count = static_cast<std::uint32_t>(from.size()), reference = index + 1;
    std::memcpy(record.data(), &old_count, 4);
    std::memcpy(record.data() + 4, &reference, 4);
    record[8] = 14;
    // The search starts at the body so that the table itself is not touched. For the third text,
    // "46", the pattern is the count 2, the reference 3 and the byte 14; the count becomes 12
    // while the reference stays, since the text kept its place. Continuing nine bytes on passes
    // over the record just changed.
    for (std::size_t at = bytes.find(record, body); at != std::string::npos; at = bytes.find(record, at + 9))
        write32(at, static_cast<std::uint32_t>(to.size()));
    return bytes;
}

/// Two geometries of one scene with ranges their types do not imply, a solid block and a shown geometry.
Buffer<DesignObjectBase::Pointer> RangesTree()
{
    Scene scene(TranslatedString("Ranges"));
    Model const points = scene.createChild();
    FillGeometry(points.createChildGeometry(), 4);
    Geometry const line = scene.createChild().createChildGeometry();
    line.setGeometryType(GeometryType::LINEWORK);
    line.setupVertexTable(4, 7, 0, 0, 0, 0, 0, 1);
    // The value 0xFFFFFFFF is none of the four vertices. It separates the strip 0 1 from the strip
    // 2 3, and has to survive as it is instead of being treated as a vertex number.
    line.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART, {0, 1, 0xFFFFFFFFu, 2, 3});
    line.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    // The new triangle's indices go straight into the index column, starting at the row
    // addPrimitives() returns. They are table rows, with vertexOffset() included, unlike the small
    // numbers handed to setPrimitiveIndices() above.
    std::uint32_t const row = line.addPrimitives(PrimitiveProperty::SOLID, 1);
    for (std::uint32_t k = 0; k < 3; ++k)
        line.primitiveColumn().set(row + k, line.vertexOffset() + k);
    // Stated range of two vertices starting at 2, although the triangle just written uses vertices
    // 0 to 2. A writer that derived the range from the indices would lose these values.
    line.setSolidVertexOffsetValue(2);
    line.setSolidVertexCountValue(2);
    scene.createChild().copyFrom(points, false, false, false);
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    return roots;
}

// A file that cannot be opened gives an empty string and no error, which is why the golden tests
// assert that the text is not empty before they compare. Binary mode keeps line end bytes as they
// are.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// The golden tree as the earlier writer (body format 1) wrote it.
std::string GoldenPath()
{
    std::string path = KALTO_TEST_DATA_DIR;
    path += "/design_body_v1.bin";
    return path;
}

// The file for the format written now. It is rewritten when KALTO_WRITE_GOLDEN is set, whereas the
// version 1 file is just read by these tests and stands for bodies already stored.
std::string CurrentGoldenPath()
{
    std::string path = KALTO_TEST_DATA_DIR;
    path += "/design_body_v2.bin";
    return path;
}

// Gives a test its own scratch folder and the means to load bytes as a container. scratch() is the
// file bodies are written to and path() the one they are read from; keeping them apart lets a test
// nest read() and WriteBodies() in one expression without overwriting the input.
class DesignBodyTest : public ::testing::Test
{
  protected:
    std::string scratch() const { return m_dir / "scratch.bin"; }
    std::string path() const { return m_dir / "body.bin"; }

    // The BinaryFile ends with this function, so what the caller compares afterwards are the trees
    // alone, no longer backed by an open file.
    Buffer<DesignObjectBase::Pointer> read(std::string const& bytes)
    {
        WriteFile(path(), bytes);
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(true);
        return ReadBodies(file);
    }

    /// Every prefix of the bytes is refused with an exception; each failing read leaves the deferred queue as
    /// it was before it.
    void sweepTruncations(std::string const& bytes)
    {
        // Starts with the empty file and stops one byte short of the whole, which would be valid.
        // For 100 bytes the lengths 0 to 99 are tried, each with a file write and a read, so this
        // is meant for small bodies.
        for (std::size_t length = 0; length < bytes.size(); ++length)
        {
            WriteFile(path(), bytes.substr(0, length));
            BinaryFile file{File(path().c_str())};
            file.cachedOpen(true);
            bool refused = false;
            // Declared outside the try block so that the roots read so far are still alive in the
            // handler. Declared inside, they would be destroyed while the exception unwinds,
            // before the deferred queue is emptied.
            Buffer<DesignObjectBase::Pointer> roots;
            std::uint32_t before = 0;
            try
            {
                file.readStringData(true);
                std::uint32_t const count = file.read<std::uint32_t>();
                for (std::uint32_t i = 0; i < count; ++i)
                {
                    // The count is noted before each of the two steps that may queue work: reading
                    // the root's record, then reading its tree. A step that throws has to put the
                    // queue back to this count. It stays 0 if the string table or the body count
                    // already fails.
                    before = file.deferredCount();
                    roots.add(DesignObjectBase::Adopt(new DesignObjectBase(file, 1, nullptr)));
                    before = file.deferredCount();
                    roots.last()->mapTreesFromFile(file, 1);
                }
                file.uncompressAll();
            }
            catch (Exception const&)
            {
                refused = true;
                EXPECT_EQ(file.deferredCount(), before) << "prefix " << length;
                // As the project reader does before it lets the roots read so far go.
                file.discardDeferred(0);
            }
            EXPECT_TRUE(refused) << "prefix " << length;
        }
    }

    /// Every byte flipped in turn is read or refused.
    void sweepFlips(std::string const& bytes)
    {
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            std::string damaged = bytes;
            // Inverts the eight bits of one byte, for example 0x01 to 0xFE, so counts and offsets
            // turn into very different values.
            damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
            WriteFile(path(), damaged);
            BinaryFile file{File(path().c_str())};
            file.cachedOpen(true);
            try
            {
                Buffer<DesignObjectBase::Pointer> const roots = ReadBodies(file);
                // Walking the tree touches its columns, metadata and geometry, so damage that got
                // past reading shows up here. An exception not derived from Exception is not
                // caught and fails the test.
                for (DesignObjectBase::Pointer const& root : roots)
                    Describe(root);
            }
            catch (Exception const&)
            {
            }
            // Holds on both paths: a successful read has worked off its queue, and a refused one
            // has dropped it.
            EXPECT_EQ(file.deferredCount(), 0u) << "byte " << at;
        }
    }

    ScratchFolder m_dir;
};

TEST_F(DesignBodyTest, TreesReadBackEqualInEveryMode)
{
    Buffer<DesignObjectBase::Pointer> const roots = Fixture();
    std::string const expected = Describe(roots);
    // Checks the description itself first. Comparing two descriptions would prove nothing about a
    // text that is missing from both.
    EXPECT_NE(expected.find("skybox_dusk"), std::string::npos);
    EXPECT_EQ(expected.find("to be removed"), std::string::npos);
    for (int mode : {0, 1, 2, 5})
    {
        SCOPED_TRACE(mode);
        std::string const bytes = WriteBodies(scratch(), roots, static_cast<CompressionMode>(mode));
        Buffer<DesignObjectBase::Pointer> const back = read(bytes);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(Describe(back), expected);
        // The read tree writes the same bytes again.
        EXPECT_EQ(WriteBodies(scratch(), back, static_cast<CompressionMode>(mode)), bytes);
    }
}

TEST_F(DesignBodyTest, CellsStoredCompressedReadTheSame)
{
    Buffer<DesignObjectBase::Pointer> roots = Fixture();
    // Many small objects: their cells gathered per number compress well.
    Scene const many(TranslatedString("Parcels"));
    for (int i = 0; i < 400; ++i)
    {
        Model const parcel = many.createChild();
        parcel.setProperty(DesignObjectBase::name_cell, TranslatedString("Parcel"));
        // Just the values 0, 1 and 2 in turn, and one name for the 400 parcels, which leaves long
        // repeats to compress.
        parcel.setProperty(128, std::int64_t(i % 3));
    }
    roots.add(many.record());
    std::string const expected = Describe(roots);
    std::string const raw = WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION);
    for (int mode : {1, 2, 5})
    {
        SCOPED_TRACE(mode);
        std::string const bytes = WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION, false,
                                              CompressionMode::DEFAULT_COMPRESSION, static_cast<CompressionMode>(mode));
        // Asks for a gain of more than 1000 bytes, so a tiny difference in size does not pass for
        // compression. The addition stands on the left because subtracting from an unsigned size
        // could wrap.
        EXPECT_LT(bytes.size() + 1000, raw.size());
        EXPECT_EQ(Describe(read(bytes)), expected);
    }
}

// Vertex columns whose labels are those geometries make, or differ from them by a character, a case or their
// length, keep the labels they were written with; a read column takes a new value like any other.
TEST_F(DesignBodyTest, DataColumnLabelsReadBackAsWritten)
{
    // Includes "indices" as a vertex column next to the geometry's own index column. The two must
    // not be confused on reading, which the check for an index column further down confirms.
    char const* const labels[] = {"position", "positions", "positio", "Color", "colo", "normal", "7", "indices"};
    Scene const scene(TranslatedString("Labels"));
    Geometry const geometry = scene.createChild().createChildGeometry();
    FillGeometry(geometry, 3);
    for (char const* label : labels)
        if (!geometry.hasVertexProperty(String(label)))
            geometry.createVertexProperty(String(label), ColumnTypes::Float).set(geometry.vertexOffset(), 2.5f);
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        std::string const bytes = WriteBodies(scratch(), roots, static_cast<CompressionMode>(mode));
        Buffer<DesignObjectBase::Pointer> const back = read(bytes);
        EXPECT_EQ(Describe(back), Describe(roots));
        Geometry const read_geometry = Scene(Model(back[0])).getChild(0).getGeometry();
        for (char const* label : labels)
            EXPECT_TRUE(read_geometry.hasVertexProperty(String(label))) << label;
        EXPECT_FALSE(read_geometry.hasVertexProperty(String("tangent")));
        ASSERT_TRUE(read_geometry.hasIndexColumn());
        EXPECT_EQ(read_geometry.primitiveIndexCount(PrimitiveProperty::SOLID), 3u);
        read_geometry.column(String("position")).set(read_geometry.vertexOffset(), 0u, 7.0);
        double x = 0;
        read_geometry.column(String("position")).get(read_geometry.vertexOffset(), 0u, x);
        EXPECT_EQ(x, 7.0);
        // Reads the bytes afresh, because the position column in back was changed a few lines
        // above and would no longer give the same output.
        EXPECT_EQ(WriteBodies(scratch(), read(bytes), static_cast<CompressionMode>(mode)), bytes);
    }
}

TEST_F(DesignBodyTest, ChildOrderKindsAndCellsSurvive)
{
    Buffer<DesignObjectBase::Pointer> const roots = Fixture();
    Buffer<DesignObjectBase::Pointer> const back = read(WriteBodies(scratch(), roots, CompressionMode::NO_COMPRESSION));
    Scene const scene{Model(back[0])};
    ASSERT_TRUE(scene.isValid());
    ModelBuffer const children = scene.getChildren();
    ASSERT_EQ(children.size(), 5u);
    // B, Inserted and A after the insertion and the swap, then the two layers.
    EXPECT_EQ(children[0].getProperty<String>(DesignObjectBase::name_cell), String("B"));
    EXPECT_EQ(children[1].getProperty<String>(DesignObjectBase::name_cell), String("Inserted"));
    EXPECT_EQ(children[2].getProperty<String>(DesignObjectBase::name_cell), String("A"));
    EXPECT_TRUE(children[3].isLayer());
    EXPECT_TRUE(children[1].isApplicationOwned());
    Model const b = children[0];
    EXPECT_EQ(b.getProperty<std::int64_t>(128), -6400000000LL);
    EXPECT_EQ(b.getProperty<UUID>(133), UUID::CreateUUID("cell id"));
    EXPECT_EQ(b.getProperty<Time>(135), Time(1234567890123456789ull));
    EXPECT_FALSE(b.isVisible());
    EXPECT_DOUBLE_EQ(b.metaData("survey")["settings"]["height"].toDouble(), 1.625);
    EXPECT_FALSE(b.hasMetaData("notes"));
    // A cell never written stays so: it reads as its default.
    EXPECT_FALSE(children[4].getProperty<bool>(DesignObjectBase::hidden_cell));
    // Starts with a text that is neither empty nor a default; the result that counts is the false
    // returned by readCell(), which tells an unwritten cell from one holding an empty text.
    String unset("untouched");
    EXPECT_FALSE(children[4].record()->readCell(120, unset));
    Geometry const geometry = children[2].getGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_EQ(geometry.vertexCount(), 40u);
    float intensity = 0;
    EXPECT_TRUE(geometry.column(String("intensity")).get(geometry.vertexOffset() + 3, intensity));
    // FillGeometry stores 1.5 times the vertex number, so vertex 3 holds 4.5.
    EXPECT_FLOAT_EQ(intensity, 4.5f);
    // The deleted child of the second scene is not written.
    EXPECT_EQ(Scene(Model(back[1])).childCount(), 1u);
    // Links, transforms and material properties.
    Model const a = children[2];
    EXPECT_DOUBLE_EQ(a.getTransform()(0, 3), 12.5);
    EXPECT_EQ(a.parentMatrixFlags(), 1u << 5);
    ASSERT_TRUE(a.hasMaterial(PrimitiveProperty::SOLID));
    EXPECT_FALSE(a.hasMaterial(PrimitiveProperty::LINES));
    Material const material = a.getMaterial(PrimitiveProperty::SOLID);
    EXPECT_EQ(material.getUVImage(UVType::DIFFUSE), String("grass"));
    EXPECT_EQ(material.getUVImage(UVType(6)), String("bark_0"));
    EXPECT_EQ(material.shadingModel(), 1u);
    ASSERT_TRUE(b.hasLayer());
    // The link has to lead to the layer in the read tree. Fixture linked b to the layer at index
    // 4, and that object keeps its id through the body.
    EXPECT_EQ(b.getLayer().uuid(), children[4].uuid());
    EXPECT_TRUE(b.getRootMaterial(PrimitiveProperty::LINES).isValid());
    // Fixture calls getBounds() before the trees are written, so the cached bounds exist and can
    // be compared without being computed again.
    EXPECT_TRUE(back[0]->cachedBounds().isValid());
    EXPECT_EQ(back[0]->cachedBounds(), roots[0]->cachedBounds());
    // A fresh id of the read material keeps the model's slot.
    material.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID());
    EXPECT_EQ(a.getMaterial(PrimitiveProperty::SOLID), material);
}

// Saved with a deflating mode, the small number columns of many small geometries go into the string table:
// equal ones once, the rest compressed together with the table instead of in a stream each. Large columns keep
// payloads of their own. Either way they read back as they were.
TEST_F(DesignBodyTest, SmallNumberColumnsGoIntoTheStringTable)
{
    Scene const scene(TranslatedString("Parcels"));
    for (int i = 0; i < 300; ++i)
    {
        Geometry const geometry = scene.createChild().createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setVertexSize(4);
        TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
        TableColumn& color = geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            // Corners of a square with sides of 20, placed every 25 units: bit 0 of v moves x, bit
            // 1 moves y. Parcel 2 spans x from 500050 to 500070. Since i enters x, no two parcels
            // have equal position columns, while colours and indices are the same throughout.
            position.set(geometry.vertexOffset() + v, 0u, 500000.0 + i * 25.0 + (v & 1) * 20.0);
            position.set(geometry.vertexOffset() + v, 1u, 4200000.0 + (v >> 1) * 20.0);
            color.set(geometry.vertexOffset() + v, RGBColor(200, 140, 90));
        }
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2, 0, 2, 3});
    }
    FillGeometry(scene.createChild().createChildGeometry(), 2000);
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    std::string const expected = Describe(roots);
    std::string const apart = WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION);
    for (int mode : {1, 2, 5})
    {
        SCOPED_TRACE(mode);
        CompressionMode const deflating = static_cast<CompressionMode>(mode);
        BinaryFile file{File(scratch().c_str())};
        file.cachedOpen(false);
        Testing::CompressColumns(file, roots, deflating);
        // Taken after the columns are compressed, so the loop below sees just the entries that
        // writing the root and its tree adds to the table.
        std::uint32_t const before = file.stringBounds().size();
        file.write<std::uint32_t>(roots.size());
        roots[0]->mapToFile(file, deflating);
        roots[0]->mapTreeToFile(file, deflating);
        // By length: 300 distinct positions of 4 vertices, one colour column, one index column; nothing of
        // the large geometry.
        std::map<std::uint32_t, int> lengths;
        Buffer<StringBounds> const& bounds = file.stringBounds();
        for (std::uint32_t k = before; k < bounds.size(); ++k)
            ++lengths[bounds[k].maximum()[0] - bounds[k].minimum()[0]];
        // Sizes in bytes: 4 positions of 24 make 96, 4 colours of 4 make 16, and 6 indices of 4
        // make 24. Entries are counted by length alone, so a new text of exactly one of these
        // lengths would upset the numbers.
        EXPECT_EQ(lengths[4 * 24], 300);
        EXPECT_EQ(lengths[4 * 4], 1);
        EXPECT_EQ(lengths[6 * 4], 1);
        for (auto const& [length, count] : lengths)
            EXPECT_LE(length, 512u);
        // WriteBodies opens the same scratch path again right after this, so the file is closed
        // first.
        file.close();

        std::string const together =
            WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION, false, deflating, deflating);
        EXPECT_LT(together.size(), apart.size());
        Buffer<DesignObjectBase::Pointer> const back = read(together);
        EXPECT_EQ(Describe(back), expected);
        EXPECT_EQ(WriteBodies(scratch(), back, CompressionMode::DEFAULT_COMPRESSION, false, deflating, deflating),
                  together);
    }
}

TEST_F(DesignBodyTest, AutoSavesAndTreesReadTheSame)
{
    Buffer<DesignObjectBase::Pointer> const roots = Fixture();
    std::string const expected = Describe(roots);
    // The fourth argument asks for the auto-save form; the other calls in these tests pass false
    // or leave it out.
    EXPECT_EQ(Describe(read(WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION, true))), expected);
}

TEST_F(DesignBodyTest, UnchangedColumnsAreNotCompressedAgain)
{
    Buffer<DesignObjectBase::Pointer> const roots = Fixture(2000);
    std::string const first = WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION);
    Buffer<TableColumn*> columns;
    roots[0]->fetchDataColumns(columns);
    ASSERT_FALSE(columns.isEmpty());
    std::vector<Time> kept;
    // The first save left a compressed payload on each data column, with the time it was made.
    // Those times are kept in column order, to compare after the second save.
    for (TableColumn* column : columns)
    {
        Time payload;
        BinaryCompressionObject const block = column->compressedBlock(payload);
        kept.push_back(payload);
        EXPECT_TRUE(payload.isValid());
    }
    EXPECT_EQ(WriteBodies(scratch(), roots, CompressionMode::DEFAULT_COMPRESSION), first);
    for (std::size_t i = 0; i < columns.size(); ++i)
    {
        Time payload;
        BinaryCompressionObject const block = columns[i]->compressedBlock(payload);
        // An equal time shows that the payload was reused. The equal bytes checked above would not
        // tell, as compressing the same rows again gives the same result.
        EXPECT_EQ(payload, kept[i]);
    }
}

TEST_F(DesignBodyTest, TwoSavesAtOnceWriteTheSameBytes)
{
    // An auto-save and a user save of the same scenes, both under the lookup's read lock.
    Buffer<DesignObjectBase::Pointer> const roots = Fixture(3000);
    std::string const expected = WriteBodies(m_dir / "alone.bin", roots, CompressionMode::DEFAULT_COMPRESSION);
    // The save above has already left payloads on the columns. Calling updateAll() after it marks
    // them as changed, so the two saves below do not simply find finished payloads. The loop runs
    // over the list returned by the lambda, which collects the columns of both roots and lives
    // until the loop ends.
    for (TableColumn* column :
         [&]
         {
             Buffer<TableColumn*> columns;
             for (DesignObjectBase::Pointer const& root : roots)
                 root->fetchDataColumns(columns);
             return columns;
         }())
        column->updateAll();
    std::string first, second;
    // Each thread writes its own file and its own string; only the trees are shared. first may be
    // read after join(), not before.
    std::thread other([&] { first = WriteBodies(m_dir / "first.bin", roots, CompressionMode::DEFAULT_COMPRESSION); });
    second = WriteBodies(m_dir / "second.bin", roots, CompressionMode::DEFAULT_COMPRESSION);
    other.join();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

TEST_F(DesignBodyTest, AChangeAfterCompressionIsWrittenFromTheRows)
{
    Buffer<DesignObjectBase::Pointer> const roots = Fixture();
    BinaryFile file{File(scratch().c_str())};
    file.cachedOpen(false);
    Testing::CompressColumns(file, roots, CompressionMode::BEST_COMPRESSION);
    // Changed after its payload was made: the body must not carry the old rows.
    Geometry const geometry = Scene(Model(roots[0])).getChild(2).getGeometry();
    geometry.column(String("intensity")).set(geometry.vertexOffset(), 99.0f);
    // Described after the change and before writing, so the expected text holds 99 in the first
    // intensity row.
    std::string const expected = Describe(roots);
    file.write<std::uint32_t>(roots.size());
    for (DesignObjectBase::Pointer const& root : roots)
    {
        root->mapToFile(file);
        root->mapTreeToFile(file, CompressionMode::BEST_COMPRESSION);
    }
    // The string table fills up while the bodies are written, so it can only be written after
    // them, but a reader needs it first. The two parts are therefore swapped: with 1000 bytes of
    // bodies and 200 of table, the container is bytes 1000 to 1199 followed by 0 to 999.
    std::uint64_t const end = file.position();
    file.writeStringData(CompressionMode::DEFAULT_COMPRESSION);
    auto const& bytes = file.cachedData();
    std::string container(reinterpret_cast<char const*>(bytes.data()) + end, bytes.size() - end);
    container.append(reinterpret_cast<char const*>(bytes.data()), end);
    EXPECT_EQ(Describe(read(container)), expected);
}

TEST_F(DesignBodyTest, GoldenBodyReadsAndWritesBackByteIdentical)
{
    std::string const written = WriteBodies(scratch(), GoldenTree(), CompressionMode::NO_COMPRESSION);
    // With the variable set, the golden file is replaced by the current output and the comparison
    // below then reads that same output. A run without it is the one that compares against stored
    // bytes.
    if (std::getenv("KALTO_WRITE_GOLDEN") != nullptr)
    {
        WriteFile(CurrentGoldenPath(), written);
        // Seeds of the body fuzz target: a string table comes first (option 2).
        std::string const corpus = std::string(KALTO_TEST_DATA_DIR) + "/../../../../fuzz/corpus/design_body/";
        WriteFile(corpus + "golden_v2_mode0", "\x02" + written);
        WriteFile(corpus + "golden_v2_mode1",
                  "\x02" + WriteBodies(scratch(), GoldenTree(), CompressionMode::DEFAULT_COMPRESSION));
        WriteFile(corpus + "ranges_mode1",
                  "\x02" + WriteBodies(scratch(), RangesTree(), CompressionMode::DEFAULT_COMPRESSION));
    }
    std::string const golden = ReadFile(CurrentGoldenPath());
    ASSERT_FALSE(golden.empty()) << CurrentGoldenPath();
    EXPECT_EQ(written, golden);
    Buffer<DesignObjectBase::Pointer> const back = read(golden);
    EXPECT_EQ(Describe(back), Describe(GoldenTree()));
    EXPECT_EQ(WriteBodies(scratch(), back, CompressionMode::NO_COMPRESSION), golden);
}

/// Geometries of one scene share their column labels; one model links to a layer and a material. Fixed ids and
/// times.
Buffer<DesignObjectBase::Pointer> SharedLabelsTree()
{
    Scene scene(TranslatedString("Parcels"));
    scene.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("parcels scene"));
    Model layer = scene.createSceneLayer(TranslatedString("Boundaries"));
    layer.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("parcels layer"));
    Material material = scene.createChildMaterial(false);
    material.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("parcels material"));
    // Parcels with 3, 4 and 5 vertices, so their columns share labels but differ in length. The
    // middle one carries the links to the layer and the material.
    for (std::uint32_t m = 0; m < 3; ++m)
    {
        std::string const name = "parcel " + std::to_string(m);
        Model model = scene.createChild();
        model.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID(name.c_str()));
        Geometry geometry = model.createChildGeometry();
        geometry.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID((name + " geometry").c_str()));
        FillGeometry(geometry, 3 + m);
        if (m == 1)
        {
            model.setLayer(layer);
            model.setMaterial(PrimitiveProperty::SOLID, material);
        }
    }
    scene.record()->walk(true, true,
                         [](DesignObjectBase::Pointer const& record)
                         {
                             record->writeCell(DesignObjectBase::creation_cell, Time(1719338170000000000ull));
                             record->writeCell(DesignObjectBase::modified_cell, Time(1719338180000000000ull));
                             return true;
                         });
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    return roots;
}

// The bytes of bodies whose columns share labels, each column's payload kept from a compression, or its rows
// when none was made or the rows changed since: those of the earlier writer.
TEST_F(DesignBodyTest, SharedLabelBodiesWriteTheBytesTheyAlwaysHad)
{
    auto container = [](BinaryFile& file, std::uint64_t end)
    {
        auto const& bytes = file.cachedData();
        std::string text(reinterpret_cast<char const*>(bytes.data()) + end, bytes.size() - end);
        text.append(reinterpret_cast<char const*>(bytes.data()), end);
        return text;
    };
    // Writes the bodies without compressing the columns first, so the rows themselves are used.
    // With the flag set the columns are compressed and one is then changed: that one comes from
    // its rows, the others from their payloads.
    auto rowsOnly = [&](Buffer<DesignObjectBase::Pointer> const& roots, bool changed_after_compression)
    {
        BinaryFile file{File(scratch().c_str())};
        file.cachedOpen(false);
        if (changed_after_compression)
        {
            Testing::CompressColumns(file, roots, CompressionMode::NO_COMPRESSION);
            Geometry const geometry = Scene(Model(roots[0])).getChild(1).getGeometry();
            geometry.column(String("intensity")).set(geometry.vertexOffset(), 99.0f);
        }
        file.write<std::uint32_t>(roots.size());
        for (DesignObjectBase::Pointer const& root : roots)
        {
            root->mapToFile(file);
            root->mapTreeToFile(file, CompressionMode::NO_COMPRESSION);
        }
        std::uint64_t const end = file.position();
        file.writeStringData(CompressionMode::NO_COMPRESSION);
        return container(file, end);
    };
    // Each variant gets a tree of its own. Payloads or the changed value left on a shared tree
    // would carry over into the next variant.
    std::string const kept = WriteBodies(scratch(), SharedLabelsTree(), CompressionMode::NO_COMPRESSION, false,
                                         CompressionMode::NO_COMPRESSION);
    std::string const rows = rowsOnly(SharedLabelsTree(), false);
    std::string const mixed = rowsOnly(SharedLabelsTree(), true);
    std::string const written = kept + rows + mixed;
    std::string const path = std::string(KALTO_TEST_DATA_DIR) + "/design_body_shared_labels.bin";
    if (std::getenv("KALTO_WRITE_GOLDEN") != nullptr)
        WriteFile(path, written);
    std::string const golden = ReadFile(path);
    // Stops the test when the sizes differ, because the pieces are cut out by the sizes of the new
    // parts and substr() throws for a start beyond the end. Comparing piece by piece shows which
    // of the three variants changed.
    ASSERT_EQ(golden.size(), written.size()) << path;
    EXPECT_EQ(golden.substr(0, kept.size()), kept);
    EXPECT_EQ(golden.substr(kept.size(), rows.size()), rows);
    EXPECT_EQ(golden.substr(kept.size() + rows.size()), mixed);
    EXPECT_EQ(Describe(read(kept)), Describe(SharedLabelsTree()));
}

TEST_F(DesignBodyTest, EarlierFormatGoldenReadsWithTheValuesItWasWrittenWith)
{
    std::string const earlier = ReadFile(GoldenPath());
    ASSERT_FALSE(earlier.empty()) << GoldenPath();
    Buffer<DesignObjectBase::Pointer> const back = read(earlier);
    EXPECT_EQ(Describe(back), WithoutCreationTimes(Describe(GoldenTree())));
}

TEST_F(DesignBodyTest, EarlierFormatCellsMoveToTheirCurrentPlaces)
{
    Scene scene(TranslatedString("Earlier"));
    Model const unlisted = scene.createChild();
    Model const listed = scene.createChild();
    Material const material = unlisted.createChildMaterial(false);
    Material const untouched = listed.createChildMaterial(false);
    // The earlier layout: tree listing in cell 46; light colours at material properties 1 and 2, a double
    // shininess at 3, the shading model at 4.
    unlisted.record()->writeCell(46u, false);
    listed.record()->writeCell(46u, true);
    material.record()->writeCell(Material::PropertyCell(1), RGBColor(1, 2, 3));
    material.record()->writeCell(Material::PropertyCell(2), RGBColor(4, 5, 6));
    material.record()->writeCell(Material::PropertyCell(3), 12.5);
    material.record()->writeCell(Material::PropertyCell(4), std::uint32_t(3));
    material.setUVImage(UVType::DIFFUSE, "brick");
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    // Both the columns and the string table are written uncompressed here, as AsEarlierBody needs
    // a raw table. It renames the label "46" to "tree_visible" and sets the format number to 1,
    // which makes the reader apply the earlier layout.
    std::string const earlier = AsEarlierBody(
        WriteBodies(scratch(), roots, CompressionMode::NO_COMPRESSION, false, CompressionMode::NO_COMPRESSION), "46",
        "tree_visible", 1);

    Buffer<DesignObjectBase::Pointer> back;
    // Catches the exception to report its translated message, which says more than the bare fact
    // that one was thrown.
    try
    {
        back = read(earlier);
    }
    catch (Exception const& error)
    {
        FAIL() << Str(error.message().translation());
    }
    ASSERT_EQ(back.size(), 1u);
    Model const read_scene(back[0]);
    ASSERT_EQ(read_scene.childCount(), 2u);
    Model const read_unlisted = read_scene.getChild(0);
    EXPECT_FALSE(read_unlisted.getProperty<bool>(ModelProperty::LISTED_IN_TREES));
    EXPECT_TRUE(read_scene.getChild(1).getProperty<bool>(ModelProperty::LISTED_IN_TREES));
    bool old_flag = false;
    EXPECT_FALSE(read_unlisted.record()->readCell(46u, old_flag)) << "the old cell is gone";

    Material const moved(DesignObject(read_unlisted.record()->children(false)[0]));
    ASSERT_TRUE(moved.isValid());
    EXPECT_EQ(moved.getUVColor(UVType::SPECULAR), RGBColor(1, 2, 3));
    EXPECT_EQ(moved.getUVColor(UVType::AMBIENT), RGBColor(4, 5, 6));
    EXPECT_EQ(moved.shadingModel(), 3u);
    // Written as a double, read as a float: the move also converts the type. 12.5 is exact in
    // both.
    EXPECT_FLOAT_EQ(moved.getProperty<float>(Material::PropertyCell(Material::SHININESS)), 12.5f);
    // Index 2 is the opacity now: the old colour there must not read as one.
    EXPECT_FLOAT_EQ(moved.getProperty<float>(Material::PropertyCell(Material::OPACITY)), 1.0f);
    double gone = 0.0;
    EXPECT_FALSE(moved.record()->readCell(Material::PropertyCell(3), gone));
    EXPECT_EQ(moved.getUVImage(UVType::DIFFUSE), String("brick"));

    // Written again, the moved cells stay where they are.
    Buffer<DesignObjectBase::Pointer> const again = read(WriteBodies(scratch(), back, CompressionMode::NO_COMPRESSION));
    EXPECT_EQ(Describe(again), Describe(back));
}

TEST_F(DesignBodyTest, TruncatedBodiesAreRefused)
{
    sweepTruncations(ReadFile(GoldenPath()));
    // Covers the earlier format and a compressed body of the current one, so a cut may fall inside
    // a raw block as well as inside a compressed payload.
    sweepTruncations(WriteBodies(scratch(), GoldenTree(), CompressionMode::DEFAULT_COMPRESSION));
}

TEST_F(DesignBodyTest, FlippedBytesAreReadOrRefused)
{
    sweepFlips(ReadFile(GoldenPath()));
    sweepFlips(WriteBodies(scratch(), GoldenTree(), CompressionMode::DEFAULT_COMPRESSION));
}

TEST_F(DesignBodyTest, AReadSceneUpdatesTheHeldOneInPlace)
{
    DesignObjectLookup lookup;
    Scene const held{Model(GoldenTree()[0])};
    lookup.addScene(held, false);
    // The golden scene lists its layer first and the wall second, so the wall is child 1. The
    // child made next becomes child 2 and has to exist before the scene is written, so that the
    // copy read back contains it under the same id.
    Model const wall = held.getChildren()[1];
    Model const dropped = held.createChild();
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(held.record());
    Buffer<DesignObjectBase::Pointer> const back = read(WriteBodies(scratch(), roots, CompressionMode::NO_COMPRESSION));
    Scene const incoming{Model(back[0])};
    Model const incoming_wall = incoming.getChildren()[1];
    incoming_wall.setProperty(DesignObjectBase::name_cell, TranslatedString("Wall (revised)"));
    // In the incoming copy, child 2 is deleted and a new one is added. The update must carry both
    // over to the held scene: its own third child goes, and the incoming one moves in.
    incoming.getChildren()[2].record()->markSubtree(true, false);
    Model const added = incoming.createChild();
    added.setProperty(DesignObjectBase::name_cell, TranslatedString("Fence"));

    held.updateFrom(incoming, true);
    EXPECT_EQ(wall.getProperty<String>(DesignObjectBase::name_cell), String("Wall (revised)"));
    EXPECT_TRUE(dropped.isDeleted());
    EXPECT_FALSE(lookup.hasModelID(dropped.uuid(), false));
    EXPECT_TRUE(lookup.hasModelID(added.uuid(), false));
    // The handle made on the incoming scene now reports the held scene as parent, so the object
    // itself was taken over and not a copy of it.
    EXPECT_EQ(added.getParent(), Model(held));
    ASSERT_TRUE(wall.hasMaterial(PrimitiveProperty::SOLID));
    // The slot follows the held material, not the incoming copy.
    EXPECT_EQ(wall.getMaterial(PrimitiveProperty::SOLID).getParent(), wall);
    EXPECT_EQ(wall.getLayer().getParent(), Model(held));
    // Layer, wall and the added fence; the deleted child is not counted.
    EXPECT_EQ(held.childCount(), 3u);
}

TEST_F(DesignBodyTest, DamagedBodiesGiveClearErrors)
{
    std::string const good = WriteBodies(scratch(), GoldenTree(), CompressionMode::NO_COMPRESSION);
    // The body follows the string table and the body count: find its format number.
    BinaryFile probe{File(path().c_str())};
    WriteFile(path(), good);
    probe.cachedOpen(true);
    probe.readStringData(true);
    // Reading the string table leaves the position at the body count, and 4 bytes further the
    // first body begins: format number, object count, then at body + 8 the objects. The id comes
    // first in an object, the parent index at 16 and the kind at 20; the next object's id follows
    // 34 bytes after the first.
    std::size_t const body = static_cast<std::size_t>(probe.position()) + 4;
    // ADD_FAILURE does not end the test, so the remaining kinds of damage are still tried. An
    // exception other than FileException is not caught here and fails the test.
    auto expect_invalid = [&](std::string const& bytes, char const* what)
    {
        try
        {
            read(bytes);
            ADD_FAILURE() << what << ": read";
        }
        catch (FileException const& error)
        {
            EXPECT_EQ(error.type(), FileException::INVALID_FILE) << what;
        }
    };
    std::string newer = good;
    // One above the format written now, in the lowest byte of the number. This case expects its
    // own message instead of the general one for an invalid file.
    newer[body] = 3;
    try
    {
        read(newer);
        ADD_FAILURE() << "a newer body was read";
    }
    catch (FileException const& error)
    {
        EXPECT_NE(Str(error.message().translation()).find("File Version too new"), std::string::npos);
    }
    std::string huge = good;
    // Sets the highest byte of the little-endian count, which makes it at least 0x7F000000, over
    // two thousand million objects. It must be refused by comparing it with the bytes left, before
    // memory for so many is requested.
    huge[body + 4 + 3] = 0x7F; // object count far beyond the bytes left
    expect_invalid(huge, "object count");
    std::string rooted = good;
    rooted[body + 8 + 34 + 16] = 1; // the second object's parent: itself
    expect_invalid(rooted, "parent index");
    std::string twice = good;
    // Copies the 16 bytes of the first object's id over the second's. The case after it copies 8
    // bytes only, so the second halves still differ and the body must be read.
    std::copy(good.begin() + body + 8, good.begin() + body + 24, twice.begin() + body + 8 + 34);
    expect_invalid(twice, "repeated id");
    // Ids alike in their first half only are two ids.
    std::string half = good;
    std::copy(good.begin() + body + 8, good.begin() + body + 16, half.begin() + body + 8 + 34);
    EXPECT_NO_THROW(read(half)) << "ids that share their first half";
    std::string kind = good;
    kind[body + 8 + 20] = 0x03;
    expect_invalid(kind, "kind bits");
}
} // namespace

namespace
{
/// A scene holding a camera whose kept view cells are NaN or huge.
Buffer<DesignObjectBase::Pointer> HostileCameraTree()
{
    Scene scene(TranslatedString("Cameras"));
    scene.setProperty(DesignObjectBase::id_cell, UUID::CreateUUID("hostile scene"));
    DesignObjectBase::Pointer const camera = scene.record()->createChild(DesignObjectBase::camera_kind);
    camera->writeCell(DesignObjectBase::id_cell, UUID::CreateUUID("hostile camera"));
    double const nan = std::nan("");
    // Close to the largest double, about 1.8e308, so merely doubling it overflows to infinity.
    // Together with NaN and a zoom of 0 this tries overflow, undefined values and division by zero
    // in the camera's calculations.
    double const huge = 1.0e308;
    camera->writeCell(Camera::lookat_cell, huge);
    camera->writeCell(Camera::lookat_cell + 1, nan);
    camera->writeCell(Camera::lookat_cell + 2, -huge);
    camera->writeCell(Camera::heading_cell, huge);
    camera->writeCell(Camera::elevation_cell, nan);
    camera->writeCell(Camera::roll_cell, -huge);
    camera->writeCell(Camera::distance_cell, huge);
    camera->writeCell(Camera::orthographic_height_cell, nan);
    camera->writeCell(Camera::zoom_cell, 0.0);
    camera->writeCell(Camera::orthographic_cell, true);
    camera->writeCell(Camera::grid_spacing_cell, -huge);
    Buffer<DesignObjectBase::Pointer> roots;
    roots.add(scene.record());
    return roots;
}
} // namespace

TEST_F(DesignBodyTest, HostileCameraCellsReadAndEveryQueryStaysFiniteOrNaN)
{
    std::string const bytes = WriteBodies(scratch(), HostileCameraTree(), CompressionMode::NO_COMPRESSION);
    if (std::getenv("KALTO_WRITE_GOLDEN") != nullptr)
    {
        std::string const corpus = std::string(KALTO_TEST_DATA_DIR) + "/../../../../fuzz/corpus/design_body/";
        WriteFile(corpus + "camera_hostile", "\x02" + bytes);
    }
    Buffer<DesignObjectBase::Pointer> const back = read(bytes);
    ASSERT_EQ(back.size(), 1u);
    Buffer<DesignObjectBase::Pointer> const children = back[0]->children(false);
    ASSERT_EQ(children.size(), 1u);
    Camera const camera{DesignObject(children[0])};
    ASSERT_TRUE(camera.isValid());
    // Finite numbers and NaN pass; the one thing this rejects is an infinity of either sign.
    auto sane = [](double value) { return std::isnan(value) || std::isfinite(value); };
    // A window without width or height, for which a ratio of the two has no value. It is set
    // before the queries so that they have to cope with it in addition to the stored cells.
    camera.setWindowSize(Vector<2, std::uint32_t>(0u, 0u));
    EXPECT_TRUE(sane(camera.getGridSpacing()));
    Bounds<3, double> const box = camera.getOrthographicBounds();
    Bounds<2, double> const angles = camera.getPerspectiveBounds();
    Matrix<double, 4, 4> const view = camera.getLookatTransform();
    ViewportFormat const format = camera.format();
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(sane(box.minimum()[i]) && sane(box.maximum()[i]));
        EXPECT_TRUE(sane(format.position[i]));
    }
    EXPECT_TRUE(sane(angles.minimum()[0]) && sane(angles.maximum()[1]));
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_TRUE(sane(view[i])) << i;
    EXPECT_EQ(format.camera, UUID::CreateUUID("hostile camera"));
    EXPECT_TRUE(camera.isOrthographic());
}
