/*
 * Keeps the program's format factories and passes each request to the one that accepts it. Names
 * and extensions map to registered factories, while a separate active list holds the enabled ones,
 * the latest enabled first. Reads, writes, options and features go through the active list in that
 * order and turn to the fallback, made afresh for each use, when no active factory has settled
 * them. The plain yes-or-no questions ask the active factories alone. The loops run over a copy of
 * the active list, so a factory that enables another one during a call does not disturb them.
 */
#include "FormatHub/Factories/ModelFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Model.h"

#include <functional>
#include <mutex>

namespace KALTO
{
namespace
{
// A function-local static is made on first use, so factories may be registered during static
// initialisation, whatever order the source files are initialised in.
std::mutex& FallbackMutex()
{
    static std::mutex mutex;
    return mutex;
}

// To be read or replaced only while FallbackMutex is held.
ModelFactory::FallbackMaker& Fallback()
{
    static ModelFactory::FallbackMaker maker;
    return maker;
}

String ExtensionOf(File const& file)
{
    return file.getPath(File::EXTENSION);
}
} // namespace

ModelFactory& ModelFactory::DefaultFactory()
{
    // A subclass reaches the protected constructor; the static is made once, safely across threads.
    struct Instance : ModelFactory
    {
    };
    static Instance instance;
    return instance;
}

void ModelFactory::SetFallbackFactory(FallbackMaker maker)
{
    std::lock_guard lock(FallbackMutex());
    Fallback() = std::move(maker);
}

std::unique_ptr<FormatHub> ModelFactory::MakeFallback()
{
    // The maker is copied under the lock and called outside it. A maker that itself sets or asks
    // for the fallback would otherwise lock the same non-recursive mutex twice. Without a maker
    // the result is null, which callers have to check; otherwise they own the new factory.
    FallbackMaker maker;
    {
        std::lock_guard lock(FallbackMutex());
        maker = Fallback();
    }
    return maker ? maker() : nullptr;
}

ModelFactory::ModelFactory() : FormatHub("Model Factory"), m_active(std::make_shared<Buffer<FormatHub*>>()) {}

// The copy shares the active list through its pointer, so enabling or clearing factories on one
// object shows on the other. The name and extension maps are copied and go separate ways
// afterwards.
ModelFactory::ModelFactory(ModelFactory const& other)
    : FormatHub(other), SoftwareServiceManager(other), m_active(other.m_active), m_extensions(other.m_extensions),
      m_names(other.m_names)
{
}

ModelFactory& ModelFactory::operator=(ModelFactory const& other)
{
    FormatHub::operator=(other);
    m_active = other.m_active;
    m_extensions = other.m_extensions;
    m_names = other.m_names;
    return *this;
}

ModelFactory::~ModelFactory() = default;

// Registers the factory for the extension of each format it reads or writes, and thereby enables
// it. A factory that lists no formats is only entered by name and stays inactive until it is
// enabled.
void ModelFactory::addFactory(FormatHub* factory)
{
    m_names[factory->name()] = factory;
    Buffer<FileFormat> formats;
    factory->getSupportedFormats(formats);
    for (FileFormat const& format : formats)
        addFactory(format.extension, factory);
}

void ModelFactory::addFactory(String extension, FormatHub* factory)
{
    m_names[factory->name()] = factory;
    // The last factory registered for an extension owns it. The key is lower-cased here and in
    // enableExtension, so both find the same entry whatever case the caller uses.
    m_extensions[extension.toLower()] = factory;
    enableExtension(extension);
}

void ModelFactory::enableExtension(String extension)
{
    // An extension nobody registered is ignored.
    auto const found = m_extensions.find(extension.toLower());
    if (found != m_extensions.end())
        enableFactory(found->second->name());
}

// The pointer must not be null, because its name is read at once to make the entry the second call
// looks up.
void ModelFactory::enableFactory(FormatHub* factory)
{
    m_names[factory->name()] = factory;
    enableFactory(factory->name());
}

void ModelFactory::enableFactory(String const& name)
{
    auto const found = m_names.find(name);
    if (found == m_names.end())
        return;
    FormatHub* const factory = found->second;
    Buffer<FormatHub*>& active = *m_active;
    // Taking the factory out before putting it in front keeps it in the list just once: with A, B,
    // C active, enabling C gives C, A, B.
    for (unsigned i = active.size(); i-- > 0;)
        if (active[i] == factory)
            active.removeAt(i);
    active.insert(0, factory);
}

void ModelFactory::clearFactories()
{
    // Only the active list is emptied. The name and extension entries stay, so a factory can be
    // enabled again without registering it anew.
    m_active->clear();
}

void ModelFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    // The formats of the latest enabled factory come first and those of the fallback last, so a
    // caller that takes the first match prefers the same factory as readFile does.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        factory->getSupportedFormats(formats, is_read);
    if (auto fallback = MakeFallback())
        fallback->getSupportedFormats(formats, is_read);
}

void ModelFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        factory->getSupportedFormatsByModelType(formats, is_read, type);
    if (auto fallback = MakeFallback())
        fallback->getSupportedFormatsByModelType(formats, is_read, type);
}

void ModelFactory::getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        factory->getSupportedFormats(formats, lookup, ids);
    if (auto fallback = MakeFallback())
        fallback->getSupportedFormats(formats, lookup, ids);
}

// A template format is accepted whatever the file. Another one must support the direction and
// match the file's extension without regard to case, so a format that takes part.stl also takes
// PART.STL; a format with an empty extension takes any file.
bool ModelFactory::FormatAccepts(FactoryParameters const& parameters, bool is_read)
{
    FileFormat const& format = parameters.format("default");
    if (format.uses_template)
        return true;
    if (!(is_read ? format.read_supported : format.write_supported))
        return false;
    return format.extension.isEmpty() || format.extension.isSameNoCase(ExtensionOf(parameters.file("default")));
}

// Template requests are granted before any factory is asked. For the others the first factory that
// accepts the request gives the final answer on the file; when it says no, later ones are not
// tried. The fallback is not asked.
bool ModelFactory::canRead(FactoryParameters const& parameters)
{
    if (parameters.format("default").uses_template)
        return true;
    if (!FormatAccepts(parameters, true))
        return false;
    // The accepting factory judges the file itself.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canRead(parameters))
            return factory->canRead(parameters.file("default"));
    return false;
}

bool ModelFactory::canWrite(FactoryParameters const& parameters)
{
    if (parameters.format("default").uses_template)
        return true;
    if (!FormatAccepts(parameters, false))
        return false;
    // One accepting factory is enough; unlike for reading, the file is not put to it separately.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canWrite(parameters))
            return true;
    return false;
}

bool ModelFactory::canRead(File const& file)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canRead(file))
            return true;
    return false;
}

bool ModelFactory::canWrite(File const& file)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canWrite(file))
            return true;
    return false;
}

// The first factory that recognises the file sets the extension and ends the search.
bool ModelFactory::determineExtension(File const& file, String& extension)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->determineExtension(file, extension))
            return true;
    return false;
}

FactoryOptions ModelFactory::defaultReadOptions(FactoryParameters const& parameters) const
{
    // Searches in the same order as readFile, so the options come from the factory that will be
    // tried first.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canRead(parameters))
            return factory->defaultReadOptions(parameters);
    if (auto fallback = MakeFallback())
        return fallback->defaultReadOptions(parameters);
    return FormatHub::defaultReadOptions(parameters);
}

FactoryOptions ModelFactory::defaultWriteOptions(FactoryParameters const& parameters) const
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canWrite(parameters))
            return factory->defaultWriteOptions(parameters);
    if (auto fallback = MakeFallback())
        return fallback->defaultWriteOptions(parameters);
    return FormatHub::defaultWriteOptions(parameters);
}

Buffer<UUID> ModelFactory::filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                FileFormat const& export_format) const
{
    // Moving the ids inside the loop is sound because the same statement returns, so they are
    // handed over only once.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (factory->canWrite(export_format))
            return factory->filterModelsToExport(std::move(models_to_check), lookup, export_format);
    if (auto fallback = MakeFallback())
        return fallback->filterModelsToExport(std::move(models_to_check), lookup, export_format);
    return Buffer<UUID>();
}

FactoryFeatures ModelFactory::factoryFeatures(FactoryParameters const& parameters, bool is_read) const
{
    // The direction picks the test, so a factory that only writes does not describe the options of
    // a read.
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
        if (is_read ? factory->canRead(parameters) : factory->canWrite(parameters))
            return factory->factoryFeatures(parameters, is_read);
    if (auto fallback = MakeFallback())
        return fallback->factoryFeatures(parameters, is_read);
    return FactoryFeatures();
}

String ModelFactory::getIcon(File const& file)
{
    Buffer<FileFormat> formats;
    getSupportedFormats(formats, file);
    // The reading pass covers the formats completely before the writing pass starts, so a factory
    // that reads the file is preferred to one that only writes it. An empty icon does not end the
    // search.
    for (bool const reading : {true, false})
        for (FileFormat const& format : formats)
        {
            FactoryParameters const parameters(file, format, "default");
            for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
            {
                if (!(reading ? factory->canRead(parameters) : factory->canWrite(parameters)))
                    continue;
                String icon = factory->getIcon(file);
                if (!icon.isEmpty())
                    return icon;
            }
        }
    return String();
}

namespace
{
/// Objects a format reads without a time of their own were last changed when their file was: they take
/// its time, not the start of the clock.
void StampWithFileTime(FactoryParameters const& parameters, File& file, UUID const& project_before)
{
    // A project read in (an open) keeps what its file says: it is not edited by being read.
    if (parameters.lookup == nullptr || parameters.ids.isEmpty() ||
        parameters.lookup->activeProject() != project_before)
        return;
    // Without a usable time of the file the models are left as they are.
    Time const written = file.getModifiedTime();
    if (!written.isValid() || written.time() == 0)
        return;
    WLock const lock = parameters.lookup->writeLock();
    // A std::function, because the lambda has to call itself by name for the children.
    std::function<void(Model const&)> stamp = [&](Model const& model)
    {
        Time const own = model.getModifiedTime();
        // A model with a time of its own keeps it, but its children are still visited: under a
        // dated group, an undated child takes the file's time.
        if (!own.isValid() || own.time() == 0)
            model.updateModifiedTime(written);
        for (Model const& child : model.getChildren())
            stamp(child);
    };
    for (UUID const& id : parameters.ids)
        if (Model const model = parameters.lookup->model(id, false); model.isValid())
            stamp(model);
}
} // namespace

bool ModelFactory::readFile(FactoryParameters& parameters)
{
    File file = parameters.file("default");
    file.throwIfNotExist();
    // Has to be noted before the read, which may change the active project; the comparison
    // afterwards tells opening a project from adding objects to the current one.
    UUID const project_before = parameters.lookup != nullptr ? parameters.lookup->activeProject() : UUID();
    bool read = false;
    bool accepted = false;
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
    {
        if (!factory->canRead(parameters))
            continue;
        accepted = true;
        // A factory that accepts the request but returns false does not end the search; the next
        // accepting one gets its turn.
        if (factory->readFile(parameters))
        {
            read = true;
            break;
        }
    }
    if (!read)
    {
        // The fallback is tried both when nobody accepted the request and when those who did
        // returned false. The exception is left for the case of no fallback and no accepting
        // factory; a failed attempt without a fallback returns false.
        if (auto fallback = MakeFallback())
            read = fallback->readFile(parameters);
        else if (!accepted)
            throw FileException(file, TranslatedString("No installed format can read this file."),
                                FileException::FILE_NOT_SUPPORTED);
    }
    if (read)
    {
        // Runs only after a successful read, when the recorded ids tell which models to stamp.
        StampWithFileTime(parameters, file, project_before);
        (void)file.updateAccessedTime();
    }
    return read;
}

bool ModelFactory::writeFile(FactoryParameters& parameters)
{
    bool accepted = false;
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
    {
        if (!factory->canWrite(parameters))
            continue;
        accepted = true;
        // The folder is made only once a factory has accepted the request, so an unsupported
        // format leaves no new folder behind.
        File const folder = parameters.file("default").getParentDirectory();
        if (!folder.exists())
            folder.create(false);
        if (factory->writeFile(parameters))
            return true;
    }
    // When there is a fallback its answer is final, and the exception below is not reached.
    if (auto fallback = MakeFallback())
        return fallback->writeFile(parameters);
    if (!accepted)
        throw FileException(parameters.file("default"), TranslatedString("No installed format can write this file."),
                            FileException::FILE_NOT_SUPPORTED);
    return false;
}

bool ModelFactory::updateFromFile(FactoryParameters const& parameters, FactoryOptions const& previous)
{
    for (FormatHub* factory : Buffer<FormatHub*>(*m_active))
    {
        if (!factory->canRead(parameters))
            continue;
        // A cancel does not reach the caller: it becomes a progress message, progress is set to
        // its end, and the loop goes on to the next accepting factory. Other exceptions pass
        // through.
        try
        {
            if (factory->updateFromFile(parameters, previous))
                return true;
        }
        catch (CancelException const& cancel)
        {
            ProgressInfo& progress = const_cast<ProgressInfo&>(parameters.progress);
            if (progress.isValid())
            {
                progress.addMessage(cancel.message(), 10);
                progress.setProgress(1.0f);
            }
        }
    }
    // Reached when no accepting factory reported success; the fallback is not asked to update.
    return false;
}
} // namespace KALTO
