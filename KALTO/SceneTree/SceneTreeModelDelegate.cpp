/*
 * Draws the tree's rows and lays a strip of buttons over the bottom of one of them, its height
 * driven by an animated fraction from 0 to 1. A mouse release arrives in editorEvent, which sets
 * the manager's selection and calls indexSelected; that stores the new target and starts the
 * animation, whose steps run setSelectedSize to resize the strip and announce new row heights.
 * sizeHint reserves the room and paint moves the strip into it, so both must use the same height
 * arithmetic. The default buttons are made once and read the current target when clicked.
 */
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"

#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectVisibleButton.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Services/QTVibrationManager.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QStyle>
#include <algorithm>

namespace KALTO
{
namespace
{
TranslatedString PanelLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

bool PanelIsMobile()
{
    return WidgetOptions::widget_mode.value.get() == e_mobile;
}
} // namespace

SceneTreeModelDelegate::Registry& SceneTreeModelDelegate::Callbacks()
{
    static Registry registry = []
    {
        Registry made;
        made.max_load_factor(0.5f);
        return made;
    }();
    return registry;
}

void SceneTreeModelDelegate::AddWidgetCallback(CustomTreeWidgets* callback)
{
    if (callback == nullptr)
        return;
    UUID const key = callback->id();
    Registry& registry = Callbacks();
    if (registry.find(key) == registry.end())
        registry.insert({key, callback});
}

// The registry holds bare pointers and panel() calls through each of them, so a supplier must be
// removed before it is destroyed.
void SceneTreeModelDelegate::RemoveWidgetCallback(UUID const& id)
{
    Callbacks().erase(id);
}

SceneTreeModelDelegate::SceneTreeModelDelegate(ProxyModelViewFilter* proxy, SceneTree* view)
    : QItemDelegate(view), m_proxy(proxy), m_view(view)
{
    // The animation writes through the selected_size property, so each of its steps is a call of
    // setSelectedSize with a value from 0 to 1.
    m_animation = new QPropertyAnimation(this, "selected_size", this);
    m_animation->setDuration(100);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    setClipping(false);
    // Once the movement ends no row is losing the panel any more. Making both ids equal lets paint
    // and sizeHint take the plain path for the former row, whose extra height has reached 0 by
    // then.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] { m_previous = m_selected; });
}

SceneTreeModelDelegate::~SceneTreeModelDelegate() = default;

UUID SceneTreeModelDelegate::objectOf(QModelIndex const& index) const
{
    if (m_proxy == nullptr || !index.isValid())
        return UUID();
    QModelIndex const source = m_proxy->mapToSource(index);
    if (!source.isValid())
        return UUID();
    return m_proxy->view()->getID(source);
}

Buffer<UUID> SceneTreeModelDelegate::rowsFromAnchor(QModelIndex const& clicked) const
{
    Buffer<UUID> rows;
    QModelIndex const anchor = treeIndex(m_anchor);
    if (m_view == nullptr || !anchor.isValid() || !clicked.isValid())
        return rows;
    // Rows are compared in column 0, so a click in another column still matches the end of the
    // walk.
    QModelIndex const end = clicked.siblingAtColumn(0);
    QModelIndex const start = anchor.siblingAtColumn(0);
    // The rows as the tree shows them, from the anchor towards the clicked row, whichever side it lies on.
    for (bool const down : {true, false})
    {
        // The first pass walks down; if it runs off the tree without meeting the clicked row, its
        // ids are dropped and the second pass walks up. With rows A, B, C, D, anchor C and a click
        // on A, the first pass collects C and D, and the second returns C, B, A.
        rows.clear();
        for (QModelIndex row = start; row.isValid(); row = down ? m_view->indexBelow(row) : m_view->indexAbove(row))
        {
            UUID const id = objectOf(row);
            if (id != UUID())
                rows.add(id);
            if (row == end)
                return rows;
        }
    }
    rows.clear();
    return rows;
}

// An invalid result is a normal answer: visualRect gives an empty rectangle for it, and paint then
// hides the panel.
QModelIndex SceneTreeModelDelegate::treeIndex(UUID const& id) const
{
    if (m_proxy == nullptr || id == UUID())
        return {};
    return m_proxy->mapFromSource(m_proxy->view()->getIndex(id));
}

// Uses the layout's natural height, not the one set by setFixedHeight, so the value stays at full
// size while the frame is growing or shrinking.
int SceneTreeModelDelegate::frameHeight() const
{
    return m_frame != nullptr ? m_frame->sizeHint().height() : 0;
}

// --- Panel -----------------------------------------------------------------------------------------------

void SceneTreeModelDelegate::buildDefaultWidgets() const
{
    // The properties button stands for the whole set: all of them are made in one go, so if it
    // exists the others do too.
    if (m_properties_button != nullptr)
        return;
    // The click handlers keep this pointer and read m_target at the click, so one set of buttons
    // serves whichever row has the panel.
    auto* self = const_cast<SceneTreeModelDelegate*>(this);
    QTModelManager* const manager = m_proxy->manager();

    m_properties_button = new Button();
    m_properties_button->setup(PanelLabel("Properties"), "edit_options",
                               [self, manager](Button* button)
                               {
                                   if (self->m_target == UUID() || manager == nullptr)
                                       return;
                                   ShowPropertiesSettings settings(self->m_target, PopupInfo(button));
                                   settings.setupForStyle(DesignDialogStyle(0));
                                   manager->ShowProperties(settings);
                               });
    m_properties_button->setButtonState(Button::ButtonState(3));
    m_properties_button->setFlat(true);

    m_visible_button = new DesignObjectVisibleButton();
    m_visible_button->setButtonState(Button::ButtonState(3));
    m_visible_button->setFlat(true);
    if (m_target != UUID() && manager != nullptr)
        m_visible_button->setTarget(manager->getQTObject(m_target));

    m_zoom_button = new Button();
    m_zoom_button->setButtonState(Button::ButtonState(3));
    m_zoom_button->setFlat(true);
    m_camera_combo = new CameraLocationCombo(manager, m_zoom_button, !PanelIsMobile());
    if (m_target != UUID() && manager != nullptr)
        m_camera_combo->setTarget(manager->getQTObject(m_target));

    m_export_button = new Button();
    m_export_button->setup(PanelLabel("Export"), "export",
                           [self, manager](Button* button)
                           {
                               if (self->m_target == UUID() || manager == nullptr)
                                   return;
                               manager->exportModels(ExportRequest(Buffer<UUID>{self->m_target}, PopupInfo(button)));
                           });
    m_export_button->setButtonState(Button::ButtonState(3));
    m_export_button->setFlat(true);

    m_menu_button = new Button();
    m_menu_button->setup(PanelLabel("Menu"), "dock_menu",
                         [self](Button* button)
                         {
                             if (self->m_target == UUID() || self->m_view == nullptr)
                                 return;
                             QPoint const below = button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height());
                             self->m_view->creatContextMenu(self->m_target, self->m_view->mapFromGlobal(below));
                         });
    m_menu_button->setButtonState(Button::ButtonState(3));
    m_menu_button->setFlat(true);
}

QFrame* SceneTreeModelDelegate::panel() const
{
    if (m_frame == nullptr)
    {
        // The frame is a child of the viewport, so its position is in the same coordinates as
        // visualRect and it is clipped to the area of the rows.
        m_frame = new QFrame(m_view->viewport(), Qt::WindowFlags());
        auto* layout = new QHBoxLayout(m_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        m_frame->hide();
    }
    buildDefaultWidgets();
    bool const mobile = PanelIsMobile();
    m_camera_combo->setup(!mobile);

    Buffer<QWidget*> widgets;
    widgets.add(m_properties_button);
    widgets.add(m_visible_button);
    widgets.add(m_zoom_button);
    widgets.add(mobile ? static_cast<QWidget*>(m_menu_button) : static_cast<QWidget*>(m_export_button));
    // The suppliers are asked on each call, and setSelectedSize calls this method at every
    // animation step, so their answer should be cheap and stable.
    for (auto const& entry : Callbacks())
        entry.second->setTreeWidgetsForSelection(m_target, widgets, m_view);

    bool same = widgets.size() == m_current_widgets.size();
    for (std::size_t i = 0; same && i < widgets.size(); ++i)
    {
        // A widget that is gone counts as a difference even when a new one took its address.
        QWidget* const current = m_current_widgets[i].data();
        same = current != nullptr && current == widgets[i];
    }
    if (same)
        return m_frame;

    m_current_widgets.clear();
    for (QWidget* widget : widgets)
        m_current_widgets.add(QPointer<QWidget>(widget));
    QLayout* const layout = m_frame->layout();
    QTTools::ClearLayout(layout, false);
    // The widget that is not in the mode's list stays out of sight.
    QWidget* const unused = mobile ? static_cast<QWidget*>(m_export_button) : static_cast<QWidget*>(m_menu_button);
    unused->hide();
    for (QWidget* widget : widgets)
    {
        if (widget == nullptr)
            continue;
        layout->addWidget(widget);
        widget->show();
    }
    ++m_layout_rebuilds;
    return m_frame;
}

void SceneTreeModelDelegate::indexSelected(QModelIndex const& index)
{
    UUID const id = objectOf(index);
    if (id == m_selected)
        return;
    QTModelManager* const manager = m_proxy->manager();
    if (id != UUID())
    {
        panel();
        if (m_visible_button != nullptr && manager != nullptr)
            m_visible_button->setTarget(manager->getQTObject(id));
        // While an animation is running, the new row joins it at its current size and m_previous
        // stays as it is. Otherwise the growth starts from 0, and the old selection is noted
        // before m_selected is overwritten below.
        if (m_animation->state() != QAbstractAnimation::Running)
        {
            setSelectedSize(0.0);
            m_animation->start(QAbstractAnimation::KeepWhenStopped);
            m_previous = m_selected;
        }
        m_target = id;
        if (m_camera_combo != nullptr && manager != nullptr)
            m_camera_combo->setTarget(manager->getQTObject(id));
        m_selected = id;
        return;
    }
    // The target is cleared before the size changes, because setSelectedSize runs panel(), which
    // hands m_target to the suppliers.
    m_target = UUID();
    // With no selected row left, the same run from 0 to 1 is read backwards, as a panel shrinking
    // under m_previous.
    m_previous = m_selected;
    m_selected = UUID();
    setSelectedSize(0.0);
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
    if (m_visible_button != nullptr)
        m_visible_button->clearTargets();
}

void SceneTreeModelDelegate::setSelectedSize(double size)
{
    m_selected_size = size;
    QFrame* const frame = panel();
    int const full = frame->sizeHint().height();
    int const part = static_cast<int>(full * size);
    // With a full height of 24 and a size of 0.25, part is 6: a selected row shows 6 pixels of the
    // panel, while a panel on its way out still shows 18.
    frame->setFixedHeight(m_selected != UUID() ? part : full - part);
    QTModelManagerView* const items = m_proxy->view();
    for (UUID const& id : {m_selected, m_previous})
    {
        if (id != UUID() && items->hasCached(id))
        {
            QModelIndex const index = treeIndex(id);
            emit sizeHintChanged(index);
        }
    }
}

// --- Rows ------------------------------------------------------------------------------------------------

void SceneTreeModelDelegate::paint(QPainter* painter, QStyleOptionViewItem const& option,
                                   QModelIndex const& index) const
{
    QStyleOptionViewItem copy(option);
    int const row_height = option.rect.height();
    copy.decorationAlignment = Qt::AlignLeft | Qt::AlignTop;
    copy.decorationSize = QSize(row_height, row_height);

    // Only the rows with or losing the panel need their model.
    UUID const id = objectOf(index);
    bool const valid =
        id != UUID() && (id == m_selected || id == m_previous) && m_proxy->manager()->modelOrLayer(id, false).isValid();
    bool const is_selected_row = valid && id == m_selected;
    if (is_selected_row)
    {
        // The background is filled over the whole row before the rectangle is cut down, so the
        // room under the panel gets it too.
        if (!copy.rect.isEmpty())
            drawBackground(painter, copy, index);
        // Takes off what sizeHint added, so text and icon stay within the row's own height. A 20
        // pixel row with a 24 pixel panel at 0.5 is 32 high, and 32 - 12 gives 20 again when
        // centre_x is not negative.
        int const extra = m_frame != nullptr ? static_cast<int>(frameHeight() * m_selected_size) : 0;
        int const centre_x = option.rect.center().x();
        copy.rect.setHeight(std::max(row_height - extra - std::min(centre_x, 0), 0));
    }
    else if (valid && id == m_previous)
    {
        if (!copy.rect.isEmpty())
            drawBackground(painter, option, index);
        // The same for the row losing its panel, with the part that remains: at 0.25 a 20 pixel
        // row is 20 + 24 - 6 = 38 high, and 38 - 24 + 6 gives 20.
        int const full = frameHeight();
        copy.rect.setHeight(std::max(row_height - full + static_cast<int>(full * m_selected_size), 0));
    }

    if (m_frame != nullptr)
    {
        UUID const owner = m_selected != UUID() ? m_selected : m_previous;
        // A hidden panel is placed again only by its own row's paint: finding the rectangle of a row outside
        // the painted area walks the whole tree. A shown panel is checked from every row, so it hides as soon
        // as its row is scrolled or collapsed away.
        bool const place = owner == UUID() || id == owner || m_frame->isVisible();
        QRect const row = owner != UUID() && place ? m_view->visualRect(treeIndex(owner)) : QRect();
        if (!place)
        {
            // Stays hidden until its row is painted.
        }
        else if (owner == UUID() || row.isEmpty() || !m_view->viewport()->rect().intersects(row))
        {
            m_frame->hide();
        }
        else
        {
            int const icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
            int const width = std::min(m_frame->sizeHint().width() + icon, row.width());
            // The panel is indented by four icon widths and pushed left when it would not fit.
            // With icons of 16, a row from 0 to 200 and a hint of 180, width is 196 and left is
            // 64, which would end at 260. So left becomes 4, and the selected row's decoration
            // loses up to 60 pixels of height to make way.
            int left = row.left() + 4 * icon;
            int const right = row.right() + 1;
            if (left + width > right)
            {
                if (is_selected_row)
                    copy.decorationSize.setHeight(copy.decorationSize.height() -
                                                  std::min(left + width - right, m_frame->height()));
                left = right - width;
            }
            m_frame->move(std::max(left, 0), row.bottom() - m_frame->height());
            m_frame->setFixedWidth(width);
            m_frame->show();
        }
    }
    if (!copy.rect.isEmpty())
        QItemDelegate::paint(painter, copy, index);
}

QSize SceneTreeModelDelegate::sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    if (!index.isValid())
        return size;
    int height = size.height();
    // The lookup answers no model for deleted objects; a layer's row is the layer's.
    UUID const id = objectOf(index);
    bool const gone = id == UUID() || !m_proxy->manager()->modelOrLayer(id, false).isValid();
    // A row without a valid model folds up with the running animation: 20 pixels become 15 at
    // 0.25, and 0 once the size is 1.
    if (gone)
    {
        height = static_cast<int>((1.0 - m_selected_size) * height);
    }
    else if (id == m_selected)
    {
        if (m_frame != nullptr)
            height += static_cast<int>(frameHeight() * m_selected_size);
    }
    else if (id == m_previous)
    {
        int const full = frameHeight();
        // Must stay the mirror of the subtraction in paint. Both cast the product alone, so the
        // rounding cancels out.
        height += full - static_cast<int>(full * m_selected_size);
    }
    size.setHeight(height);
    return size;
}

void SceneTreeModelDelegate::setEditorData(QWidget* editor, QModelIndex const& index) const
{
    QItemDelegate::setEditorData(editor, index);
}

void SceneTreeModelDelegate::updateEditorGeometry(QWidget* editor, QStyleOptionViewItem const& option,
                                                  QModelIndex const& /*index*/) const
{
    QStyle const* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    QRect rect = option.rect;
    int const decoration = option.decorationSize.width();
    // Leaves two decorations and the style's spacing free on the left and one decoration on the
    // right. With 16 pixel decorations and a spacing of 4, a row from 0 to 199 gives an editor
    // from 36 to 183, 32 pixels high.
    rect.setLeft(rect.left() + style->pixelMetric(QStyle::PM_ToolBarItemSpacing) + 2 * decoration);
    rect.setRight(rect.right() - decoration);
    rect.setHeight(2 * option.decorationSize.height());
    editor->setGeometry(rect);
}

bool SceneTreeModelDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                                         QModelIndex const& index)
{
    if (event->type() == QEvent::MouseButtonRelease)
    {
        auto const* mouse = static_cast<QMouseEvent const*>(event);
        UUID const id = objectOf(index);
        QTModelManager* const manager = m_proxy->manager();
        // Shift without a usable anchor gives an empty range and falls through to the branch that
        // appends the single row.
        Buffer<UUID> const range = (mouse->modifiers() & Qt::ShiftModifier) ? rowsFromAnchor(index) : Buffer<UUID>();
        if (!range.isEmpty())
        {
            if (mouse->modifiers() & Qt::ControlModifier)
                manager->appendSelected(range);
            else
                manager->setSelected(range);
            // Several objects may be selected now, so no row carries the panel. The anchor is left
            // alone, and a further Shift+click spans from the same row.
            indexSelected(QModelIndex());
        }
        else if (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        {
            manager->appendSelected(Buffer<UUID>{id});
            indexSelected(QModelIndex());
            m_anchor = id;
        }
        else
        {
            manager->setSelected(Buffer<UUID>{id});
            indexSelected(index);
            m_anchor = id;
        }
        SoundManager::PlaySound(Button::s_default_sound);
        QTVibrationManager::DefaultInstance().requestVibrate(QTVibrationManager::default_buzz_length.get());
    }
    return QItemDelegate::editorEvent(event, model, option, index);
}

void SceneTreeModelDelegate::drawDecoration(QPainter* painter, QStyleOptionViewItem const& option, QRect const& rect,
                                            QPixmap const& pixmap) const
{
    QItemDelegate::drawDecoration(painter, option, rect, pixmap);
}
} // namespace KALTO
