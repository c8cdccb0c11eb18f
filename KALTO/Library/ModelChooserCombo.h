#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

#include <QMetaObject>
#include <functional>
#include <unordered_set>

namespace KALTO
{
class QTModelManager;

/// A combo for choosing one model (or layer) of the open project, kept in step with the model manager.
///
/// Each entry's id is the text form of the model's UUID; an optional first entry stands for a new model.
/// Invariants: every listed UUID maps to the index of its entry in the base's parallel lists, which keep
/// one element per entry; the new entry, when allowed, is entry 0. Scene changes cost work in proportion
/// to the ids they carry, and each change set ends in at most one refresh of the widget.
/// User-interface thread only.
class ModelChooserCombo : public QCustomComboBox
{
    Q_OBJECT

  public:
    /// The property that must be true for a model to be offered in choosers and tables.
    static constexpr unsigned ListedInChoosersProperty = 20;

    explicit ModelChooserCombo(QWidget* parent = nullptr);
    ~ModelChooserCombo() override;

    /// The id of the new entry, the same for the life of the program.
    [[nodiscard]] static UUID const& NewModelID();

    // --- Set-up --------------------------------------------------------------------------------------
    /// Follows the manager's additions, changes and deletions; a stored model type is applied to it.
    void setManager(QTModelManager* manager);
    [[nodiscard]] QTModelManager* manager() const { return m_manager; }
    /// Lists the manager's models then layers of the type (waits for a manager); the same type again
    /// does nothing. Replaces a custom filter.
    void setModelType(String const& type);
    /// Clears the model type; the list is not refilled.
    void setModelFilter(std::function<bool(Model const&)> const& filter);
    /// Only children of that model (the unset id: no parent filter); refills with its children.
    void setModelParentID(UUID const& parent);
    void setIDs(Buffer<UUID> const& ids);
    /// Rebuilds the list from the models that pass the filter, each once, in the order given.
    void setModels(Buffer<Model> const& models);
    /// Entries already listed stay until the next refill.
    void setExclusionList(Buffer<UUID> const& ids);
    void setIncludeParentName(bool include, String const& parent_type);
    void setIncludePath(bool include, String const& parent_type);
    void setDisplayNameCallback(std::function<TranslatedString(Model const&)>& callback);
    void setAllowNew(bool allow, TranslatedString const& label);
    void refreshFromManager();

    // --- Selection -----------------------------------------------------------------------------------
    /// Selects the model, listing it (after its allowed descendants) when it is allowed but not listed;
    /// the unset id or a model that cannot be listed clears the value.
    void setCurrentSelection(UUID id);
    void setToNew();
    /// The chosen model's id; the unset id for the new entry or none.
    [[nodiscard]] UUID selectedID() const;
    [[nodiscard]] bool isNewSelected() const;

    // --- List edits ----------------------------------------------------------------------------------
    void addID(UUID const& id);
    void removeID(UUID const& id);
    [[nodiscard]] bool canAddModel(Model const& model) const;
    [[nodiscard]] bool isModelAllowed(Model const& model) const;
    [[nodiscard]] TranslatedString displayName(Model const& model) const;

    [[nodiscard]] std::uint32_t listedCount() const { return static_cast<std::uint32_t>(m_item_map.size()); }
    [[nodiscard]] bool isListed(UUID const& id) const { return m_item_map.find(id) != m_item_map.end(); }
    /// The ids of the entries in shown order.
    [[nodiscard]] Buffer<String> const& entryIDs() const { return m_ids; }
    [[nodiscard]] Buffer<TranslatedString> const& entryLabels() const { return m_labels; }

  signals:
    void newModelSelectedSignal();
    void modelSelectedSignal(UUID id);

  public slots:
    /// Drops the entries whose models the manager no longer has.
    void onObjectsDeletedSlot();
    void onObjectAddedSlot(Buffer<UUID> const& ids);

  protected slots:
    void addModel(Model const& model);

  public slots:
    void onObjectUpdatedSlot(Buffer<UUID> ids);
    void onEdited();

  protected:
    void onSorted(Buffer<std::uint32_t> const& order) override;

  private:
    void _addModel(Model const& model);
    void _removeID(UUID const& id);
    /// Removes every listed id the predicate names, in one pass over the lists.
    bool removeWhere(std::function<bool(UUID const&)> const& gone);
    /// Adds the object's allowed descendants, then the object; true when anything was added.
    bool addWithDescendents(Model const& object);
    /// The current entry's id (or typed text) read as a UUID.
    [[nodiscard]] UUID currentValue() const;
    void applyModelType();
    /// Refreshes the widget after the lists moved, keeping the entry that was current (by its id) when it
    /// is still listed: the base would keep the index, which may now name another model.
    void refreshKeeping(String const& kept);

    std::unordered_set<UUID> m_exclusions;
    std::function<TranslatedString(Model const&)> m_display_name;
    Dictionary<UUID, std::uint32_t> m_item_map;
    Dictionary<UUID, Buffer<UUID>> m_children;
    UUID m_parent_filter;
    String m_model_type;
    String m_parent_type;
    QTModelManager* m_manager = nullptr;
    std::function<bool(Model const&)> m_model_filter;
    bool m_allow_new = false;
    bool m_include_parent_name = false;
    bool m_include_path = false;
    QMetaObject::Connection m_connections[5];
};
} // namespace KALTO
