#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "FormatHub/Factories/FormatHub.h"

#include <functional>
#include <memory>

namespace KALTO
{
/// The registry of format factories, itself a factory that stands for all of them: a question or a
/// request goes to the active factories in order (the most recently enabled first) and, when none takes
/// it, to the fallback factory.
///
/// Invariants: a factory is in the active list at most once; the registry never owns a factory; the
/// fallback is never in the active list or the maps. Copies share the active list. Registration happens
/// before imports and exports run; afterwards the registry is only read, so it takes no lock.
class ModelFactory : public FormatHub, public SoftwareServiceManager
{
  public:
    using FallbackMaker = std::function<std::unique_ptr<FormatHub>()>;

    /// The program's registry, made on the first call.
    static ModelFactory& DefaultFactory();
    /// Installs the maker of the fallback factory, which is built anew for every use; an empty maker
    /// removes the fallback.
    static void SetFallbackFactory(FallbackMaker maker);

    ModelFactory(ModelFactory const& other);
    ModelFactory& operator=(ModelFactory const& other);
    ~ModelFactory() override;

    // --- Registration ----------------------------------------------------------------------------
    /// Enters the factory under its name and under the extension of each of its formats.
    void addFactory(FormatHub* factory);
    /// Enters the factory under its name and the lower-cased extension, then enables that extension.
    void addFactory(String extension, FormatHub* factory);
    void enableExtension(String extension);
    void enableFactory(FormatHub* factory);
    /// Puts the named factory first in the active list; an unknown name (case matters) changes nothing.
    void enableFactory(String const& name);
    /// Empties the active list; the factories stay registered by name and extension.
    void clearFactories();
    [[nodiscard]] Buffer<FormatHub*> activeFactories() const { return *m_active; }

    // --- Dispatch --------------------------------------------------------------------------------
    using FormatHub::canRead;
    using FormatHub::canWrite;
    using FormatHub::getSupportedFormats;
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    void getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type) override;
    void getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids) override;
    [[nodiscard]] bool canRead(FactoryParameters const& parameters) override;
    [[nodiscard]] bool canWrite(FactoryParameters const& parameters) override;
    [[nodiscard]] bool canRead(File const& file) override;
    [[nodiscard]] bool canWrite(File const& file) override;
    bool determineExtension(File const& file, String& extension) override;
    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const& parameters) const override;
    [[nodiscard]] Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                    FileFormat const& export_format) const override;
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;
    [[nodiscard]] String getIcon(File const& file) override;
    /// Missing default file: FileException before any factory is asked. No taker and no fallback:
    /// FileException of kind FILE_NOT_SUPPORTED naming the file.
    bool readFile(FactoryParameters& parameters) override;
    bool writeFile(FactoryParameters& parameters) override;
    bool updateFromFile(FactoryParameters const& parameters, FactoryOptions const& previous) override;

  protected:
    ModelFactory();

  private:
    /// The request's format passes the checks that come before asking the factories.
    [[nodiscard]] static bool FormatAccepts(FactoryParameters const& parameters, bool is_read);
    [[nodiscard]] static std::unique_ptr<FormatHub> MakeFallback();

    std::shared_ptr<Buffer<FormatHub*>> m_active;
    Dictionary<String, FormatHub*> m_extensions;
    Dictionary<String, FormatHub*> m_names;
};
} // namespace KALTO
