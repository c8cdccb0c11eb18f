#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/Model.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace KALTO
{
class QTModelManager;

/// The colour (255, 255, 254, alpha 0) that stands for no colour.
[[nodiscard]] inline RGBColor SceneTreeNoColour()
{
    RGBColor colour(255, 255, 254);
    colour.a = 0;
    return colour;
}

/// The Qt item model through which trees of scene objects see the scene: one column, the root list at the
/// top and each object's child models below it.
///
/// Views are answered from a cache of one ModelCache record per shown object; the scene is read (under its
/// read lock) only when the manager reports a change, and each change reaches the views as the narrowest
/// notification: row insertions for additions, dataChanged naming the changed roles for single objects, a
/// reset for deletions, new root lists and changed child lists.
///
/// Invariant: the internal id of every index handed out since the last reset is a valid position in the id
/// table, and the id at that position is the object of that row; the record at the same position is that
/// object's record while it is cached. The id table grows between resets and is emptied only inside the reset
/// of setRootModels, where no index survives.
///
/// User-interface thread only.
class QTModelManagerView : public QAbstractItemModel
{
    Q_OBJECT

  public:
    /// What a view may ask of one shown object.
    struct ModelCache
    {
        /// Position of the object's id in the id table (only for stored records).
        std::uint32_t index = 0xFFFFFFFFu;
        /// The object's child models, in row order, each as the position of its id in the id table.
        Buffer<std::uint32_t> children;
        UUID parent;
        QString name;
        String icon;
        QString tooltip;
        /// The no-colour value (255, 255, 254, 0) when the icon is not tinted.
        RGBColor color = SceneTreeNoColour();
        bool visible = true;
        /// The ancestors up to the top-level row are all visible.
        bool tree_visible = true;
        bool selected = false;
        /// The record is in the cache; a removed object's record stays behind, emptied, at its position.
        bool stored = false;
        /// Where the object was last found in its parent's child list (or the root list) and where its parent's
        /// record was; both are checked before they are used.
        mutable std::uint32_t row_hint = 0xFFFFFFFFu;
        mutable std::uint32_t parent_hint = 0xFFFFFFFFu;
    };

    QTModelManagerView(QTModelManager* manager, QObject* parent = nullptr);
    ~QTModelManagerView() override;

    [[nodiscard]] QModelIndex index(int row, int column, QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(QModelIndex const& index) const override;
    [[nodiscard]] int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(QModelIndex const& index) const override;

    // --- Roots ---------------------------------------------------------------------------------------------
    /// Rebuilds the cache and the rows from these roots (a reset); the active project is cached but no row.
    void setRootModels(Buffer<UUID> const& roots);
    [[nodiscard]] Buffer<UUID> const& rootModels() const { return m_roots; }
    /// Rebuilds the rows from the current roots (a project that is a row stays one), then the header is announced
    /// again.
    void refreshAll();
    /// Decides, for additions only, which models of unshown parents become top-level rows.
    void setIsRootFilter(std::function<bool(Model const&)> const& filter);
    [[nodiscard]] QTModelManager* manager() const { return m_manager; }

    // --- Lookups -------------------------------------------------------------------------------------------
    /// The unset id for an invalid index.
    [[nodiscard]] UUID getID(QModelIndex const& index) const;
    /// The scene's model of the row; the caller holds the scene's read lock while using it.
    [[nodiscard]] Model model(QModelIndex const& index) const;
    /// The scene's child number row of the parent's object, or root number row under an invalid parent.
    [[nodiscard]] Model model(std::uint32_t row, QModelIndex const& parent) const;
    /// The object's row; invalid when it has none (no record, or not reachable from the root list).
    [[nodiscard]] QModelIndex getIndex(UUID const& id) const;
    [[nodiscard]] QModelIndex getIndex(Model const& model) const;
    [[nodiscard]] bool hasCached(UUID const& id) const;
    /// The position of the object's id in the id table while the object has a record; npos otherwise.
    [[nodiscard]] std::uint32_t recordPosition(UUID const& id) const;
    /// The position of the row's object in the id table while the object has a record; npos otherwise.
    [[nodiscard]] std::uint32_t rowPosition(std::uint32_t row, QModelIndex const& parent) const;
    [[nodiscard]] UUID const& idAt(std::uint32_t position) const { return m_ids[position]; }
    [[nodiscard]] std::uint32_t positionCount() const { return m_ids.size(); }
    /// Counts the times the id table was started afresh: positions name other objects after each.
    [[nodiscard]] std::uint64_t positionsGeneration() const { return m_positions_generation; }
    /// Disabled when the object or one of its shown ancestors is hidden; Normal for an unknown row.
    [[nodiscard]] QIcon::Mode iconMode(QModelIndex const& index) const;
    /// A role answered from the object's record alone.
    [[nodiscard]] QVariant data(UUID const& id, int role) const;

    /// modelAdded with that one id.
    void addModel(UUID const& id);
    /// Drops the object's record and those of its subtree.
    void recursiveCacheRemove(UUID const& id);
    /// Sets the shown-ancestors flag of the object and, below visible objects, of its subtree.
    void updateModel3DVisible(UUID const& id, bool tree_visible);

  public slots:
    void modelAdded(Buffer<UUID> ids);
    void modelDeleted(Buffer<UUID> ids);
    void clearAll();
    void modelUpdatedSlot(Buffer<UUID> const& updated_ids);
    void objectSelected(Buffer<UUID> ids, bool selected);
    void projectChanged(UUID id);
    void topLevelChanged(Buffer<UUID> ids);
    /// Repaints one object's row (nothing in the application connects it).
    void modelUpdated(UUID id);

  private:
    /// setRootModels; with keep_active, the active project stays a row when it is among the roots (a rebuild of the
    /// rows shown keeps them).
    void resetRows(Buffer<UUID> const& roots, bool keep_active);
    /// The position of the object's stored record; when it has none, one is stored for the model (its id appended
    /// to the id table) with the records of its subtree that are not cached yet.
    std::uint32_t storeRecord(Model const& model, UUID const& id, UUID const& parent, bool parent_visible);
    /// Fills the record from the model; the children not cached yet get records of their own.
    void fillRecord(ModelCache& record, Model const& model, UUID const& id, UUID const& parent, bool parent_visible);
    /// Empties the object's record and takes it out of the cache (its id stays in the id table).
    void dropRecord(UUID const& id);
    [[nodiscard]] ModelCache const* record(UUID const& id) const;
    [[nodiscard]] ModelCache* record(UUID const& id);
    /// The record of the object at that position of the id table.
    [[nodiscard]] ModelCache const* recordAt(std::uint64_t position) const;
    [[nodiscard]] ModelCache const* parentRecord(ModelCache const& record) const;
    /// The record of the child at that row.
    [[nodiscard]] ModelCache const* childRecord(ModelCache const& record, std::uint32_t row) const;
    /// The ids of the record's children, in row order.
    [[nodiscard]] Buffer<UUID> childIDs(ModelCache const& record) const;
    [[nodiscard]] QModelIndex indexOf(ModelCache const& record) const;
    /// The row of a record without a cached parent in the root list; npos when it is not there.
    [[nodiscard]] std::uint32_t rootRow(ModelCache const& record) const;
    /// The object is a row: its chain of cached parents ends at an entry of the root list.
    [[nodiscard]] bool isReachable(ModelCache const& record) const;
    [[nodiscard]] bool isReachable(UUID const& id) const;
    [[nodiscard]] QVariant data(ModelCache const& record, int role) const;
    void emitHeaderChanged();
    /// Makes the id the stored project; the old one's record goes unless it is a row.
    void replaceStoredProject(UUID const& id);
    [[nodiscard]] QVariant icon(ModelCache const& record) const;

    UUID m_id;
    QTModelManager* m_manager = nullptr;
    Buffer<UUID> m_roots;
    UUID m_project;
    Buffer<UUID> m_ids;
    std::uint64_t m_positions_generation = 0;
    /// The records, one per entry of the id table and at the same position: an index's internal id names its
    /// record without a lookup. A deque, so that records stay where they are while the table grows.
    std::deque<ModelCache> m_records;
    /// The position of each stored record, by id.
    Dictionary<UUID, std::uint32_t> m_cache;
    std::function<bool(Model const&)> m_is_root_filter;

    /// The icons handed out, by name, tint and mode: a view asks for every row's icon on each paint, and
    /// the icon manager's lookup by name costs many times a cache hit. The icons themselves follow theme
    /// changes when painted.
    struct IconKey
    {
        String name;
        RGBColor color;
        QIcon::Mode mode;
        bool operator==(IconKey const& other) const
        {
            return mode == other.mode && color == other.color && name == other.name;
        }
    };
    struct IconKeyHash
    {
        std::size_t operator()(IconKey const& key) const noexcept
        {
            return static_cast<std::size_t>(key.name.hash() ^
                                            (std::uint64_t(key.color.r) << 40 | std::uint64_t(key.color.g) << 32 |
                                             std::uint64_t(key.color.b) << 24 | std::uint64_t(key.color.a) << 16 |
                                             std::uint64_t(key.mode)));
        }
    };
    mutable Dictionary<IconKey, QVariant, IconKeyHash> m_icons;
    /// The icon handed out last, its key, and whether it stood for an empty icon name.
    mutable std::optional<IconKey> m_last_icon;
    mutable QVariant m_last_icon_value;
    mutable bool m_last_icon_default = false;
    /// The icons fetched ahead since the roots were last set, and the last one (most objects of a scene share
    /// the icon and tint of the one before).
    Dictionary<IconKey, bool, IconKeyHash> m_icons_fetched;
    String m_last_fetched_icon;
    RGBColor m_last_fetched_color;
    bool m_has_last_fetched = false;
};
} // namespace KALTO
