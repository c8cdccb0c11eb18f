#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/GeometryType.h"

#include <QIcon>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace KALTO
{
class QTModelManager;
class QTModelManagerView;

/// The sorting, filtering, check-box proxy through which the project tree, the choosers and the import and
/// export dialogs show the scene item model.
///
/// Rows are objects that are listed in trees (and pass the visible filter when one is set), in natural name
/// order unless a registered sorter decides a pair. With selections allowed every row has a check box;
/// checking an object checks its whole subtree and its ancestors follow their children. Check states live
/// here only. User-interface thread only; scene reads take the scene's read lock.
class ProxyModelViewFilter : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    /// Over the manager's shared scene item model.
    ProxyModelViewFilter(QTModelManager* manager, QObject* parent = nullptr);
    ProxyModelViewFilter(QTModelManagerView* view, QObject* parent = nullptr);
    ~ProxyModelViewFilter() override;

    // --- Switches ------------------------------------------------------------------------------------------
    void setAllowSelections(bool allow);
    void setAllowEdits(bool allow);
    void setGreyHidden(bool grey);
    void setShowSelected(bool show);
    [[nodiscard]] bool allowSelections() const { return m_allow_selections; }
    [[nodiscard]] bool allowEdits() const { return m_allow_edits; }
    [[nodiscard]] bool greyHidden() const { return m_grey_hidden; }
    [[nodiscard]] bool showSelected() const { return m_show_selected; }

    /// A title and icon shown instead of the project's name.
    void setCustomHeader(TranslatedString const& title, String const& icon);

    // --- Filters and roots ---------------------------------------------------------------------------------
    void setVisibleFilter(std::function<bool(Model const&)> const& filter);
    void setIsRootFilter(std::function<bool(Model const&)> const& filter);
    void setRootModels(Buffer<UUID> const& roots);
    void invalidate();
    void refreshAll();

    // --- Objects and indexes (proxy indexes) ---------------------------------------------------------------
    [[nodiscard]] QTModelManager* manager() const;
    [[nodiscard]] QTModelManagerView* view() const { return m_view; }
    [[nodiscard]] UUID getID(QModelIndex const& index) const;
    [[nodiscard]] Model model(QModelIndex const& index) const;
    [[nodiscard]] QModelIndex getIndex(Model const& model) const;
    [[nodiscard]] QModelIndex getIndex(UUID const& id) const;
    [[nodiscard]] bool hasIndex(UUID const& id) const;
    [[nodiscard]] QIcon::Mode iconMode(QModelIndex const& index) const;

    // --- Check states --------------------------------------------------------------------------------------
    [[nodiscard]] Qt::CheckState checkState(Model const& model) const;
    /// Stores the state of that object alone, without a signal.
    void setCheckState(Model const& model, Qt::CheckState state);
    void clearCheckStates();
    /// Sets the state on the object's shown subtree; the ancestors follow their children.
    void setCheckStateRecursive(Model const& model, Qt::CheckState state);
    void setCheckStateAll(Qt::CheckState state);
    void setCheckStateAll(GeometryType type, Qt::CheckState state);
    void setCheckStateAll(String const& type, GeometryType geometry_type, Qt::CheckState state);
    void setCheckStateAll(String const& type, Qt::CheckState state);
    void setCheckStateAll(std::function<bool(Model const&)> const& accept, Qt::CheckState state);
    /// Checks every shown root and unchecks the hidden parts below.
    void selectAllVisible();
    void setSelectedModelRoots(Buffer<UUID> const& ids, bool visible_only);
    /// The smallest list of objects whose subtrees cover what is checked, in root order.
    [[nodiscard]] Buffer<UUID> getSelectedModelRoots() const;
    /// The shown roots, in root order.
    [[nodiscard]] Buffer<UUID> getModelRoots() const;

    // --- Item model ----------------------------------------------------------------------------------------
    [[nodiscard]] Qt::ItemFlags flags(QModelIndex const& index) const override;
    [[nodiscard]] QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

  protected:
    [[nodiscard]] bool filterAcceptsRow(int source_row, QModelIndex const& source_parent) const override;
    [[nodiscard]] bool lessThan(QModelIndex const& left, QModelIndex const& right) const override;

  private slots:
    void modelUpdatedSlot(Buffer<UUID> const& updated_ids);

  private:
    void setup(QTModelManagerView* view);
    void switchLayout(bool& member, bool value);
    /// Listed in trees, not internal and accepted by the visible filter; remembered per object.
    [[nodiscard]] bool isTreeVisible(Model const& model) const;
    /// The same for a valid model of that id whose record sits at that position of the source's id table
    /// (npos: none).
    [[nodiscard]] bool isTreeVisible(Model const& model, UUID const& id, std::uint32_t position) const;
    /// The remembered answer for the record at that position (-1: none yet); null for npos.
    [[nodiscard]] std::int8_t* rowMemo(std::uint32_t position) const;
    /// Forgets the tree-visible answers and the sort names.
    void clearMemos();
    /// The remembered display name of the source row's object for sorting, read from the model when there is
    /// none yet; null when the index names no position (the caller reads the name itself).
    [[nodiscard]] String const* sortName(QModelIndex const& source, Model const& model) const;
    /// Drops the remembered sort names of the source rows reported changed.
    void sourceDataChanged(QModelIndex const& top_left, QModelIndex const& bottom_right, QList<int> const& roles);
    void emitCheckChanged(Model const& model);
    void storeCheckState(Model const& model, Qt::CheckState state);
    /// Recomputes the object's state from its shown children; false when it stayed.
    bool autosetCheckState(Model const& model, Qt::CheckState fallback, Qt::CheckState& result);
    /// The state of the object and its shown subtree; false when the object had it already.
    bool setCheckStateBelow(Model const& model, Qt::CheckState state);
    /// Recomputes the ancestors of every object that took the state paired with it, each ancestor once,
    /// the deepest first.
    void updateCheckedAncestors(std::vector<std::pair<Model, Qt::CheckState>> const& changed);
    [[nodiscard]] Buffer<Model> existingRoots() const;

    QTModelManagerView* m_view = nullptr;
    QTModelManager* m_manager = nullptr;
    bool m_allow_selections = false;
    bool m_allow_edits = true;
    bool m_grey_hidden = true;
    bool m_show_selected = true;
    TranslatedString m_header_title;
    String m_header_icon;
    std::function<bool(Model const&)> m_visible_filter;
    /// Remembered answers of the tree-visible test: by position in the source's id table for objects the source
    /// has a record for (no look-up by id while rows are filtered), by id for the others.
    mutable Dictionary<UUID, bool> m_tree_visible;
    mutable std::vector<std::int8_t> m_tree_visible_rows;
    mutable std::uint64_t m_tree_visible_generation = 0;
    /// The display names a sort compares, by position in the source's id table: a sort compares each row many
    /// times. An entry goes when the source reports its row changed (before the proxy re-sorts it) or the
    /// object updated, and with the tree-visible memo.
    mutable std::vector<std::optional<String>> m_sort_names;
    mutable std::uint64_t m_sort_names_generation = 0;
    Dictionary<UUID, Qt::CheckState> m_check_states;
};
} // namespace KALTO
