/*
 * Keeps an in-memory index of descriptions in step with a folder of saved design objects. A scan
 * turns folder entries into ids and readable descriptions into map entries, while loadObject reads
 * a whole object on demand into the private registry, then centres and layers it. Saving runs from
 * addToLibrary, if possible through an icon capture, to writeAndAnnounce, which writes the file,
 * re-reads its description and then emits modelAdded. m_mutex guards the index, the registry and
 * the project bring their own read and write locks, and the capture token's mutex guards the
 * manager's lifetime. m_mutex is not recursive: code holding it must not call a method that takes
 * it.
 */
#include "KALTO/Library/LibraryManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOArchiveManager.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Properties/DesignProperty.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace KALTO
{
/// Shared between the manager and its pending icon captures: a capture answered after the manager was
/// destroyed finds no manager and does nothing.
struct LibraryManager::CaptureToken
{
    // Held for the whole of a capture answer and by the destructor while it clears the pointer, so
    // an answer sees either a complete manager or null.
    std::mutex mutex;
    LibraryManager* manager = nullptr;
};

namespace
{
String UUIDText(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    return text;
}

String PropertyText(DesignObject const& object, DesignProperty property)
{
    return object.getProperty<String>(property);
}

/// The name as one file name: no separators, control bytes or leading dots, at most 200 bytes (cut on a
/// character boundary); the fallback when nothing is left.
String FileNameComponent(String const& name, String const& fallback)
{
    std::string text;
    for (char const* c = name.c_str(); *c != 0; ++c)
    {
        // Plain char may be signed: without the cast the bytes of a multi-byte character could be
        // negative, compare below 0x20 and be replaced. With it "a/b" becomes "a_b" and accented
        // letters pass unchanged.
        unsigned char const byte = static_cast<unsigned char>(*c);
        text += (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') ? '_' : *c;
    }
    // Leading dots go after the replacement, so "../a" first becomes ".._a" and then "_a". A name
    // of dots alone finds no other character, is erased whole and ends as the fallback.
    std::size_t const first = text.find_first_not_of('.');
    text.erase(0, first == std::string::npos ? text.size() : first);
    if (text.size() > 200)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut in front of one would
        // split it. If a two-byte character fills bytes 199 and 200, text[200] is such a byte, the
        // cut moves back to 199 and the character is dropped whole.
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text.empty() ? fallback : String(text.c_str());
}

template <class T> Buffer<T> SortedUnique(Buffer<T> values)
{
    // std::unique drops only neighbouring duplicates, hence the sort first. For b, a, b the sorted
    // values are a, b, b, unique moves the end to 2 and setSize cuts off the leftover third
    // element.
    std::sort(values.begin(), values.end());
    auto const end = std::unique(values.begin(), values.end());
    values.setSize(static_cast<std::uint32_t>(end - values.begin()));
    return values;
}
} // namespace

LibraryManager::LibraryManager(QTModelManager* manager, File const& folder)
    : m_manager(manager), m_folder(folder), m_token(std::make_shared<CaptureToken>())
{
    for (auto* map : {&names, &categories, &search_terms})
        map->max_load_factor(0.5f);
    types.max_load_factor(0.5f);
    // No lock is needed yet: the token is shared with others only once addToLibrary requests a
    // capture.
    m_token->manager = this;
}

LibraryManager::~LibraryManager()
{
    // Waits for a capture answer that is running right now.
    std::lock_guard<std::mutex> const lock(m_token->mutex);
    // This runs in the destructor's body, before the members are destroyed, so an answer that
    // already holds the token's mutex can still use them. A later answer finds null and returns.
    m_token->manager = nullptr;
}

// --- Access ------------------------------------------------------------------------------------------

Buffer<UUID> LibraryManager::getIDs() const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    // The returned copy is built before the guard is destroyed, so it is complete even if another
    // thread rescans right afterwards.
    return ids;
}

bool LibraryManager::hasID(UUID const& id) const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    // The names decide, not the id list: a file with an unreadable description is in ids but has
    // no name, and the getters that use at() would throw for it.
    return names.find(id) != names.end();
}

TranslatedString LibraryManager::getName(UUID const& id) const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    return names.at(id);
}

String LibraryManager::getType(UUID const& id) const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    return types.at(id);
}

TranslatedString LibraryManager::getSearchTerms(UUID const& id) const
{
    std::lock_guard<std::mutex> const lock(m_mutex);
    return search_terms.at(id);
}

String LibraryManager::getIcon(UUID const& id) const
{
    return objectFile(id).getPath();
}

unsigned int LibraryManager::modelCount() const
{
    return folderEntries().size();
}

Buffer<String> LibraryManager::getTypes() const
{
    Buffer<String> values;
    {
        // The lock covers only the collecting. Sorting works on the local copy, so other threads
        // are not held up by it.
        std::lock_guard<std::mutex> const lock(m_mutex);
        for (auto const& entry : types)
            values.add(entry.second);
    }
    return SortedUnique(std::move(values));
}

Buffer<TranslatedString> LibraryManager::getCategories() const
{
    Buffer<TranslatedString> values;
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        for (auto const& entry : categories)
            values.add(entry.second);
    }
    return SortedUnique(std::move(values));
}

Buffer<UUID> LibraryManager::getIDsByCategory(TranslatedString const& category) const
{
    Buffer<UUID> result;
    std::lock_guard<std::mutex> const lock(m_mutex);
    // Searches the map rather than the id list, so an id that is listed twice still appears once
    // here. The result does not follow the scan order of getIDs().
    for (auto const& entry : categories)
        if (entry.second == category)
            result.add(entry.first);
    return result;
}

File LibraryManager::objectFile(UUID const& id) const
{
    File file(m_folder);
    file.appendPath(UUIDText(id) + ".kto");
    return file;
}

Buffer<File> LibraryManager::folderEntries() const
{
    if (!m_folder.exists())
        return {};
    return m_folder.getChildren();
}

// --- Reading -----------------------------------------------------------------------------------------

void LibraryManager::updateFromArchive()
{
    {
        // The lock ends before the loop because the overload for one file takes m_mutex itself,
        // and holding it here would block the thread on itself. A getter called during a rescan
        // can therefore see a partly filled index.
        std::lock_guard<std::mutex> const lock(m_mutex);
        names.clear();
        categories.clear();
        search_terms.clear();
        ids.clear();
    }
    for (File const& file : folderEntries())
        updateFromArchive(file);
}

void LibraryManager::updateFromArchive(File const& file)
{
    UUID id;
    // The file name is tried as an id first. A .kto file whose name gives none gets an id computed
    // from its path text, which loadObject computes again to find the file, so both places must
    // use the same path form. Other entries are skipped.
    StringStream<UUID>::fromString(file.getPath(File::NAME), id);
    String const path = file.getPath();
    if (id == UUID() && path.endsWith(".kto", true))
        id = UUID::CreateUUID(path.c_str());
    if (id == UUID())
        return;
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        // Listed before the description is read, so a file that fails below still shows up in
        // getIDs() while hasID() is false for it.
        ids.add(id);
    }
    try
    {
        // The file is read before m_mutex is taken, so slow disk access does not hold up the
        // getters. Unless the text splits into exactly the four parts that writeToLibrary joins,
        // the maps stay as they are.
        StringBuffer const parts = KTOFactory::DefaultFactory().getData(file).splitString('|', true);
        if (parts.size() != 4)
            return;
        // All four entries are set under one lock, so no reader meets an id that has a name but
        // still lacks its category or search terms.
        std::lock_guard<std::mutex> const lock(m_mutex);
        types[id] = parts[0];
        names[id] = TranslatedString(parts[1]);
        categories[id] = TranslatedString(parts[2]);
        search_terms[id] = TranslatedString(parts[3]);
    }
    catch (Exception const&)
    {
        // A damaged file, or one of a newer program: listed without a description.
    }
}

void LibraryManager::updateFromArchive(UUID const& id)
{
    updateFromArchive(objectFile(id));
}

Model LibraryManager::loadObject(UUID const& id, bool center)
{
    Model model = lookup.model(id);
    if (!model.isValid())
    {
        File file = objectFile(id);
        if (!file.exists())
        {
            // No file is named after this id, so it may be one that the scan derived from a path.
            // The same derivation is repeated for every entry until one matches.
            for (File const& entry : folderEntries())
            {
                if (UUID::CreateUUID(entry.getPath().c_str()) == id)
                {
                    file = entry;
                    break;
                }
            }
        }
        FactoryParameters request(file, KTOFactory::KTOFormat(), "default");
        ModelFactory& factory = ModelFactory::DefaultFactory();
        try
        {
            request.options = factory.defaultReadOptions(request);
            request.options.use_cameras = false;
            request.lookup = &lookup;
            if (!factory.readFile(request))
                return Model();
        }
        catch (Exception const&)
        {
            // A missing, damaged or too new file: the caller gets the invalid model.
            return Model();
        }
        // A successful read only proves that the file was readable. The object must also have been
        // registered under the requested id, otherwise the caller gets the invalid model.
        model = lookup.model(id);
        if (!model.isValid())
            return Model();
    }
    // From here on an object found in the registry and one just read are treated alike: both get
    // the library id, the centring if asked for, and the category layer.
    model.setProperty(DesignProperty::LIBRARY_ID, id);
    if (center)
        centerModel(model);
    addLayer(model);
    return model;
}

void LibraryManager::addLayer(Model& model)
{
    // The category is copied out and m_mutex released before the registry's write lock is taken,
    // so this method never holds both locks at once.
    TranslatedString category;
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        auto const found = categories.find(model.uuid());
        if (found == categories.end())
            return;
        category = found->second;
    }
    WLock const lock = lookup.writeLock();
    // Layers are created on a scene, so the walk goes up to the topmost parent. A model without a
    // parent is its own starting point and end.
    Model scene = model;
    while (scene.getParent().isValid())
        scene = scene.getParent();
    Model const layer = scene.createSceneLayer(category);
    layer.setProperty(DesignProperty::NAME, category.translation());
    model.setLayer(layer);
    model.updateModifiedTime(Time::SystemTime());
}

void LibraryManager::centerModel(Model& model)
{
    WLock const lock = lookup.writeLock();
    (void)model.centerAlignModel();
    // Read after centerAlignModel(), because the translation computed below is put on top of the
    // transform as it stands now.
    Matrix<double, 4, 4> const transform = model.getTransform();
    Bounds<3, double> const bounds = model.getBounds();
    // Without geometry there is nothing to stand on the ground.
    if (!bounds.isValid())
        return;
    // Starting at plus and minus infinity lets the first corner set both limits without a special
    // case.
    Vector<3, double> low = Vector<3, double>::Filled(std::numeric_limits<double>::infinity());
    Vector<3, double> high = -low;
    // Each bit of the counter picks minimum or maximum for one axis: corner 5, binary 101, takes
    // the maximum of x and z and the minimum of y. All eight are needed because after a rotation
    // any corner can be the outermost.
    for (unsigned corner = 0; corner < 8; ++corner)
    {
        Vertex<3, double> point;
        for (unsigned axis = 0; axis < 3; ++axis)
            point[axis] = (corner >> axis) & 1u ? bounds.maximum()[axis] : bounds.minimum()[axis];
        Vertex<3, double> const moved = transform * point;
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], moved[axis]);
            high[axis] = std::max(high[axis], moved[axis]);
        }
    }
    // The centre of the bottom face: the object ends up standing on z = 0.
    Vector<3, double> const base((low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0, low[2]);
    // The translation stands on the left, so it acts after the existing transform, in the space
    // where the corners were measured. If they span x -1 to 3, y 0 to 4 and z 5 to 7, base is (1,
    // 2, 5) and the result spans x -2 to 2, y -2 to 2 and z 0 to 2.
    model.updateTransform(Matrix<double, 4, 4>::Translation(-base) * transform, nullptr);
}

// --- Changing the library ----------------------------------------------------------------------------

void LibraryManager::addToLibrary(UUID const& object_id, UUID library_id)
{
    if (library_id == UUID())
        library_id = object_id;
    GraphicsManagerBase* graphics = m_manager != nullptr ? m_manager->graphicsManager() : nullptr;
    // Without a capture everything happens in this call, so a write failure reaches the caller as
    // an exception and the object keeps the icon it has.
    if (graphics == nullptr || !graphics->canCapture())
    {
        writeAndAnnounce(object_id, library_id);
        return;
    }
    DynamicPointer<CaptureInfo> capture(new CaptureInfo());
    capture->size = Vector<2, std::uint32_t>(512u, 512u);
    capture->referenceSize = 512.0;
    capture->orientation = Vector<3, double>(0.0, 0.0, 0.0);
    capture->snapLocation = SnapLocation(23);
    capture->object = object_id;
    capture->background = 0xFFFFFFu;
    capture->orthographic = false;
    capture->autoCrop = false;
    capture->id = object_id;
    // The callback captures the shared token instead of this. The token, and with it the mutex,
    // stays alive as long as the callback does, even when the manager is already gone.
    std::shared_ptr<CaptureToken> const token = m_token;
    capture->callback = [token, object_id, library_id](QImage const& image)
    {
        // Stays locked to the end of the callback, including the modelAdded signal. A slot that
        // runs directly on this thread must not destroy the manager, since the destructor takes
        // the same mutex.
        std::lock_guard<std::mutex> const lock(token->mutex);
        LibraryManager* self = token->manager;
        if (self == nullptr)
            return;
        QByteArray encoded;
        {
            // The inner scope ends the buffer device before encoded is read below.
            QBuffer device(&encoded);
            device.open(QIODevice::WriteOnly);
            image.save(&device, "PNG");
        }
        Buffer<std::uint8_t> bytes;
        // std::copy writes into existing elements, so the buffer gets its full size first.
        bytes.extend(static_cast<std::uint32_t>(encoded.size()));
        std::copy(encoded.constBegin(), encoded.constEnd(), reinterpret_cast<char*>(bytes.data()));
        // A fresh name for each capture keeps the new image apart from the icon the object had
        // before.
        String const name = UUIDText(UUID::CreateUUID()) + ".png";
        ImageFactory::DefaultFactory().addImageCompressed(name, bytes, true);
        QTModelManager* project = self->m_manager;
        {
            // Covers only the property change and is released before writeToLibrary takes the
            // project's read lock. The icon has to be set by then, because writeToLibrary takes
            // the icon name from the copied object. An object deleted since the request is left
            // alone.
            WLock const write = project->writeLock();
            DesignObject const object = project->object(object_id);
            if (object.isValid())
            {
                object.setProperty(DesignProperty::ICON, name);
                object.updateDesignModifiedTime(Time::SystemTime());
            }
        }
        try
        {
            self->writeAndAnnounce(object_id, library_id);
        }
        catch (Exception const& error)
        {
            // Nobody waits for this thread: the failure goes to the project's log.
            project->logManager()->defaultLog()->addMessage(error.message(), 50);
        }
    };
    graphics->requestCapture(capture);
}

void LibraryManager::writeAndAnnounce(UUID const& object_id, UUID const& library_id)
{
    if (!writeToLibrary(object_id, library_id))
        throw Exception(
            _t("Library Error"),
            _t("The library file [file] could not be written").replace("[file]", objectFile(library_id).getPath()));
    // The order matters: the index is renewed from the finished file first, so a slot of
    // modelAdded already finds the new name and category.
    updateFromArchive(library_id);
    emit modelAdded(library_id);
}

bool LibraryManager::writeToLibrary(UUID const& object_id, UUID library_id)
{
    if (library_id == UUID())
        library_id = object_id;
    FactoryParameters request(objectFile(library_id), KTOFactory::KTOFormat(), "default");
    request.options = KTOFactory::DefaultFactory().defaultWriteOptions(request);
    request.options.use_cameras = false;

    // Optional because there may be no project to lock. It lives until the function returns, so
    // the project cannot change while the object is copied and the file written, and being
    // declared before the temporary registry it is released after that is gone.
    std::optional<RLock> read;
    if (m_manager != nullptr)
        read.emplace(m_manager->readLock());
    // The copy lives in a registry of its own, so nothing is added to the open project. The
    // request keeps a pointer to it, so it must outlive writeFile().
    DesignObjectLookup temporary;
    Scene scene(_t("Library"));
    String kind;
    DesignObject described;
    if (m_manager != nullptr)
    {
        // The id is tried as a model, a layer, a material and a geometry in turn, and the first
        // hit decides the kind. A model is copied into the scene itself, the other kinds become a
        // part of an otherwise new scene.
        if (Model const source = m_manager->model(object_id); source.isValid())
        {
            scene.copyFrom(source, true, true, true);
            kind = "Model";
            described = scene;
            for (unsigned primitive : {1u, 0u, 2u})
            {
                Material const material = source.getRootMaterial(PrimitiveProperty(primitive));
                if (material.isValid())
                    scene.setMaterial(PrimitiveProperty(primitive), material);
            }
            if (source.hasLayer())
            {
                // The project's layer belongs to another scene, so the copy gets a layer of its
                // own with the same name, filled from the original.
                Model const original = source.getLayer();
                Model const layer =
                    scene.createSceneLayer(TranslatedString(original.getProperty<String>(DesignProperty::NAME)));
                layer.copyFrom(original, false, false, true);
                scene.setLayer(layer);
            }
        }
        else if (Model const layer_source = m_manager->layer(object_id); layer_source.isValid())
        {
            Model const layer = scene.createSceneLayer(TranslatedString());
            layer.copyFrom(layer_source, true, true, true);
            kind = "Layer";
            described = layer;
        }
        else if (Material const material_source = m_manager->material(object_id); material_source.isValid())
        {
            Material const material = scene.createChildMaterial(false);
            material.copyFrom(material_source);
            material.setProperty(DesignProperty::ID, object_id);
            kind = "Material";
            described = material;
        }
        else if (Geometry const geometry_source = m_manager->geometry(object_id); geometry_source.isValid())
        {
            Geometry const geometry = scene.createChildGeometry();
            geometry.copyFrom(geometry_source, true);
            geometry.setProperty(DesignProperty::ID, object_id);
            kind = "Geometry";
            described = geometry;
        }
    }
    if (described.isValid())
    {
        // Joined in the order in which updateFromArchive splits it again. A chair might give
        // "Model|Chair|Furniture|seat", from which the scan takes type, name, category and search
        // terms. Changing order or separator here means changing it there too.
        request.options.name = kind + "|" + PropertyText(described, DesignProperty::NAME) + "|" +
                               PropertyText(described, DesignProperty::CATEGORY) + "|" +
                               PropertyText(described, DesignProperty::SEARCH_TERMS);
        request.options.icon = PropertyText(described, DesignProperty::ICON);
    }
    // The scene, not the part copied into it, carries the library id. It is set before the scene
    // is registered, request.ids names the same id, and loadObject looks the object up by it after
    // reading.
    scene.setProperty(DesignProperty::ID, library_id);
    temporary.addScene(scene, false);
    request.lookup = &temporary;
    request.ids = {library_id};
    return ModelFactory::DefaultFactory().writeFile(request);
}

void LibraryManager::removeFromLibrary(UUID const& id)
{
    removeFromLibrary(id, true);
}

void LibraryManager::removeFromLibrary(UUID const& id, bool delete_from_project)
{
    try
    {
        objectFile(id).deleteFile();
    }
    catch (Exception const&)
    {
        // The entries go regardless; the next rescan lists a file that stayed.
    }
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        names.erase(id);
        // The counter runs one ahead of the index because an unsigned value cannot drop below
        // zero. With three ids it takes 3, 2, 1 and reads elements 2, 1, 0; an empty list skips
        // the loop.
        for (std::uint32_t i = ids.size(); i > 0; --i)
        {
            if (ids[i - 1] == id)
            {
                ids.removeAt(i - 1);
                break;
            }
        }
        categories.erase(id);
        search_terms.erase(id);
    }
    // Done after m_mutex is released, so deleting in the project cannot block on the index.
    if (delete_from_project && m_manager != nullptr && m_manager->hasModelID(id, false))
        m_manager->deleteObject(id);
    // Comes last, so a slot that asks hasID() already gets false.
    emit modelRemoved(id);
}

void LibraryManager::removeFromLibrary(Buffer<UUID> const& list)
{
    for (UUID const& id : list)
        removeFromLibrary(id);
}

void LibraryManager::recomputeObject(UUID id)
{
    // Only an object whose file is named after its id passes. One that is listed under an id
    // derived from its path is left as it is.
    if (!objectFile(id).exists() || m_manager == nullptr)
        return;
    WLock const lock = m_manager->writeLock();
    Model const model = loadObject(id, true);
    if (!model.isValid())
        return;
    for (Material const& material : model.getMaterialDescendents(false))
    {
        material.cleanupMaterial();
        String const name = material.getProperty<String>(DesignProperty::NAME);
        if (name.isEmpty())
            continue;
        // The name is formatted on a copy and stored only when it differs, so materials already in
        // title form are not touched.
        String title = name;
        title.formatAsTitleString();
        if (title != name)
            material.setProperty(DesignProperty::NAME, title);
    }
    // The model must be in the project before addToLibrary, because writeToLibrary looks up its
    // source there. Passing id as the library id makes the new file replace the old one.
    m_manager->addModel(model);
    addToLibrary(model.uuid(), id);
}

void LibraryManager::recomputeObjects(Buffer<UUID> const& list)
{
    for (UUID const& id : list)
        recomputeObject(id);
}

void LibraryManager::recomputeAll()
{
    // Iterates over the copy that getIDs() returns: saving an object adds to the id list again,
    // which would disturb a loop over the list itself.
    for (UUID const& id : getIDs())
        recomputeObject(id);
}

// --- Archives and images -----------------------------------------------------------------------------

void LibraryManager::saveToArchiveFile(File file)
{
    KTOArchiveManager::AddFilesToArchive(folderEntries(), file, CompressionMode::BEST_COMPRESSION);
}

void LibraryManager::saveToArchiveFile(Buffer<UUID> const& list, File file)
{
    Buffer<File> files;
    for (UUID const& id : list)
    {
        File const object = objectFile(id);
        if (object.exists())
            files.add(object);
    }
    KTOArchiveManager::AddFilesToArchive(files, file, CompressionMode::BEST_COMPRESSION);
}

void LibraryManager::pullFromArchiveFile(File file)
{
    (void)KTOArchiveManager::PullFilesFromArchive(m_folder, file);
    // A rescan emits no signal, so a view that listens to modelAdded does not learn of the
    // unpacked objects this way.
    updateFromArchive();
}

void LibraryManager::saveAllImagesToFolder(File folder)
{
    saveImagesToFolder(getIDs(), folder);
}

void LibraryManager::saveImagesToFolder(Buffer<UUID> const& list, File folder)
{
    // Brought to a form that ends in a separator, because it is compared as text with each
    // target's parent directory below.
    String base = folder.getPath();
    if (!base.endsWith(File::PathSepS))
        base.append(File::PathSepS);
    folder = File(base);
    if (!folder.exists())
        folder.create(false);
    ImageFactory& images = ImageFactory::DefaultFactory();
    for (UUID const& id : list)
    {
        TranslatedString name;
        {
            // Held only to copy the name, not while the icon is read and written. Ids without a
            // description are skipped.
            std::lock_guard<std::mutex> const lock(m_mutex);
            auto const found = names.find(id);
            if (found == names.end())
                continue;
            name = found->second;
        }
        // Names come from files others may have sent: each stays one file name inside the folder.
        File target(base);
        target.appendPath(FileNameComponent(name.translation(), UUIDText(id)) + ".png");
        // The exception ends the whole export; pictures written for earlier ids stay in the
        // folder.
        if (target.getParentDirectory().getPath() != base)
            throw Exception(_t("Library Error"),
                            _t("[file] lies outside the target folder").replace("[file]", target.getPath()));
        String const icon = KTOFactory::ReadIcon(objectFile(id), images);
        // An object saved without an icon has no picture to write.
        if (icon.isEmpty())
            continue;
        images.writeToFile(icon, target);
    }
}
} // namespace KALTO
