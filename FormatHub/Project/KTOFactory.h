#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FormatHub.h"
#include "FormatHub/Project/KTOSetupCallback.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstdint>

namespace KALTO
{
class BinaryFile;
class Exception;
class File;
class ImageFactory;
class Material;
class Model;
class Scene;

/// The factory of KALTO project files (".kto"): a 169-byte header of versions and eight section pairs,
/// then the object ids, the scene bodies, the images, the cameras, the file info, the icon, the log and
/// the string table, which is always last.
///
/// A project file is outside data: every offset, count and size read is checked against its section and
/// the file, and a damaged file raises the "Corrupted File" exception without changing the lookup, the
/// request's ids or the image store. Saves are built in memory and replace the old file atomically.
class KTOFactory : public FormatHub
{
  public:
    /// The writer version of this program.
    [[nodiscard]] static std::uint64_t CurrentVersion() { return 1719338180ull; }
    /// The oldest reader version stored by this program.
    [[nodiscard]] static std::uint64_t OldestReaderVersion() { return 1719148530ull; }
    /// The first 8 bytes of every project file.
    static constexpr std::uint64_t check_value = 1949303ull;
    static constexpr std::uint64_t header_size = 169;

    /// The shared instance, made on first use.
    [[nodiscard]] static KTOFactory& DefaultFactory();
    [[nodiscard]] static FileFormat KTOFormat();

    /// The writer version of the file; all bits set when it cannot be read or is no project file.
    [[nodiscard]] static std::uint64_t version(File const& file) noexcept;

    // --- FormatHub -------------------------------------------------------------------------------
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    using FormatHub::getSupportedFormats;
    [[nodiscard]] bool canRead(FactoryParameters const& parameters) override;
    using FormatHub::canRead;
    /// Recognises the header; never throws (false for a file it cannot read).
    bool determineExtension(File const& file, String& extension) override;
    [[nodiscard]] bool canWrite(FileFormat const& format) override;
    [[nodiscard]] bool canWrite(FactoryParameters const& parameters) override;
    using FormatHub::canWrite;
    [[nodiscard]] String getIcon(File const& file) override;
    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    bool readFile(FactoryParameters& parameters) override;
    bool writeFile(FactoryParameters& parameters) override;

    // --- Light readers ---------------------------------------------------------------------------
    /// Registers the file's icon with the store and returns its name; "kalto" when the file does not exist
    /// or has none.
    static String ReadIcon(File const& file, ImageFactory& factory);
    /// The file-info text; empty when the file has none.
    static String getData(File const& file);

    /// Appends a hook run for every model read; a null pointer is ignored.
    static void AddSetupCallback(KTOSetupCallback* callback);

    /// Raises the "Corrupted File" exception of a damaged or cut-short project file.
    [[noreturn]] static void ThrowCorrupted();
    /// A damaged file's error while reading: FileException INVALID_FILE or a "Compression Error".
    [[nodiscard]] static bool IsDamage(Exception const& error);

  protected:
    KTOFactory();

  private:
    friend class KTOFactoryTestPeer;

    /// The header fields and the section pairs, in header order.
    struct Header
    {
        enum Section : unsigned
        {
            STRINGS = 0,
            OBJECTS = 1,
            SCENES = 2,
            IMAGES = 3,
            FILE_INFO = 4,
            ICON = 5,
            CAMERAS = 6,
            LOGS = 7,
            SECTION_COUNT = 8
        };
        std::uint64_t writer_version = 0;
        std::uint64_t reader_version = 0;
        std::uint64_t start[SECTION_COUNT] = {};
        std::uint64_t end[SECTION_COUNT] = {};
        /// Where the header ends: 169 bytes now, fewer in files whose header had fewer pairs.
        std::uint64_t size = 0;

        [[nodiscard]] bool isEmpty(Section section) const { return start[section] == end[section]; }
    };
    /// One embedded image: name, source path (kept as text) and encoded bytes.
    struct ImageEntry
    {
        String name;
        String path;
        Buffer<std::uint8_t> bytes;
    };

    /// Reads and checks the header at position 0 of a file of that size; switches the record width.
    static Header ReadHeader(BinaryFile& file, std::uint64_t file_size);
    static ImageEntry ReadImageEntry(BinaryFile& file);
    /// Throws the "Corrupted File" exception unless the position lies within the section's end.
    static void CheckWithin(BinaryFile& file, Header const& header, Header::Section section);

    void tidyUpScene(FactoryParameters const& parameters, Scene& scene, Buffer<UUID> const& ids, std::uint64_t version,
                     ModelBuffer& models, MaterialBuffer& materials, bool has_active_project, Time now);
    static void EnsureSaneModel(Model& model, Time& now);
    /// The same, told whether any record of the tree held cached bounds when the tidy-up began: without any,
    /// only a box the model itself has cached since can need the absurd-extent rule.
    static void EnsureSaneModel(Model& model, Time& now, bool bounds_cached_in_tree);

    static Buffer<KTOSetupCallback*> s_setup_callbacks;
};
} // namespace KALTO
