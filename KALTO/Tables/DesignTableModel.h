#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Base/Units/UnitCategory.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/ModelTableColumnSpec.h"

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QRect>
#include <cstdint>
#include <functional>

namespace KALTO
{
class QTModelManager;
class QTResourceListener;

/// The Qt item model behind every table of design objects: one row per object (by id), one column per
/// ModelTableColumnSpec. Cells are answered by looking the row up in the model manager's registry and asking
/// the column, each under the registry's read lock (writes under its write lock).
///
/// The rows follow the scene through the model manager's added, updated and deleted signals; rows are never
/// inserted by the table's own edits. Columns whose parameter shows in the coordinate, angle or orientation
/// unit refresh when that unit changes.
///
/// Invariants: every row signal names rows that exist when it is emitted; after a deletion tick no row holds
/// an object the registry no longer allows; the pressed flags hold at most one byte per row (columns from 8
/// on have no flag). User-interface thread only.
class DesignTableModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    /// Role of a button cell's pressed state.
    static constexpr int PressedRole = Qt::UserRole + 1;

    explicit DesignTableModel(QObject* parent = nullptr);
    ~DesignTableModel() override;

    virtual void objectAdded(Buffer<UUID> const& ids);
    virtual void objectDeleted(Buffer<UUID> const& ids);
    virtual void modelUpdated(Buffer<UUID> const& ids);

    // --- Qt model ------------------------------------------------------------------------------------
    [[nodiscard]] int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(QModelIndex const& index) const override;

    // --- Set-up --------------------------------------------------------------------------------------
    void setup();
    /// Moves the scene connections to the manager; the rows stay.
    void setModelManager(QTModelManager* manager);
    [[nodiscard]] QTModelManager* modelManager() const { return m_manager; }
    /// Replaces the rows (not filtered) with a model reset; the pressed states are forgotten.
    void setList(Buffer<UUID> const& ids);
    void setAddedFilter(std::function<bool(Model const&)> const& filter);
    [[nodiscard]] bool isObjectAllowed(UUID const& id) const;
    [[nodiscard]] bool isObjectAllowed(Model const& model) const;
    [[nodiscard]] bool canAddObject(Model const& model) const;

    // --- Columns (each returns the new column's index) -----------------------------------------------
    unsigned addColumn(DesignProperty property, bool editable);
    unsigned addColumn(DesignParameter const& parameter, bool editable);
    unsigned addParentPathColumn(TranslatedString const& title);
    unsigned addParentDataColumn(DesignParameter const& parameter, bool editable, TranslatedString const& title);
    unsigned addGrandparentNameColumn(TranslatedString const& title);
    unsigned addMaterialDataColumn(TranslatedString const& title);
    unsigned addColumn(TranslatedString const& text, String const& icon, std::function<void(UUID)> const& callback);
    unsigned addColumn(ModelTableColumnSpec const& spec);
    /// The column's definition; a default one past the last column.
    [[nodiscard]] ModelTableColumnSpec const& getColumnSpec(unsigned column) const;

    // --- Editing -------------------------------------------------------------------------------------
    [[nodiscard]] bool isEditable() const { return m_editable; }
    void setIsEditable(bool editable);
    void setColumnEditable(unsigned column, bool editable);

    // --- Lookups (the unset id and empty objects for indexes outside the rows) -----------------------
    [[nodiscard]] UUID getUUID(QModelIndex const& index) const;
    [[nodiscard]] UUID getUUID(QModelIndex const& parent, int row) const;
    [[nodiscard]] Model getModel(QModelIndex const& index) const;
    [[nodiscard]] DesignObject getObject(QModelIndex const& index) const;
    [[nodiscard]] DesignObject getObject(QModelIndex const& parent, int row) const;
    [[nodiscard]] DynamicPointer<QTDesignObject> getDesignObject(QModelIndex const& index) const;
    [[nodiscard]] DynamicPointer<QTDesignObject> getDesignObject(QModelIndex const& parent, int row) const;
    [[nodiscard]] bool isMaterialIndex(QModelIndex const& index) const;
    [[nodiscard]] bool isSpecialCallbackIndex(QModelIndex const& index) const;
    [[nodiscard]] QVariant userData(QModelIndex const& index, int role) const;

    /// A pressed cell: selects the row in the scene (editable column), shows the target's properties at the
    /// rectangle (parameter column) or calls the button's callback.
    void onSelected(QModelIndex const& index, QRect const& rect);
    /// Tells views that every cell and header may have changed.
    void refreshAll();

  public slots:
    void objectAddedSlot(Buffer<UUID> ids) { objectAdded(ids); }
    void objectDeletedSlot(Buffer<UUID> ids) { objectDeleted(ids); }
    void modelUpdatedSlot(Buffer<UUID> ids) { modelUpdated(ids); }

  protected:
    void updateColumn(unsigned column);

  private:
    /// The first row of the id; -1 when it is not listed.
    [[nodiscard]] int rowOf(UUID const& id) const;
    /// Appends a built column as addColumn does.
    unsigned appendColumn(ModelTableColumnSpec spec);
    /// Refreshes the parameter columns shown in the category's current unit.
    void refreshUnitColumns(UnitCategory category);

    QTModelManager* m_manager = nullptr;
    Buffer<UUID> m_rows;
    std::function<bool(Model const&)> m_added_filter;
    Buffer<ModelTableColumnSpec> m_columns;
    Buffer<std::uint8_t> m_pressed;
    QTResourceListener* m_coordinate_listener = nullptr;
    QTResourceListener* m_angle_listener = nullptr;
    QTResourceListener* m_orientation_listener = nullptr;
    QMetaObject::Connection m_connections[5];
    bool m_editable = false;
};
} // namespace KALTO
