#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSize>
#include <QTreeView>
#include <functional>

namespace KALTO
{
class Button;
class Model;
class ProxyModelViewFilter;
class QTModelManager;
class QTModelManagerView;
class RibbonSubGroup;
class SceneTreeModelDelegate;

/// The project tree: the scene's objects through a filtering proxy, drawn by SceneTreeModelDelegate with a
/// panel of buttons under the selected row. It follows the model manager's selection (never Qt's), keeps the
/// expanded state of every node in its model (written through a posted command, restored whenever rows
/// appear), and offers an object menu, a project menu on empty space and a project-settings button at the
/// right end of its header. A row dragged with the left button onto another row moves its object (the
/// selection, when the row is selected) into that row's object as one undoable command; Escape or a release
/// outside the rows drops nothing. User-interface thread only.
class SceneTree : public QTreeView
{
    Q_OBJECT

  public:
    SceneTree(QTModelManagerView* view, QWidget* parent = nullptr);
    SceneTree(QTModelManager* manager, QWidget* parent = nullptr);

    /// The header shows the title and icon; show_settings shows the settings button and lets it act.
    void setCustomHeader(TranslatedString const& title, String const& icon, bool show_settings);
    void setRootModels(Buffer<UUID> const& roots);
    void setVisibleFilter(std::function<bool(Model const&)> const& filter);
    void setIsRootFilter(std::function<bool(Model const&)> const& filter);
    /// Used by sizeHint while both sides are at least 0.
    void setCustomSizeHint(QSize const& size);
    [[nodiscard]] QTModelManager* manager() const;
    /// Shows the object menu of one object at a point in tree coordinates.
    void creatContextMenu(UUID const& id, QPoint const& position);
    void initialize();

    [[nodiscard]] ProxyModelViewFilter* proxy() const { return m_proxy; }
    [[nodiscard]] SceneTreeModelDelegate* delegate() const { return m_delegate; }
    [[nodiscard]] Button* settingsButton() const { return m_settings_button; }

    bool event(QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;

  public slots:
    void updateFocus(UUID id, bool focussed);
    void updateModel(UUID id);
    void updateExpanded(QModelIndex const& index);
    void updateSelection(Buffer<UUID> ids, bool selected);
    void contextMenu(QPoint const& position);
    void onExpandedSlot(QModelIndex const& index);
    void onCollapsedSlot(QModelIndex const& index);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(QItemSelection const& selected, QItemSelection const& deselected) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void setup();
    void placeSettingsButton();
    /// Writes a node's expanded state to its model through a posted command.
    void storeExpanded(QModelIndex const& index, bool expanded);
    [[nodiscard]] UUID objectAt(QModelIndex const& index) const;
    /// The objects a drag from the row carries: the selection when the row's object is in it, else that object.
    [[nodiscard]] Buffer<UUID> draggedObjects(QModelIndex const& row) const;
    void endDrag();

    QSize m_custom_size_hint{-1, -1};
    ProxyModelViewFilter* m_proxy = nullptr;
    SceneTreeModelDelegate* m_delegate = nullptr;
    Button* m_settings_button = nullptr;
    bool m_show_settings = true;
    bool m_expansion_guard = false;
    // A row drag: the row pressed and where, whether the pointer went far enough to drag, and the row under it.
    QPersistentModelIndex m_pressed;
    QPoint m_press_position;
    bool m_dragging = false;
    QPersistentModelIndex m_drop_target;
};

/// The "Project" pane: the scene tree above a group of buttons that modules add to.
class SceneTreeWidget : public QWidget
{
    Q_OBJECT

  public:
    SceneTreeWidget(QTModelManager* manager, QWidget* parent = nullptr);

    /// Appends the button to the group; the group owns it.
    void addButton(Button* button);
    [[nodiscard]] SceneTree* tree() const { return m_tree; }
    [[nodiscard]] RibbonSubGroup* buttonGroup() const { return m_button_group; }

  private:
    SceneTree* m_tree;
    RibbonSubGroup* m_button_group;
};
} // namespace KALTO
