/*
 * Describes the project format to the rest of the program and reads the parts of a project file
 * that need no full load: version, icon and info text. The version and extension queries use
 * ReadStart, which reports failure as a bool. ReadIcon and getData open a BinaryFile, let
 * ReadHeader check the section table, seek to one section, read it and call CheckWithin, while
 * GuardRead turns damage errors into one exception. ReadHeader has to run before any compressed
 * read, because it also sets the record width.
 */
#include "FormatHub/Project/KTOFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Images/ImageFactory.h"

#include <cstdio>

namespace KALTO
{
namespace
{
// The label is derived from the English text, so rewording a text also changes the label passed
// for its translation.
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

// Writer versions above which the header carries more.
constexpr std::uint64_t sections_version = 1531171348ull;
constexpr std::uint64_t cameras_version = 1549447232ull;
constexpr std::uint64_t size_width_version = 1610141486ull;
constexpr std::uint64_t logs_version = 1614739689ull;

/// Reads the first 16 bytes of a file without throwing: false when it cannot be opened or is shorter.
bool ReadStart(File const& file, std::uint64_t& check, std::uint64_t& writer, std::uint64_t& size)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr)
        return false;
    std::uint64_t values[2] = {0, 0};
    std::size_t const read = std::fread(values, 1, sizeof(values), stream);
    bool ok = std::fseek(stream, 0, SEEK_END) == 0;
    long const end = ok ? std::ftell(stream) : -1;
    std::fclose(stream);
    if (end < 0)
        return false;
    size = static_cast<std::uint64_t>(end);
    check = values[0];
    writer = values[1];
    // Succeeds from 8 bytes on, with the missing bytes of `writer` left zero. Callers have to test
    // `size` before they use `writer`, as version() does.
    return read >= 8;
}
} // namespace

Buffer<KTOSetupCallback*> KTOFactory::s_setup_callbacks;

KTOFactory::KTOFactory() : FormatHub("KTOFactory") {}

KTOFactory& KTOFactory::DefaultFactory()
{
    struct Instance : KTOFactory
    {
    };
    // The constructor is protected, so a local derived struct makes the object. A function-local
    // static is initialised once, even when several threads arrive together.
    static Instance instance;
    return instance;
}

FileFormat KTOFactory::KTOFormat()
{
    FileFormat format(UUID::CreateUUID("KTO File"));
    format.name = Label("KALTO Project");
    format.description = Label("KALTO Project File");
    format.extension = ".kto";
    format.icon = "Images/kalto_logo";
    format.read_supported = true;
    format.write_supported = true;
    format.uses_template = false;
    return format;
}

std::uint64_t KTOFactory::version(File const& file) noexcept
{
    std::uint64_t check = 0, writer = 0, size = 0;
    // The failure value is larger than any real version, so a caller asking whether a file is
    // newer than the program has to rule it out first.
    if (!ReadStart(file, check, writer, size) || size < 16 || check != check_value)
        return ~std::uint64_t(0);
    return writer;
}

void KTOFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool)
{
    formats.add(KTOFormat());
}

bool KTOFactory::canRead(FactoryParameters const& parameters)
{
    return parameters.format("default").extension.toLower() == ".kto";
}

bool KTOFactory::determineExtension(File const& file, String& extension)
{
    std::uint64_t check = 0, writer = 0, size = 0;
    // Asks for more than version() does: a project file cut to 100 bytes still reports its version
    // but is not recognised here.
    if (!ReadStart(file, check, writer, size) || size < 128 || check != check_value)
        return false;
    extension = ".kto";
    return true;
}

bool KTOFactory::canWrite(FileFormat const& format)
{
    return format.extension.toLower() == ".kto";
}

bool KTOFactory::canWrite(FactoryParameters const& parameters)
{
    return canRead(parameters);
}

// Gives the text form of the file itself; the embedded icon is extracted by ReadIcon.
String KTOFactory::getIcon(File const& file)
{
    String text;
    StringStream<File>::toString(file, text);
    return text;
}

FactoryOptions KTOFactory::defaultReadOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.use_cameras = true;
    return options;
}

FactoryOptions KTOFactory::defaultWriteOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.use_cameras = true;
    options.compression_mode = CompressionMode::DEFAULT_COMPRESSION;
    options.geo_reference_behavior = GeoReferenceProperties::DATA_GEO_REFERENCED;
    GenericOptionGroup group(Label("KTO Settings"), "kto");
    group.addOption(GenericOption("write_logs", Label("Write Logs"), true));
    options.option_groups["kto"] = group;
    return options;
}

FactoryFeatures KTOFactory::factoryFeatures(FactoryParameters const&, bool is_read) const
{
    // The writer stores no password, so none is offered: a user would believe an open file protected.
    FactoryFeatures features;
    if (!is_read)
    {
        features.compression_modes[unsigned(CompressionMode::NO_COMPRESSION)] = true;
        features.compression_modes[unsigned(CompressionMode::DEFAULT_COMPRESSION)] = true;
        features.compression_modes[unsigned(CompressionMode::BEST_SPEED)] = true;
        features.compression_modes[unsigned(CompressionMode::BEST_COMPRESSION)] = true;
    }
    return features;
}

void KTOFactory::AddSetupCallback(KTOSetupCallback* callback)
{
    // Only the pointer is stored, so the callback must stay alive for as long as models may be
    // read.
    if (callback != nullptr)
        s_setup_callbacks.add(callback);
}

// --- Header -------------------------------------------------------------------------------------------

void KTOFactory::ThrowCorrupted()
{
    throw Exception(
        Label("Corrupted File"),
        TranslatedString("invalid_kto_length", "This file appears to be corrupted or only partially transferred."),
        true);
}

void KTOFactory::CheckWithin(BinaryFile& file, Header const& header, Header::Section section)
{
    // Runs after the read and so finds a record that ran on into the next section. Stopping
    // exactly at the end, or short of it, is accepted.
    if (file.position() > header.end[section] || file.position() < header.start[section])
        ThrowCorrupted();
}

KTOFactory::Header KTOFactory::ReadHeader(BinaryFile& file, std::uint64_t file_size)
{
    Header header;
    // The size is tested in two steps so that a foreign file of 20 bytes is reported as having a
    // wrong check value, and a project file of 20 bytes as corrupted.
    if (file_size < 8)
        ThrowCorrupted();
    if (file.read<std::uint64_t>() != check_value)
        throw Exception(Label("KTO Validation"), Label("Invalid KALTO Project File. Check Value incorrect."), true);
    if (file_size < 48)
        ThrowCorrupted();
    header.writer_version = file.read<std::uint64_t>();
    header.reader_version = file.read<std::uint64_t>();
    // Files this old carry only the string section; nothing else of them can be found.
    if (header.writer_version <= sections_version)
        throw Exception(Label("KTO Validation"), Label("This project file version is not supported."), true);
    // This value and the next are not used, but reading them moves the position to the first pair.
    file.read<std::uint64_t>();
    file.read<std::uint64_t>();
    auto pair = [&](Header::Section section)
    {
        header.start[section] = file.read<std::uint64_t>();
        header.end[section] = file.read<std::uint64_t>();
    };
    pair(Header::STRINGS);
    for (Header::Section section : {Header::OBJECTS, Header::SCENES, Header::IMAGES, Header::FILE_INFO, Header::ICON})
        pair(section);
    if (header.writer_version > cameras_version)
        pair(Header::CAMERAS);
    // The tests follow the order of the fields, not of the versions: the log pair came with the
    // highest version, yet stands before the width byte. A pair the file lacks keeps its zeros and
    // counts as empty.
    if (header.writer_version > logs_version)
        pair(Header::LOGS);
    if (header.writer_version > size_width_version)
        file.setUseLargeCompression(file.read<std::uint8_t>() != 0);
    else
        file.setUseLargeCompression(false);
    // A current header has five values, eight pairs and the width byte: 40 + 128 + 1 = 169. A file
    // just above sections_version has six pairs and no width byte: 40 + 96 = 136.
    header.size = file.position();
    for (unsigned s = 0; s < Header::SECTION_COUNT; ++s)
    {
        // The offsets of an empty pair are not checked, so isEmpty must be asked before seeking to
        // a section.
        if (header.start[s] == header.end[s])
            continue;
        // With a header of 169 bytes and a file of 1000, the pair 169 to 400 passes, 100 to 400
        // overlaps the header and 900 to 1200 leaves the file.
        if (header.start[s] < header.size || header.start[s] > header.end[s] || header.end[s] > file_size)
            ThrowCorrupted();
    }
    return header;
}

KTOFactory::ImageEntry KTOFactory::ReadImageEntry(BinaryFile& file)
{
    ImageEntry entry;
    bool defer = false;
    file.readCompressed(entry.name, defer);
    // Two 32-bit values lie between name and path and are read only to get past them.
    file.read<std::uint32_t>();
    file.read<std::uint32_t>();
    file.readCompressed(entry.path, defer);
    defer = false;
    file.readCompressed(entry.bytes, defer);
    return entry;
}

bool KTOFactory::IsDamage(Exception const& error)
{
    if (auto const* file_error = dynamic_cast<FileException const*>(&error))
        return file_error->type() == FileException::INVALID_FILE;
    // Compares the English title, so the test works in any display language. Rewording that title
    // where it is thrown would let such errors pass GuardRead unconverted.
    return error.title().englishTranslation() == "Compression Error";
}

namespace
{
/// Runs a light read, turning a damaged file's errors into the "Corrupted File" exception.
template <class F> auto GuardRead(F&& read) -> decltype(read())
{
    try
    {
        return read();
    }
    catch (Exception const& error)
    {
        if (!KTOFactory::IsDamage(error))
            throw;
    }
    // Reached only after a damage error was caught. ThrowCorrupted does not return, so no result
    // is needed here.
    KTOFactory::ThrowCorrupted();
}
} // namespace

String KTOFactory::ReadIcon(File const& file, ImageFactory& factory)
{
    String result;
    if (file.exists())
    {
        ImageEntry entry = GuardRead(
            [&]
            {
                BinaryFile binary(file);
                binary.open(true, false);
                Header const header = ReadHeader(binary, binary.fileSize());
                // What counts is the reader version the file demands, not who wrote it: a file
                // from a newer writer still opens if it demands no more than CurrentVersion().
                if (header.reader_version > CurrentVersion())
                    throw Exception(Label("File Version"),
                                    TranslatedString("kto_file_new_version_error",
                                                     "File Version too new to be read. Consider upgrading to latest "
                                                     "version"),
                                    true);
                ImageEntry icon;
                if (!header.isEmpty(Header::ICON))
                {
                    binary.seek(header.start[Header::ICON]);
                    icon = ReadImageEntry(binary);
                    CheckWithin(binary, header, Header::ICON);
                }
                binary.close();
                return icon;
            });
        // The store is touched only now, when the entry has been read and checked in full.
        if (!entry.name.isEmpty())
        {
            result = entry.name;
            factory.addImageCompressed(result, entry.bytes, true);
            factory.addImageFile(result, File(entry.path), false);
        }
    }
    // Also covers an icon entry whose name is empty.
    if (result.isEmpty())
        result = "kalto";
    return result;
}

String KTOFactory::getData(File const& file)
{
    // Unlike ReadIcon, this does not compare the reader version, so the info text of a project too
    // new to load can still be read.
    return GuardRead(
        [&]
        {
            BinaryFile binary(file);
            binary.open(true, false);
            Header const header = ReadHeader(binary, binary.fileSize());
            String text;
            if (!header.isEmpty(Header::FILE_INFO))
            {
                binary.seek(header.start[Header::FILE_INFO]);
                bool defer = false;
                binary.readCompressed(text, defer);
                CheckWithin(binary, header, Header::FILE_INFO);
            }
            binary.close();
            return text;
        });
}
} // namespace KALTO
