#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"

#include <QItemDelegate>
#include <QPointer>

class QFrame;
class QPropertyAnimation;

namespace KALTO
{
class Button;
class CameraLocationCombo;
class DesignObjectVisibleButton;
class ProxyModelViewFilter;
class SceneTree;

/// A supplier of widgets for the row panel of the scene tree, registered with
/// SceneTreeModelDelegate::AddWidgetCallback. The registry does not own suppliers, so they are never deleted
/// through this interface.
class CustomTreeWidgets : public SoftwareService
{
  public:
    /// Appends the widgets the panel shows for the target (possibly none). Returning the same widgets on
    /// every call keeps the panel's layout as it is.
    virtual void setTreeWidgetsForSelection(UUID const& target, Buffer<QWidget*>& widgets, SceneTree* tree) = 0;
    /// The supplier's key in the registry.
    [[nodiscard]] virtual UUID id() const = 0;

  protected:
    CustomTreeWidgets() = default;
    CustomTreeWidgets(CustomTreeWidgets const&) = default;
    CustomTreeWidgets& operator=(CustomTreeWidgets const&) = default;
    ~CustomTreeWidgets() = default;
};

/// Draws the rows of the scene tree and owns the row panel: a frame of small buttons under the selected
/// object's row that grows and shrinks over 100 ms and is placed inside the tree's viewport while rows are
/// painted. A click on a row sets the scene selection. User-interface thread only.
class SceneTreeModelDelegate : public QItemDelegate, public SoftwareServiceManager
{
    Q_OBJECT
    Q_PROPERTY(double selected_size READ selectedSize WRITE setSelectedSize)

  public:
    SceneTreeModelDelegate(ProxyModelViewFilter* proxy, SceneTree* view);
    ~SceneTreeModelDelegate() override;

    /// Files the supplier under its id unless that key is registered already.
    static void AddWidgetCallback(CustomTreeWidgets* callback);
    /// Drops the entry of the key, if any.
    static void RemoveWidgetCallback(UUID const& id);

    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    [[nodiscard]] QSize sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    void setEditorData(QWidget* editor, QModelIndex const& index) const override;
    void updateEditorGeometry(QWidget* editor, QStyleOptionViewItem const& option,
                              QModelIndex const& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                     QModelIndex const& index) override;

    [[nodiscard]] double selectedSize() const { return m_selected_size; }
    void setSelectedSize(double size);

    /// Object whose row has, or is getting, the panel.
    [[nodiscard]] UUID const& selected() const { return m_selected; }
    /// Object whose row loses the panel while the animation runs.
    [[nodiscard]] UUID const& previous() const { return m_previous; }
    /// Object the panel's buttons act on.
    [[nodiscard]] UUID const& target() const { return m_target; }
    [[nodiscard]] QPropertyAnimation* animation() const { return m_animation; }
    /// The panel; null until first needed.
    [[nodiscard]] QFrame* panelFrame() const { return m_frame; }
    /// How often the panel's layout was filled anew.
    [[nodiscard]] unsigned layoutRebuilds() const { return m_layout_rebuilds; }

  public slots:
    void indexSelected(QModelIndex const& index);

  protected:
    void drawDecoration(QPainter* painter, QStyleOptionViewItem const& option, QRect const& rect,
                        QPixmap const& pixmap) const override;

  private:
    using Registry = Dictionary<UUID, CustomTreeWidgets*>;
    static Registry& Callbacks();

    /// The panel, made on first use, with the widgets of the current target.
    QFrame* panel() const;
    void buildDefaultWidgets() const;
    [[nodiscard]] UUID objectOf(QModelIndex const& index) const;
    [[nodiscard]] QModelIndex treeIndex(UUID const& id) const;
    /// The objects of the rows the tree shows from the anchor's row to the clicked one, both included; empty
    /// when the anchor's row is not shown.
    [[nodiscard]] Buffer<UUID> rowsFromAnchor(QModelIndex const& clicked) const;
    [[nodiscard]] int frameHeight() const;

    /// Held as guarded pointers: a supplier's widget may be deleted and another made at its address.
    mutable Buffer<QPointer<QWidget>> m_current_widgets;
    ProxyModelViewFilter* m_proxy;
    QPropertyAnimation* m_animation = nullptr;
    SceneTree* m_view;
    mutable QFrame* m_frame = nullptr;
    mutable DesignObjectVisibleButton* m_visible_button = nullptr;
    mutable Button* m_properties_button = nullptr;
    mutable Button* m_zoom_button = nullptr;
    mutable Button* m_export_button = nullptr;
    mutable Button* m_menu_button = nullptr;
    mutable CameraLocationCombo* m_camera_combo = nullptr;
    UUID m_selected;
    UUID m_previous;
    UUID m_target;
    /// Object of the row last clicked without Shift: where a Shift+click's range starts.
    UUID m_anchor;
    double m_selected_size = 0.0;
    mutable unsigned m_layout_rebuilds = 0;
};
} // namespace KALTO
