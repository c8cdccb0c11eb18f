// Reading project files. Everything is read and checked before the lookup, the request's ids or the image
// store change, so a damaged file adds nothing.
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"

#include <vector>

namespace KALTO
{
namespace
{
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

// The comparison with this version is strict: a file written by exactly this version still passes
// false to readStringData, and only later writers pass true.
constexpr std::uint64_t string_lengths_version = 1614101844ull;

/// The count at the section's start, refused when that many entries of the smallest size cannot fit.
std::uint32_t ReadBoundedCount(BinaryFile& file, std::uint64_t start, std::uint64_t end, std::uint64_t entry_size)
{
    // The file must already stand at start, since the count is read from the current position.
    // Dividing the space instead of multiplying the count rules out overflow. For a section of 100
    // bytes with entries of 8, (100 - 4) / 8 = 12, so a count of 12 passes and 13 is refused. The
    // size test comes first because the subtraction of 4 would wrap round in a shorter section.
    std::uint32_t const count = file.read<std::uint32_t>();
    if (end - start < 4 || count > (end - start - 4) / entry_size)
        KTOFactory::ThrowCorrupted();
    return count;
}
} // namespace

// Works in phases: every section but the log is parsed into local variables, the scenes are tidied
// up against the lookup, then the log is merged, images are stored, the request's ids are
// extended, and finally scenes and materials enter the lookup. A parse error leaves by exception
// while the results are still local. The parameters must carry a lookup, as it is dereferenced at
// once.
bool KTOFactory::readFile(FactoryParameters& parameters)
{
    DesignObjectLookup& lookup = *parameters.lookup;
    File const& source = parameters.file("default");
    if (parameters.progress.isValid())
    {
        parameters.progress.addMessage("Reading from KALTO Project file", 1);
        String text;
        StringStream<File>::toString(source, text);
        parameters.progress.addMessage(String("File name: ") + text, 1);
    }
    parameters.progress.setProgressUnknown();

    BinaryFile file(source);
    file.cachedOpen(true);
    Header header;
    Buffer<UUID> file_ids;
    Buffer<UUID> camera_ids;
    std::vector<ImageEntry> images;
    ImageEntry icon;
    // Declared after file, so the roots are destroyed before it when an exception unwinds this
    // method. That is why queued blocks have to be dropped before the exception leaves the scene
    // loop.
    Buffer<DesignObjectBase::Pointer> roots;
    // Sampled before anything is added, because this read may itself make a project active.
    // tidyUpScene deletes the file's project models when it is true, and the cameras are restored
    // only when it is false.
    bool const has_active_project = lookup.activeProject() != UUID();
    Time now;
    try
    {
        std::uint64_t const size = file.fileSize();
        header = ReadHeader(file, size);
        // These four sections must be present even if they hold nothing of interest, as each
        // starts with data read below. The icon, cameras and logs may be missing.
        for (Header::Section section : {Header::STRINGS, Header::OBJECTS, Header::SCENES, Header::IMAGES})
            if (header.isEmpty(section))
                ThrowCorrupted();
        if (header.writer_version < CurrentVersion() && parameters.progress.isValid())
            parameters.progress.addMessage("Reading file in compatibility mode", 1);
        // A file that asks for a newer reader only earns a warning; reading goes on and may still
        // fail on the content.
        if (header.reader_version > CurrentVersion())
            parameters.addWarning(FileFactoryWarning(
                Label("File Version"),
                TranslatedString("kto_file_new_version_error",
                                 "File Version too new to be read. Consider upgrading to latest version")));

        file.seek(header.start[Header::STRINGS]);
        file.readStringData(header.writer_version > string_lengths_version);
        CheckWithin(file, header, Header::STRINGS);

        file.seek(header.start[Header::OBJECTS]);
        std::uint32_t const object_count = file.read<std::uint32_t>();
        // An empty object list is reported with its own message, not as damage, so this test
        // precedes the size check.
        if (object_count == 0)
            throw Exception(Label("KTO Validation"), Label("No models found in KALTO Project file"), true);
        // The same bound as in ReadBoundedCount, with 16 bytes per id: a section of 36 bytes has
        // room for (36 - 4) / 16 = 2 ids.
        std::uint64_t const object_bytes = header.end[Header::OBJECTS] - header.start[Header::OBJECTS];
        if (object_bytes < 4 || object_count > (object_bytes - 4) / 16)
            ThrowCorrupted();
        for (std::uint32_t i = 0; i < object_count; ++i)
            file_ids.add(file.read<UUID>());
        CheckWithin(file, header, Header::OBJECTS);

        std::uint64_t const scene_start = header.start[Header::SCENES];
        std::uint64_t const scene_end = header.end[Header::SCENES];
        file.seek(scene_start);
        std::uint32_t const scene_count = ReadBoundedCount(file, scene_start, scene_end, 8);
        Buffer<std::uint64_t> offsets;
        // Bodies follow the count and the table of 8-byte offsets. With the section at 1000 and 3
        // scenes, the first body can start at 1000 + 4 + 24 = 1028. Offsets are absolute file
        // positions, and one pointing into the table or past the section is refused.
        std::uint64_t const bodies_start = scene_start + 4 + 8ull * scene_count;
        for (std::uint32_t i = 0; i < scene_count; ++i)
        {
            std::uint64_t const offset = file.read<std::uint64_t>();
            if (offset < bodies_start || offset >= scene_end)
                ThrowCorrupted();
            offsets.add(offset);
        }

        // One time serves as the ceiling for all scenes: tidyUpScene pulls back modification times
        // that lie after it.
        now = Time::SystemTime();
        DesignObject const own = lookup.designObject();
        DesignObjectBase* const parent = own.isValid() ? own.record().get() : nullptr;
        try
        {
            for (std::uint64_t const offset : offsets)
            {
                file.seek(offset);
                // The root goes into roots before its tree is mapped, so it is already owned there
                // if the mapping throws.
                roots.add(DesignObjectBase::Adopt(new DesignObjectBase(file, header.writer_version, parent)));
                roots.last()->mapTreesFromFile(file, header.writer_version);
                CheckWithin(file, header, Header::SCENES);
                // Camera bodies share this section with the scenes, so they have to pass this test
                // too.
                if (!Scene(Model(roots.last())).isValid())
                    ThrowCorrupted();
            }
            // Fills the blocks queued during the loop. It has to run before the trees are used
            // below, and only once all roots are mapped.
            file.uncompressAll();
        }
        catch (...)
        {
            // The blocks still queued point into the roots about to go.
            file.discardDeferred(0);
            throw;
        }

        // An entry holds at least three record lengths and the 8 size bytes.
        std::uint64_t const min_entry = 8 + 3 * (file.useLargeCompression() ? 8 : 4);
        // The smallest entry is 8 + 3 * 4 = 20 bytes, or 8 + 3 * 8 = 32 with large compression. A
        // section of 100 bytes can thus announce at most 4 or 3 images.
        file.seek(header.start[Header::IMAGES]);
        std::uint32_t const image_count =
            ReadBoundedCount(file, header.start[Header::IMAGES], header.end[Header::IMAGES], min_entry);
        for (std::uint32_t i = 0; i < image_count; ++i)
        {
            images.push_back(ReadImageEntry(file));
            CheckWithin(file, header, Header::IMAGES);
            // Strips one suffix only: "plan_0" becomes "plan", while "plan_0_0" becomes "plan_0".
            // The icon's name is kept as read.
            if (images.back().name.endsWith("_0"))
                images.back().name = images.back().name.substr(0, images.back().name.size() - 2);
        }

        if (!header.isEmpty(Header::ICON))
        {
            file.seek(header.start[Header::ICON]);
            icon = ReadImageEntry(file);
            CheckWithin(file, header, Header::ICON);
        }

        // A start or end with all bits set counts as no camera section, just like an empty one.
        std::uint64_t const all_set = ~std::uint64_t(0);
        if (parameters.options.use_cameras && header.start[Header::CAMERAS] != all_set &&
            header.end[Header::CAMERAS] != all_set && !header.isEmpty(Header::CAMERAS))
        {
            file.seek(header.start[Header::CAMERAS]);
            std::uint32_t const camera_count =
                ReadBoundedCount(file, header.start[Header::CAMERAS], header.end[Header::CAMERAS], 16);
            for (std::uint32_t i = 0; i < camera_count; ++i)
                camera_ids.add(file.read<UUID>());
            CheckWithin(file, header, Header::CAMERAS);
        }
    }
    catch (Exception const& error)
    {
        // Errors that IsDamage recognises all surface as the one corrupted-file error; others are
        // rethrown unchanged.
        if (IsDamage(error))
            ThrowCorrupted();
        throw;
    }

    // Only the log is read after this: without one, the file's content need not stay through the tidy-up.
    if (header.isEmpty(Header::LOGS))
        file.releaseCachedData();

    // Camera bodies are no scenes of the project: those of the cameras listed come back as cameras, in the
    // list's order; the others (a read without cameras) are left.
    Buffer<DynamicPointer<Camera>> cameras;
    // A listed id without a camera root is passed over silently, and the first matching root wins.
    for (UUID const& id : camera_ids)
        for (DesignObjectBase::Pointer const& root : roots)
            if (root->isKind(DesignObjectBase::camera_kind) && root->uuid() == id)
            {
                cameras.add(DynamicPointer<Camera>(new Camera(Model(root))));
                break;
            }

    // A copy, because the request's own list must stay unchanged until all reads have succeeded.
    // tidyUpScene collects only models and materials whose ids are in this combined list.
    Buffer<UUID> requested = parameters.ids;
    requested.addAll(file_ids);
    ModelBuffer models;
    MaterialBuffer materials;
    Buffer<Scene> scenes;
    {
        // The clash checks in tidyUpScene query the lookup, so the lock spans all scenes. It is
        // released before the log and images are handled and taken again for the merge.
        WLock const lock = lookup.writeLock();
        for (DesignObjectBase::Pointer const& root : roots)
        {
            if (root->isKind(DesignObjectBase::camera_kind))
                continue;
            scenes.add(Scene(Model(root)));
            tidyUpScene(parameters, scenes.last(), requested, header.writer_version, models, materials,
                        has_active_project, now);
        }
    }

    // The log is merged as it is read: it comes after every other read.
    if (!header.isEmpty(Header::LOGS))
    {
        try
        {
            file.seek(header.start[Header::LOGS]);
            // Without a log manager the section is skipped unread.
            if (LogManager* logs = lookup.logManager())
            {
                logs->readFromFile(file);
                CheckWithin(file, header, Header::LOGS);
            }
        }
        catch (Exception const& error)
        {
            if (IsDamage(error))
                ThrowCorrupted();
            throw;
        }
    }
    file.close();

    ImageFactory& store = ImageFactory::DefaultFactory();
    for (ImageEntry const& image : images)
    {
        store.addImageCompressed(image.name, image.bytes, true);
        store.addImageFile(image.name, File(image.path), false);
    }
    // The name stays empty when the file has no icon section, and nothing is stored then.
    if (!icon.name.isEmpty())
    {
        store.addImageCompressed(icon.name, icon.bytes, true);
        store.addImageFile(icon.name, File(icon.path), false);
    }
    parameters.ids.addAll(file_ids);
    parameters.ids.addAll(camera_ids);

    {
        WLock const lock = lookup.writeLock();
        UUID const active_before = lookup.activeProject();
        for (Scene& scene : scenes)
        {
            // tidyUpScene may have deleted the scene itself, for example a project read while
            // another one is active.
            if (scene.isDeleted())
                continue;
            // Ids known to the lookup were replaced during the tidy-up, but an id can have entered
            // it since, through an earlier scene of this loop or while the lock was free. Such a
            // scene updates the existing model instead of being added twice.
            if (Model const existing = lookup.model(scene.uuid(), false); existing.isValid())
            {
                existing.updateFrom(scene, true);
            }
            else
            {
                parameters.options.postProcess(scene, parameters.progress, lookup.lockPtr());
                lookup.addScene(scene, false);
            }
        }
        for (Material const& material : materials)
        {
            if (!lookup.hasMaterialID(material.uuid(), false))
            {
                lookup.addMaterial(material);
            }
            else
            {
                // As with scenes, the id may have been taken since the tidy-up. The copy is
                // skipped when both materials already compare equal.
                Material const existing = lookup.material(material.uuid(), false);
                if (!(existing == material))
                    existing.copyFrom(material);
            }
        }
        // A project this read made the active one starts afresh only once everything read beside it is in: the
        // scenes and materials that follow it are the file's content, not edits.
        if (UUID const active = lookup.activeProject(); active != UUID() && active != active_before)
        {
            // Applies only if the newly active project is among the scenes read here.
            for (Scene const& scene : scenes)
            {
                if (scene.uuid() == active)
                {
                    // The qualified name calls this class's own version directly, without virtual
                    // dispatch.
                    lookup.DesignObjectLookup::setActiveProject(active);
                    break;
                }
            }
        }
    }
    // A project read into a lookup without one is opened: its views show it as it was saved. Read into an open
    // project, it leaves the views as they are.
    if (!has_active_project)
        lookup.cameraManager().restoreCameras(cameras);
    if (parameters.progress.isValid())
    {
        TranslatedString message("kto_finish_read_message",
                                 "Finished reading [num_of_models] model(s) from the KALTO Project file");
        // The placeholder is replaced after translation, so translated texts must keep it
        // verbatim.
        message.replace("[num_of_models]", String().append(models.size()));
        parameters.progress.addMessage(message, 5);
    }
    parameters.progress.setProgress(1.0f);
    // Failures leave by exception, so the result is true whenever the method returns.
    return true;
}
} // namespace KALTO
