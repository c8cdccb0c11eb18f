#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Factories/FactoryFeatures.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
class DesignObjectLookup;
class File;

/// The base of every importer and exporter. A factory lists the formats it reads and writes
/// (`getSupportedFormats(formats, is_read)`), tells which options a request offers (`factoryFeatures`) and
/// reads or writes one request at a time; the other questions are answered from its format list.
/// Extensions are compared without regard to case. A request's main file and format are its entry
/// "default"; an operation that needs it raises std::out_of_range ("Couldn't find key.") without one.
class FormatHub : public SoftwareService
{
  public:
    explicit FormatHub(String const& name);
    FormatHub(FormatHub const&) = default;
    FormatHub& operator=(FormatHub const&) = default;
    virtual ~FormatHub();

    [[nodiscard]] String const& name() const { return m_name; }

    // --- Registration on the program's registry --------------------------------------------------
    /// Enters the factory under its name (replacing one of that name) and tries it first from now on. The
    /// registry keeps the pointer and never deletes the factory.
    static void EnableFactory(FormatHub* factory);
    static void EnableFactory(String const& name);
    static void EnableExtension(String const& extension);

    // --- Formats ---------------------------------------------------------------------------------
    /// Appends the write formats for which `filterModelsToExport` keeps some of the ids.
    virtual void getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids);
    /// Appends the read formats of the file's extension.
    virtual void getSupportedFormats(Buffer<FileFormat>& formats, File const& file);
    /// Appends the formats the factory reads (true) or writes (false).
    virtual void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) = 0;
    /// Appends the first format of the combined list with that extension, when it goes the asked way.
    virtual void getSupportedFormatsForExtension(Buffer<FileFormat>& formats, bool is_read, String const& extension);
    virtual void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type);
    /// Replaces the list by the read formats, then the write formats that are not read formats.
    void getSupportedFormats(Buffer<FileFormat>& formats);

    /// The ids unchanged when the format can be written, else none.
    [[nodiscard]] virtual Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check,
                                                            DesignObjectLookup const* lookup,
                                                            FileFormat const& export_format) const;

    [[nodiscard]] virtual bool canRead(FileFormat const& format);
    [[nodiscard]] virtual bool canRead(FactoryParameters const& parameters);
    [[nodiscard]] virtual bool canRead(File const& file);
    /// A factory that knows a file by its content sets the extension of its format and answers true.
    virtual bool determineExtension(File const& file, String& extension);
    [[nodiscard]] virtual bool canWrite(FileFormat const& format);
    [[nodiscard]] virtual bool canWrite(FactoryParameters const& parameters);
    [[nodiscard]] virtual bool canWrite(File const& file);
    /// Whether the program enables the factory by itself; the registry does not ask.
    [[nodiscard]] virtual bool isAutoEnabled() const;
    /// The icon of the first read format of the file's extension; empty when none.
    [[nodiscard]] virtual String getIcon(File const& file);

    // --- Options and features --------------------------------------------------------------------
    [[nodiscard]] virtual FactoryOptions defaultReadOptions(FactoryParameters const& parameters) const;
    [[nodiscard]] virtual FactoryOptions defaultWriteOptions(FactoryParameters const& parameters) const;
    /// Re-applies changed options to the models already read; nothing when they did not change.
    virtual bool updateFromFile(FactoryParameters const& parameters, FactoryOptions const& previous);
    [[nodiscard]] virtual FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const = 0;

    // --- Reading and writing ---------------------------------------------------------------------
    /// Reads into `params.lookup` and records the ids of the objects read in `params.ids`.
    virtual bool readFile(FactoryParameters& params) = 0;
    virtual bool writeFile(FactoryParameters& params) = 0;

    /// Writes the scenes through the first write format of the file's extension; false when none.
    bool writeScenesToFile(File const& file, Buffer<Scene> const& scenes);
    /// Reads the file with default options into the lookup; the FileException of a missing file passes.
    bool readFileWithDefaultSettings(File const& file, DesignObjectLookup* lookup);
    /// The scenes of every read format of the file's extension, each read into a lookup of its own.
    Buffer<Scene> readScenesFromFile(File const& file);

  private:
    String m_name;
};
} // namespace KALTO
