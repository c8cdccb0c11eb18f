#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <QObject>
#include <memory>
#include <mutex>

namespace KALTO
{
class QTModelManager;

/// The user's model library: a folder in which every object saved for reuse (a model, layer, material or
/// geometry) is one project file named "<library id>.kto", holding one scene "Library" with a copy of the
/// object, the description "kind|name|category|search terms" and the object's icon.
///
/// A full rescan (updateFromArchive()) reads only the descriptions into the maps; loadObject reads an
/// object into the manager's own registry, apart from the open project, and hands it out again later
/// without re-reading. The manager never creates the library folder: a missing folder is an empty library.
///
/// Invariants: every id with a name also has a kind, a category and search terms; ids may repeat (an object
/// added twice is listed twice until the next rescan). The kind map only grows, so getTypes() keeps the
/// kinds of removed objects.
///
/// Thread safety: one mutex guards the id list and the four maps; getters return copies, so the
/// user-interface thread may read while a worker rescans or the icon callback of a capture re-reads a
/// file. Signals are emitted with that mutex released, from the thread that made the change.
class LibraryManager : public QObject
{
    Q_OBJECT

  public:
    /// Stores both; reads nothing until updateFromArchive().
    LibraryManager(QTModelManager* manager, File const& folder);
    /// An icon capture answered later does nothing; waits for one whose answer is running.
    ~LibraryManager() override;
    LibraryManager(LibraryManager const&) = delete;
    LibraryManager& operator=(LibraryManager const&) = delete;

    // --- Access ---------------------------------------------------------------------------------------
    [[nodiscard]] QTModelManager* manager() const { return m_manager; }
    [[nodiscard]] File const& folder() const { return m_folder; }
    /// The library ids in the order the scan met them.
    [[nodiscard]] Buffer<UUID> getIDs() const;
    /// Whether the object's description was read.
    [[nodiscard]] bool hasID(UUID const& id) const;
    /// These throw std::out_of_range for an id without description; test hasID first.
    [[nodiscard]] TranslatedString getName(UUID const& id) const;
    [[nodiscard]] String getType(UUID const& id) const;
    [[nodiscard]] TranslatedString getSearchTerms(UUID const& id) const;
    /// The object file's path text, from which its icon is read.
    [[nodiscard]] String getIcon(UUID const& id) const;
    /// Every entry of the folder (object files or not); 0 without folder.
    [[nodiscard]] unsigned int modelCount() const;
    /// The kinds, sorted, each once.
    [[nodiscard]] Buffer<String> getTypes() const;
    /// The categories, sorted, each once.
    [[nodiscard]] Buffer<TranslatedString> getCategories() const;
    [[nodiscard]] Buffer<UUID> getIDsByCategory(TranslatedString const& category) const;

    // --- Reading ----------------------------------------------------------------------------------------
    /// Rescans the folder. Files whose description cannot be read are listed without entries.
    void updateFromArchive();
    /// The library object as a model of the manager's own registry, with property 36 its library id,
    /// centred when asked and on its category layer; the invalid Model when the file is missing, damaged or
    /// holds no such object. Throws nothing for a bad file.
    Model loadObject(UUID const& id, bool center);
    /// Puts the model on a new layer named after its category (nothing without a category).
    void addLayer(Model& model);
    /// Moves the model so that it stands on z = 0 with its footprint centred on the origin.
    void centerModel(Model& model);

    // --- Changing the library ---------------------------------------------------------------------------
    /// Adds or replaces the library object made from the open project's object. With a renderer that can
    /// capture, the icon is rendered first and the file written when it arrives (a failure then goes to the
    /// project's log); otherwise the file is written now and a failed write throws. The unset library id
    /// means the object's own id.
    void addToLibrary(UUID const& object_id, UUID library_id = UUID());
    /// Deletes the object file, forgets the object and deletes a model of that id from the open project.
    void removeFromLibrary(UUID const& id);
    /// The same; with delete_from_project false the open project's model of that id stays.
    void removeFromLibrary(UUID const& id, bool delete_from_project);
    void removeFromLibrary(Buffer<UUID> const& ids);
    /// Re-reads, tidies and re-adds an object so that its file and icon are renewed.
    void recomputeObject(UUID id);
    void recomputeObjects(Buffer<UUID> const& ids);
    void recomputeAll();

    // --- Archives and images ----------------------------------------------------------------------------
    /// Packs every entry of the folder into a template archive.
    void saveToArchiveFile(File file);
    /// Packs the object files of the ids that exist, in the order given.
    void saveToArchiveFile(Buffer<UUID> const& ids, File file);
    /// Unpacks an archive into the folder (same names are replaced), then rescans.
    void pullFromArchiveFile(File file);
    void saveAllImagesToFolder(File folder);
    /// Writes "<name>.png" per named object into the folder (made when missing); every name becomes one
    /// file name inside the folder.
    void saveImagesToFolder(Buffer<UUID> const& ids, File folder);

  signals:
    void modelAdded(UUID id);
    void modelRemoved(UUID id);

  protected:
    void updateFromArchive(File const& file);
    void updateFromArchive(UUID const& id);
    /// Writes the object file; true when the format registry reports success.
    bool writeToLibrary(UUID const& object_id, UUID library_id);

  private:
    struct CaptureToken;

    /// The path of the object file of the id.
    [[nodiscard]] File objectFile(UUID const& id) const;
    /// The folder's entries; empty without folder.
    [[nodiscard]] Buffer<File> folderEntries() const;
    /// Writes the file and re-reads it; throws when the write failed.
    void writeAndAnnounce(UUID const& object_id, UUID const& library_id);

    DesignObjectLookup lookup;
    Buffer<UUID> ids;
    Dictionary<UUID, TranslatedString> names;
    Dictionary<UUID, String> types;
    Dictionary<UUID, TranslatedString> categories;
    Dictionary<UUID, TranslatedString> search_terms;
    QTModelManager* m_manager;
    File m_folder;

    mutable std::mutex m_mutex;
    std::shared_ptr<CaptureToken> m_token;
};
} // namespace KALTO
