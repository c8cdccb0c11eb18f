/*
 * Supplies the default behaviour of a format factory, derived from the format list each subclass
 * provides. Questions about a format go by its id, questions about a file by its extension; the
 * file's content is not opened for them. The static enabling calls forward to the one shared
 * ModelFactory. The convenience readers and writers at the end pick a format, build a request
 * named "default" around it and hand it to the subclass's readFile or writeFile.
 */
#include "FormatHub/Factories/FormatHub.h"

#include "Base/Files/File.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
namespace
{
String ExtensionOf(File const& file)
{
    return file.getPath(File::EXTENSION);
}

bool Goes(FileFormat const& format, bool is_read)
{
    return is_read ? format.read_supported : format.write_supported;
}
} // namespace

FormatHub::FormatHub(String const& name) : m_name(name) {}

FormatHub::~FormatHub() = default;

void FormatHub::EnableFactory(FormatHub* factory)
{
    ModelFactory::DefaultFactory().enableFactory(factory);
}

void FormatHub::EnableFactory(String const& name)
{
    ModelFactory::DefaultFactory().enableFactory(name);
}

void FormatHub::EnableExtension(String const& extension)
{
    ModelFactory::DefaultFactory().enableExtension(extension);
}

void FormatHub::getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup, Buffer<UUID> const& ids)
{
    Buffer<FileFormat> writable;
    getSupportedFormats(writable, false);
    // Asks the virtual filter once per format, so a subclass that narrows the filter also narrows
    // this list.
    for (FileFormat const& format : writable)
        if (!filterModelsToExport(ids, lookup, format).isEmpty())
            formats.add(format);
}

void FormatHub::getSupportedFormats(Buffer<FileFormat>& formats, File const& file)
{
    Buffer<FileFormat> readable;
    getSupportedFormats(readable, true);
    String const extension = ExtensionOf(file);
    for (FileFormat const& format : readable)
        if (format.extension.isSameNoCase(extension))
            formats.add(format);
}

void FormatHub::getSupportedFormatsForExtension(Buffer<FileFormat>& formats, bool is_read, String const& extension)
{
    Buffer<FileFormat> all;
    getSupportedFormats(all);
    for (FileFormat const& format : all)
    {
        if (!format.extension.isSameNoCase(extension))
            continue;
        if (Goes(format, is_read))
            formats.add(format);
        // Ends at the first match even when it goes the wrong way. The combined list starts with
        // the read formats, so a write request is judged by the read entry when both ways have one
        // for the extension.
        return;
    }
}

// Adds nothing by default; a factory that can tell formats by model type overrides it.
void FormatHub::getSupportedFormatsByModelType(Buffer<FileFormat>&, bool, String const&) {}

void FormatHub::getSupportedFormats(Buffer<FileFormat>& formats)
{
    formats.clear();
    getSupportedFormats(formats, true);
    Buffer<FileFormat> writable;
    getSupportedFormats(writable, false);
    // Fixed before anything is appended, so write formats are compared with the read formats and
    // not with each other. Reading ids 1 and 2 and writing ids 2 and 3 gives 1, 2, 3.
    unsigned const read_count = formats.size();
    for (FileFormat const& format : writable)
    {
        bool listed = false;
        for (unsigned i = 0; i < read_count && !listed; ++i)
            listed = formats[i].id == format.id;
        if (!listed)
            formats.add(format);
    }
}

// Judges by the format alone; the lookup is there for subclasses that look at the models
// themselves.
Buffer<UUID> FormatHub::filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const*,
                                             FileFormat const& export_format) const
{
    return export_format.write_supported ? models_to_check : Buffer<UUID>();
}

bool FormatHub::canRead(FileFormat const& format)
{
    Buffer<FileFormat> readable;
    getSupportedFormats(readable, true);
    // The support flag is taken from the factory's own entry, not from the caller's format, which
    // only supplies the id.
    for (FileFormat const& candidate : readable)
        if (candidate.id == format.id && candidate.read_supported)
            return true;
    return false;
}

bool FormatHub::canRead(FactoryParameters const& parameters)
{
    return canRead(parameters.format("default"));
}

bool FormatHub::canRead(File const& file)
{
    Buffer<FileFormat> readable;
    getSupportedFormats(readable, true);
    String const extension = ExtensionOf(file);
    for (FileFormat const& format : readable)
        if (format.extension.isSameNoCase(extension) && format.read_supported)
            return true;
    return false;
}

// Leaves the extension untouched, since the base cannot recognise a file by its content.
bool FormatHub::determineExtension(File const&, String&)
{
    return false;
}

bool FormatHub::canWrite(FileFormat const& format)
{
    Buffer<FileFormat> writable;
    getSupportedFormats(writable, false);
    for (FileFormat const& candidate : writable)
        if (candidate.id == format.id && candidate.write_supported)
            return true;
    return false;
}

bool FormatHub::canWrite(FactoryParameters const& parameters)
{
    return canWrite(parameters.format("default"));
}

bool FormatHub::canWrite(File const& file)
{
    Buffer<FileFormat> writable;
    getSupportedFormats(writable, false);
    String const extension = ExtensionOf(file);
    for (FileFormat const& format : writable)
        if (format.extension.isSameNoCase(extension) && format.write_supported)
            return true;
    return false;
}

bool FormatHub::isAutoEnabled() const
{
    return false;
}

String FormatHub::getIcon(File const& file)
{
    Buffer<FileFormat> readable;
    getSupportedFormats(readable, true);
    String const extension = ExtensionOf(file);
    for (FileFormat const& format : readable)
        if (format.extension.isSameNoCase(extension))
            return format.icon;
    return String();
}

FactoryOptions FormatHub::defaultReadOptions(FactoryParameters const&) const
{
    return FactoryOptions();
}

FactoryOptions FormatHub::defaultWriteOptions(FactoryParameters const&) const
{
    return FactoryOptions();
}

bool FormatHub::updateFromFile(FactoryParameters const& parameters, FactoryOptions const& previous)
{
    // Having nothing to do counts as success, so a caller that tries factories in turn stops here.
    if (parameters.options == previous || parameters.lookup == nullptr)
        return true;
    // The sink is the request's own; post-processing only reports through it.
    ProgressInfo& progress = const_cast<ProgressInfo&>(parameters.progress);
    for (UUID const& id : parameters.ids)
    {
        Model model = parameters.lookup->model(id);
        if (model.isValid())
            parameters.options.postProcess(model, progress, parameters.lookup->lockPtr());
    }
    return true;
}

bool FormatHub::writeScenesToFile(File const& file, Buffer<Scene> const& scenes)
{
    Buffer<FileFormat> writable;
    getSupportedFormats(writable, false);
    String const extension = ExtensionOf(file);
    // Points into the writable list, which must stay unchanged for as long as this pointer is
    // used.
    FileFormat const* chosen = nullptr;
    for (FileFormat const& format : writable)
        if (format.extension.isSameNoCase(extension) && format.write_supported)
        {
            chosen = &format;
            break;
        }
    if (chosen == nullptr)
        return false;
    FactoryParameters parameters(file, *chosen, "default");
    // Lives only for this call, and the request merely points to it, so writeFile must not keep
    // the pointer after it returns.
    DesignObjectLookup lookup;
    for (Scene const& scene : scenes)
    {
        parameters.ids.add(scene.uuid());
        lookup.addScene(scene, false);
    }
    parameters.lookup = &lookup;
    return writeFile(parameters);
}

bool FormatHub::readFileWithDefaultSettings(File const& file, DesignObjectLookup* lookup)
{
    // Checked before the formats, so a missing file raises an exception while an unknown extension
    // only gives false.
    file.throwIfNotExist();
    Buffer<FileFormat> formats;
    getSupportedFormats(formats, file);
    if (formats.isEmpty())
        return false;
    FactoryParameters parameters(file, formats[0], "default");
    // The remaining options are those of a plain FactoryOptions; the factory's defaultReadOptions
    // is not consulted.
    parameters.options.center_model = false;
    parameters.lookup = lookup;
    return readFile(parameters);
}

Buffer<Scene> FormatHub::readScenesFromFile(File const& file)
{
    Buffer<FileFormat> readable;
    getSupportedFormats(readable, true);
    String const extension = ExtensionOf(file);
    Buffer<Scene> scenes;
    // Does not stop at the first match: two read formats with the same extension are both run, and
    // the scenes of both are returned in format order.
    for (FileFormat const& format : readable)
    {
        if (!format.extension.isSameNoCase(extension) || !format.read_supported)
            continue;
        FactoryParameters parameters(file, format, "default");
        // A fresh lookup for each format keeps the results apart. The scenes must be taken out
        // before it goes at the end of the round.
        DesignObjectLookup lookup;
        parameters.lookup = &lookup;
        (void)readFile(parameters);
        // The recorded ids decide what is returned, not the answer of readFile; a format that
        // records none adds no scene.
        for (UUID const& id : parameters.ids)
            scenes.add(lookup.scene(id));
    }
    return scenes;
}
} // namespace KALTO
