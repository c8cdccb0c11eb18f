// Writing project files: everything is built in memory and replaces the file only when complete.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogManager.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FileFactoryWarning.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace KALTO
{
namespace
{
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

void Message(FactoryParameters& parameters, char const* text, unsigned char level)
{
    if (parameters.progress.isValid())
        parameters.progress.addMessage(text, level);
}

void AddName(Buffer<String>& names, String const& name)
{
    if (!name.isEmpty() && !names.contains(name))
        names.add(name);
}

String IconOf(DesignObject const& object)
{
    return object.getProperty<String>(DesignProperty::ICON);
}

String PathText(File const& file)
{
    String text;
    StringStream<File>::toString(file, text);
    return text;
}

/// One image entry: name and source path in the mode given, the size, and the picture as PNG, stored as is.
/// The picture is encoded first, so that one that cannot be writes nothing.
void WriteImageEntry(BinaryFile& file, ImageFactory& images, String const& name, CompressionMode text_mode)
{
    Buffer<std::uint8_t> const png = images.getCompressed(name, ".png");
    file.writeCompressed(name, text_mode);
    file.write(images.getSize(name));
    file.writeCompressed(PathText(images.getFile(name)), text_mode);
    file.writeCompressed(png, CompressionMode::NO_COMPRESSION);
}

/// Whether the picture can be stored; when not, the save goes on without it and says so once.
bool StorableImage(FactoryParameters& parameters, ImageFactory& images, String const& name)
{
    try
    {
        // The PNG form is kept by the store, so the entry itself does not encode it again.
        (void)images.getCompressed(name, ".png");
        return true;
    }
    catch (Exception const& error)
    {
        File const source = images.getFile(name);
        String const shown = source.getPath().isEmpty() ? name : source.getPath(File::NAME | File::EXTENSION);
        TranslatedString message(String("kto_image_not_saved"),
                                 String("The picture [name] could not be saved and is left out of the file: "
                                        "[reason]"));
        message.replace("[name]", shown);
        message.replace("[reason]", error.message().translation());
        parameters.addWarning(FileFactoryWarning(Label("Picture Not Saved"), message));
        return false;
    }
}

struct WriterIDOrder
{
    bool operator()(UUID const& a, UUID const& b) const { return std::memcmp(&a, &b, sizeof(UUID)) < 0; }
};

/// The model, every model above it below its scene, and all below it.
void KeepModelWithItsTree(std::set<UUID, WriterIDOrder>& kept, Model const& model)
{
    for (Model const& below : model.getDescendents(true, false))
        kept.insert(below.uuid());
    for (Model above = model.getParent(); above.isValid(); above = above.getParent())
        if (!kept.insert(above.uuid()).second)
            break;
}

void AddMaterials(MaterialBuffer& materials, MaterialBuffer const& more)
{
    for (Material const& material : more)
        if (!materials.contains(material))
            materials.add(material);
}

/// Compresses the columns on the OpenMP team. The string modes only add each column's texts to the file's
/// string table, whose order is part of the file: they run on this thread in column order, so that a save
/// gives the same bytes on any number of threads. No exception may leave a worker: each iteration keeps its
/// own, and the first by column index is rethrown once the loop has joined.
void CompressColumns(Buffer<TableColumn*> const& columns, BinaryCompressionObject const& shared)
{
    std::int64_t const count = columns.size();
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    bool const on_team = !Compressor::UsesStringTable(shared.mode);
#pragma omp parallel for schedule(static) if (on_team)
    for (std::int64_t i = 0; i < count; ++i)
    {
        try
        {
            TableColumn& column = *columns[static_cast<std::uint32_t>(i)];
            // Those the body writes into the string table keep no payload.
            if (DesignObjectBase::BodySave::WritesAsTableString(column, shared.mode))
                continue;
            BinaryCompressionObject copy = shared;
            column.compressIfNeeded(copy);
        }
        catch (...)
        {
            errors[static_cast<std::size_t>(i)] = std::current_exception();
        }
    }
    for (std::exception_ptr const& error : errors)
        if (error)
            std::rethrow_exception(error);
}
} // namespace

bool KTOFactory::writeFile(FactoryParameters& parameters)
{
    DesignObjectLookup& lookup = *parameters.lookup;
    FactoryOptions const& options = parameters.options;
    auto const group = options.option_groups.find("kto");
    bool const has_group = group != options.option_groups.end();

    File const& target = parameters.file("default");
    Message(parameters, "Writing to KALTO Project file", 1);
    if (parameters.progress.isValid())
        parameters.progress.addMessage(String("File name: ") + PathText(target), 1);
    if (options.is_auto_save)
        Message(parameters, "Autosaving", 10);
    parameters.progress.setProgressUnknown();

    BinaryFile file(target);
    file.cachedOpen(false);
    file.setUseLargeCompression(false);
    try
    {
        std::uint64_t const all_set = ~std::uint64_t(0);
        file.write<std::uint64_t>(check_value);
        file.write<std::uint64_t>(CurrentVersion());
        file.write<std::uint64_t>(OldestReaderVersion());
        file.write<std::uint64_t>(all_set);
        file.write<std::uint64_t>(all_set);
        for (unsigned i = 0; i < 14; ++i)
            file.write<std::uint64_t>(0);
        file.write<std::uint8_t>(0);
        file.write<std::uint64_t>(0);
        file.write<std::uint64_t>(0);

        Header header;
        header.start[Header::OBJECTS] = file.position();
        file.write<std::uint32_t>(parameters.ids.size());

        Buffer<String> image_names;
        String project_icon;
        Buffer<UUID> scene_ids;
        Buffer<UUID> camera_ids;
        MaterialBuffer materials;
        Buffer<UUID> scene_offsets_ids;
        Buffer<std::uint64_t> offsets;
        // A scene asked for as a whole is written as it is; of the others only the chosen models go, with
        // the models above them (so that they are read back in place) and all below them.
        std::set<UUID, WriterIDOrder> whole_scenes;
        std::set<UUID, WriterIDOrder> kept_models;
        // A camera is a top record of its own, outside the lookup's scenes: its body is a copy of it and its
        // materials made while it is read, since its views go on moving it during the save.
        std::map<UUID, Scene, WriterIDOrder> camera_bodies;
        {
            RLock const lock = lookup.readLock();
            for (UUID const& id : parameters.ids)
            {
                file.write(id);
                // Cameras are models to the lookup, but they are stored by id only, and only when asked for.
                Model const model = lookup.model(id, false);
                if (model.isValid() && !model.isDesignType(DesignObjectBase::camera_kind))
                {
                    scene_ids.add(model.getScene().uuid());
                    if (model.uuid() == model.getScene().uuid() || model.isOfType("project"))
                        whole_scenes.insert(model.getScene().uuid());
                    else
                        KeepModelWithItsTree(kept_models, model);
                    AddMaterials(materials, model.getMaterialDescendents(true));
                    if (model.isOfType("project"))
                    {
                        project_icon = IconOf(model);
                    }
                    else
                    {
                        AddName(image_names, IconOf(model));
                        for (Model const& descendant : model.getDescendents(false, true))
                            AddName(image_names, IconOf(descendant));
                    }
                }
                else if (Model const layer = lookup.layer(id, false); layer.isValid())
                {
                    AddName(image_names, IconOf(layer));
                    scene_ids.add(layer.getScene().uuid());
                    whole_scenes.insert(layer.getScene().uuid());
                    AddMaterials(materials, layer.getMaterialDescendents(true));
                }
                else if (Material const material = lookup.material(id, false); material.isValid())
                {
                    AddName(image_names, IconOf(material));
                    AddMaterials(materials, MaterialBuffer{material});
                }
                else if (Geometry const geometry = lookup.geometry(id, false); geometry.isValid())
                {
                    AddName(image_names, IconOf(geometry));
                    scene_ids.add(geometry.getScene().uuid());
                    whole_scenes.insert(geometry.getScene().uuid());
                }
                else if (options.use_cameras && lookup.hasCamera(id))
                {
                    DynamicPointer<Camera> const camera = lookup.getCamera(id);
                    AddName(image_names, IconOf(*camera));
                    scene_ids.add(camera->getScene().uuid());
                    whole_scenes.insert(camera->getScene().uuid());
                    camera_ids.add(id);
                    Scene const top = camera->getScene();
                    if (top.isValid() && camera_bodies.count(top.uuid()) == 0)
                    {
                        // The models the views hang on a camera (its skybox) are the program's, not the project's.
                        auto const own = [](DesignObjectBase const& record)
                        { return !record.isKind(DesignObjectBase::model_kind); };
                        camera_bodies.emplace(top.uuid(), Scene(Model(top.record()->copyTree(own))));
                    }
                    AddMaterials(materials, camera->getMaterialDescendents(false));
                }
            }

            ImageFactory& images = ImageFactory::DefaultFactory();
            for (Material const& material : materials)
            {
                for (unsigned type = 0; type <= 6; ++type)
                {
                    String name = material.getUVImage(UVType(type));
                    if (name.isEmpty())
                        continue;
                    if (!images.hasImage(name))
                        name += "_0";
                    if (images.hasImage(name))
                        AddName(image_names, name);
                }
            }

            header.end[Header::OBJECTS] = file.position();
            header.start[Header::SCENES] = file.position();
            std::sort(scene_ids.begin(), scene_ids.end(),
                      [](UUID const& a, UUID const& b) { return std::memcmp(&a, &b, sizeof(UUID)) < 0; });
            Buffer<Scene> scenes;
            for (std::uint32_t i = 0; i < scene_ids.size(); ++i)
            {
                if (i > 0 && scene_ids[i] == scene_ids[i - 1])
                    continue;
                if (auto const camera = camera_bodies.find(scene_ids[i]); camera != camera_bodies.end())
                {
                    scenes.add(camera->second);
                    continue;
                }
                Scene const scene = lookup.scene(scene_ids[i], false);
                if (scene.isValid())
                    scenes.add(scene);
            }
            file.write<std::uint32_t>(scenes.size());

            Buffer<DesignObjectBase::Pointer> bodies;
            for (Scene const& scene : scenes)
            {
                if (whole_scenes.count(scene.uuid()) > 0)
                    bodies.add(scene.record());
                else
                    bodies.add(scene.record()->copyTree(
                        [&kept_models](DesignObjectBase const& record)
                        {
                            // Layers, geometries and materials go with the part of the tree they are in.
                            if (!record.isKind(DesignObjectBase::model_kind) ||
                                record.isKind(DesignObjectBase::layer_kind))
                                return true;
                            return kept_models.count(record.uuid()) > 0;
                        }));
            }

            Message(parameters, "Compressing items", 10);
            Buffer<TableColumn*> columns;
            // Each body is walked once for all the steps of writing it.
            std::vector<std::unique_ptr<DesignObjectBase::BodySave>> saves;
            for (DesignObjectBase::Pointer const& body : bodies)
            {
                file.write<std::uint64_t>(all_set);
                saves.push_back(std::make_unique<DesignObjectBase::BodySave>(*body));
                saves.back()->writeMetaDataToColumn();
                saves.back()->fetchDataColumns(columns);
            }
            BinaryCompressionObject shared = file.createCompressionObject();
            shared.mode = options.compression_mode;
            CompressColumns(columns, shared);

            Message(parameters, "Mapping Data and Trees to File", 10);
            for (std::unique_ptr<DesignObjectBase::BodySave> const& save : saves)
            {
                offsets.add(file.position());
                save->mapToFile(file, options.compression_mode);
                if (options.is_auto_save)
                    file.write<std::uint32_t>(0);
                else
                    save->mapTreeToFile(file, options.compression_mode);
            }
            header.end[Header::SCENES] = file.position();
        }
        Message(parameters, "Finished mapping resources", 10);
        Message(parameters, "Writing Images", 10);

        ImageFactory& images = ImageFactory::DefaultFactory();
        header.start[Header::IMAGES] = file.position();
        {
            WLock const lock = images.writeLock();
            Buffer<String> stored;
            for (String const& name : image_names)
                if (images.hasImage(name) && StorableImage(parameters, images, name))
                    stored.add(name);
            file.write<std::uint32_t>(stored.size());
            for (String const& name : stored)
                WriteImageEntry(file, images, name, CompressionMode::BEST_COMPRESSION);
        }
        header.end[Header::IMAGES] = file.position();

        Message(parameters, "Writing Cameras", 10);
        header.start[Header::CAMERAS] = file.position();
        if (!camera_ids.isEmpty())
        {
            file.write<std::uint32_t>(camera_ids.size());
            for (UUID const& id : camera_ids)
                file.write(id);
        }
        header.end[Header::CAMERAS] = file.position();

        Message(parameters, "Writing File Info", 10);
        header.start[Header::FILE_INFO] = file.position();
        if (!options.name.isEmpty())
            file.writeCompressed(options.name, CompressionMode::BEST_SPEED);
        header.end[Header::FILE_INFO] = file.position();

        header.start[Header::ICON] = file.position();
        String icon = options.icon;
        if (icon.isEmpty() && project_icon != "new")
            icon = project_icon;
        if (!icon.isEmpty())
            WriteImageEntry(file, images, icon, CompressionMode::BEST_SPEED);
        header.end[Header::ICON] = file.position();

        Message(parameters, "Writing Logs", 10);
        header.start[Header::LOGS] = file.position();
        if (has_group && group->second.hasOption("write_logs"))
        {
            bool write_logs = false;
            StringStream<bool>::fromString(group->second.getOption(String("write_logs")).value.get(), write_logs);
            if (write_logs)
            {
                if (LogManager* logs = lookup.logManager())
                    logs->writeToFile(file, 0, options.compression_mode);
            }
        }
        header.end[Header::LOGS] = file.position();

        Message(parameters, "Writing String Data", 10);
        header.start[Header::STRINGS] = file.position();
        file.writeStringData(CompressionMode::DEFAULT_COMPRESSION);
        header.end[Header::STRINGS] = file.position();

        Message(parameters, "Finalizing File", 10);
        file.seek(24);
        file.write<std::uint64_t>(all_set);
        file.write<std::uint64_t>(all_set);
        for (unsigned s = 0; s < Header::SECTION_COUNT; ++s)
        {
            file.write<std::uint64_t>(header.start[s]);
            file.write<std::uint64_t>(header.end[s]);
        }
        file.seek(header.start[Header::SCENES]);
        file.write<std::uint32_t>(offsets.size());
        for (std::uint64_t const offset : offsets)
            file.write<std::uint64_t>(offset);

        Message(parameters, "Writing Raw Data", 10);
        file.close();
    }
    catch (...)
    {
        // The old file stays as it was: the cache is dropped unwritten.
        file.discard();
        throw;
    }
    if (parameters.progress.isValid())
        parameters.progress.addMessage(Label("Finished writing to KALTO Project file"), 10);
    parameters.progress.setProgress(1.0f);
    return true;
}
} // namespace KALTO
