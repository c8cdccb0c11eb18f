#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "Outside/Design/Lookup/DesignObjectSorter.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace KALTO
{
class CustomModelLogic;
class DesignObject;
class DesignObjectDialog;
class Model;
class QTModelManager;
class SceneTree;
class SelectionInfo;

/// Orders two models of its logic's type with the logic's comparison; every other pair is left to the
/// tree's own rule. Made and replaced by CustomModelLogic::setSorter only.
class CustomModelSorter final : public DesignObjectSorter
{
  public:
    CustomModelSorter(CustomModelLogic* logic, std::function<bool(Model const&, Model const&)> compare);
    ~CustomModelSorter() override;

    /// Both objects are models of the logic's type.
    [[nodiscard]] bool canSort(DesignObject const& a, DesignObject const& b) const override;
    /// The comparison applied to (a, b) read as models.
    [[nodiscard]] bool compare(DesignObject const& a, DesignObject const& b) const override;
    /// The logic's id.
    [[nodiscard]] UUID id() const override;

  private:
    CustomModelLogic* m_logic;
    std::function<bool(Model const&, Model const&)> m_compare;
};

/// Hands every selected model of its logic's type to the logic's menu hooks, in selection order; ids that
/// are gone or of another type are skipped. A hook's Exception is shown to the user, not passed on, so the
/// menu stays usable.
class CustomModelContextMenu final : public ContextMenuCallback
{
  public:
    explicit CustomModelContextMenu(CustomModelLogic* logic) : m_logic(logic) {}
    ~CustomModelContextMenu() override;

    void buildMenu(QTModelManager* manager, QMenu* menu, Buffer<UUID> const& selection,
                   SelectionInfo const& info) override;
    void actionTriggered(QTModelManager* manager, QAction* action, Buffer<UUID> const& selection,
                         SelectionInfo const& info, PopupInfo popup) override;

  private:
    CustomModelLogic* m_logic;
};

/// Asks the logic for the row widgets of a model of its type; other objects keep the list as it is.
class CustomModelTreeWidgets final : public CustomTreeWidgets
{
  public:
    explicit CustomModelTreeWidgets(CustomModelLogic* logic) : m_logic(logic) {}
    ~CustomModelTreeWidgets() = default;

    void setTreeWidgetsForSelection(UUID const& target, Buffer<QWidget*>& widgets, SceneTree* tree) override;
    /// UUID::CreateUUID of "CustomModelLogic" followed by the type name (not the logic's id).
    [[nodiscard]] UUID id() const override;

  private:
    CustomModelLogic* m_logic;
};

/// The hook through which a module gives a model type of its own a tree order, context-menu entries, row
/// widgets in the scene tree, properties-dialog tabs and a fix-up after a project read. A subclass names the
/// type, overrides the hooks it needs (the base ones do nothing), calls setSorter and then registerAll once
/// while the module sets up its interface.
///
/// Lifetime: the registries keep pointers to the logic and its callbacks, and the dialog and project-read
/// registrations cannot be withdrawn, so a registered logic must live until the program exits; its
/// callbacks are never freed. Only a sorter that setSorter replaces is deleted.
///
/// Threads: everything runs on the user-interface thread except setupReadModel, which runs on the thread
/// that reads the project (under the lookup's write lock) and must not touch widgets.
class CustomModelLogic
{
  public:
    CustomModelLogic(CustomModelLogic const&) = delete;
    CustomModelLogic& operator=(CustomModelLogic const&) = delete;

    // --- Hooks (the base bodies do nothing) ----------------------------------------------------------------
    /// Adds the model's entries to the menu being built; once per selected model of the type.
    virtual void buildMenuForModel(Model const& model, QTModelManager* manager, QMenu* menu,
                                   Buffer<UUID> const& selection, SelectionInfo const& info);
    /// Runs the chosen action when it is one of the entries this logic added; once per selected model.
    virtual void actionTriggeredForModel(Model const& model, QTModelManager* manager, QAction* action,
                                         Buffer<UUID> const& selection, SelectionInfo const& info, PopupInfo popup);
    /// Adds tabs to a properties dialog of an object of the type.
    virtual void setupDialog(DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& object);
    /// Fixes up a model of the type that a project read has just made.
    virtual void setupReadModel(Model& model);
    /// Appends the row widgets of a model of the type.
    virtual void setTreeWidgetsForSelection(Model const& model, Buffer<QWidget*>& widgets, SceneTree* tree);

    /// Files the project-read hook, the context-menu callback (under id()), the tree-widget callback and the
    /// dialog set-up (under the type name), in this order. The sorter is set apart, by setSorter. A later
    /// call files the menu with its manager only.
    virtual void registerAll(QTModelManager* manager);
    /// UUID::CreateUUID of "custom_model_logic" followed by the type name.
    [[nodiscard]] virtual UUID id() const;

    [[nodiscard]] String const& typeName() const { return m_type_name; }

  protected:
    explicit CustomModelLogic(String const& type_name);
    // Never deleted through the base: a registered logic lives until exit.
    ~CustomModelLogic() = default;

    /// Installs the tree comparison of two models of the type (true: a belongs after b), replacing and
    /// deleting an earlier sorter of this logic.
    void setSorter(std::function<bool(Model const&, Model const&)> const& compare);
    /// Made on the first call, the same object afterwards.
    [[nodiscard]] CustomTreeWidgets* treeWidgetCallback();
    [[nodiscard]] ContextMenuCallback* contextMenuCallback();
    /// Calls setupReadModel for models of the type; others pass untouched.
    [[nodiscard]] std::function<void(Model&)> ktoFileReadLogic();

  private:
    CustomModelTreeWidgets* m_tree_widgets = nullptr;
    CustomModelContextMenu* m_context_menu = nullptr;
    CustomModelSorter* m_sorter = nullptr;
    String m_type_name;
    /// The project-read and dialog hooks are filed (by the first registerAll).
    bool m_registered = false;
};
} // namespace KALTO
