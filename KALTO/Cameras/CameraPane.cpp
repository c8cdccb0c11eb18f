/*
 * Docks one camera view per viewport and keeps at most one of them active. A dock enters through
 * addView, which records it in the view map, gives its camera a selection and an activation
 * listener and watches for the dock's destruction. An activation runs setSelectedCamera, which
 * moves the guest widgets, the highlight and, in the desktop theme, the toolbar from the old view
 * to the new one. A layout run lets the base settle the stored layout first and then docks each
 * view by its index in it. Steps that take a view out set force_relayout, and the next layout run
 * clears it.
 */
#include "KALTO/Cameras/CameraPane.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/Cameras/CameraPaneDocking.h"
#include "KALTO/Cameras/CameraToolbar.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/CustomDockButton.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"

#include <QGenericArgument>
#include <QMetaMethod>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace KALTO
{
namespace
{
// Stands for "not in the layout" wherever a place is compared; being the largest 32-bit value, it
// cannot be mistaken for a real index.
constexpr std::uint32_t c_no_place = 0xFFFFFFFFu;

// Passes the byte count along, so the text is read to its full size and not just to the first zero
// byte.
QString ToQ(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

// Gives null for a null dock and for a main widget of another type, so callers need a single test.
CameraView* ViewOf(QCustomDockWidget const* dock)
{
    return dock == nullptr ? nullptr : qobject_cast<CameraView*>(dock->mainWidget());
}

/// The window manager's slot of the given name taking one id; an invalid method when it has none. Found by
/// name and argument count, since its declaration may write the argument type with or without namespace.
QMetaMethod SlotByName(QObject const* receiver, QByteArray const& name)
{
    QMetaObject const* meta = receiver->metaObject();
    // Counting from 0 takes in the inherited methods as well, so a slot declared in a base class
    // is found too.
    for (int i = 0; i < meta->methodCount(); ++i)
    {
        QMetaMethod const method = meta->method(i);
        if (method.methodType() == QMetaMethod::Slot && method.name() == name && method.parameterCount() == 1)
            return method;
    }
    // A default-made method reports isValid() as false, which addView tests before it connects
    // anything.
    return QMetaMethod();
}
} // namespace

CameraPane::CameraPane(QTWindowManager* window_manager, QTModelManager* manager, QWidget* parent)
    : QWidget(parent), ViewportManager(), m_manager(manager), m_window_manager(window_manager),
      m_container(new ContainerWidget(this))
{
    m_container->setShouldAnimateAdd(false);
    setWindowTitle(ToQ(_t("View").translation()));
    if (m_manager != nullptr)
    {
        connect(m_manager, &QTModelManager::onDeleteCamera, this, &CameraPane::onCameraDelete);
        connect(m_manager, &QTModelManager::onClearAllSignal, this, &CameraPane::onClearAllSlot);
    }
    // layoutViews casts this layout to QBoxLayout and wants the container at index 0, so the
    // container goes in before the strip. Stretch 1 against 0 gives the container the spare
    // height.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_container, 1);
    m_toolbar = new Toolbar(this);
    box->addWidget(m_toolbar, 0);
}

CameraPane::~CameraPane()
{
    // The Qt object tree deletes the docks and listeners after this pane's own parts are gone: their
    // destruction must not reach back into it.
    for (QMetaObject::Connection const& connection : m_destroy_connections)
        disconnect(connection);
    m_destroy_connections.clear();
    // The active view and the widgets shown on it belong to others: hand them back before the tree goes.
    if (CameraView* const main = mainViewport())
    {
        for (QPointer<QWidget> const& widget : m_widgets)
            if (widget)
                main->removeWidget(widget);
        if (!m_touch)
        {
            m_toolbar->clear();
            main->resetToolRibbon();
        }
    }
    // The button is a QObject child; deleting it here takes it off its parent's list, so the tree
    // does not delete it a second time. Without a button this deletes null, which does nothing.
    delete m_add_button;
    m_add_button = nullptr;
}

// --- ViewportManager -------------------------------------------------------------------------------------

bool CameraPane::removeView(DockPointer dock)
{
    // A null dock comes back as a null view, so one condition covers a missing dock, a foreign
    // main widget and a view the pane does not hold.
    CameraView* const view = ViewOf(dock.data());
    if (view == nullptr || !hasViewport(view->id()))
        return false;
    removeCamera(view->id());
    return true;
}

bool CameraPane::addView(DockPointer dock)
{
    CameraView* const view = ViewOf(dock.data());
    if (view == nullptr)
        return false;
    UUID const id = view->id();
    // Set ahead of the duplicate test, so that a dock already in the map still takes the pane's
    // current area.
    dock->setRibbonArea(m_ribbon_area);
    // Going on with a known id would connect the view's signals and the destruction handler a
    // second time.
    if (hasViewport(id))
        return false;

    // In the desktop theme a view inside the pane has its own ribbon hidden; removeCamera and
    // onViewsSwapped show it again when the view leaves.
    dock->setMoveable(false);
    view->setTouchTheme(m_touch);
    if (!m_touch)
        view->showToolRibbon(false);

    viewports.add(id, dock);
    createListeners(id);
    attachListeners(id, true);

    if (m_window_manager != nullptr)
    {
        QObject* const receiver = m_window_manager;
        // The argument holds just a pointer to the id. The direct connection runs the slot before
        // invoke returns, so the id is still alive when it is read. The receiver is also the
        // connection's context, so the connection ends with the window manager.
        QMetaMethod const swap = SlotByName(receiver, QByteArrayLiteral("cameraSwapSlot"));
        if (swap.isValid())
            connect(view, &CameraView::requestSwapSignal, receiver,
                    [receiver, swap](UUID const& camera)
                    { swap.invoke(receiver, Qt::DirectConnection, QGenericArgument("UUID", &camera)); });
    }
    dock->setContainer(m_container);
    // Kept as a bare address for the comparison in onViewDestroyed, where the dock can no longer
    // be used as a Dock.
    Dock* const raw = dock.data();
    m_destroy_connections.append(
        connect(dock.data(), &QObject::destroyed, this, [this, id, raw](QObject*) { onViewDestroyed(id, raw); }));
    connect(view, &CameraView::viewportSelectionSignal, this,
            [this](UUID, Buffer<UUID> const& selection)
            {
                // Passes on a selection of exactly one object; an empty or multiple selection is
                // dropped.
                if (m_window_manager != nullptr && selection.size() == 1)
                    m_window_manager->onViewportSelection(selection[0]);
            });
    return true;
}

// The outcome depends on how many of the two sides have a place in the layout: with none nothing
// changes, with both they trade places, and with one the view from outside replaces the one
// inside.
void CameraPane::onViewsSwapped(Dock* a, Dock* b)
{
    if (a == b)
        return;
    auto const [view_a, view_b, id_a, id_b, place_a, place_b] = swapSides(a, b);
    if (place_a == c_no_place && place_b == c_no_place)
        return;

    if (place_a != c_no_place && place_b != c_no_place)
    {
        viewports.add(id_a, DockPointer(a));
        viewports.add(id_b, DockPointer(b));
        // With places 0 and 2 these two formats trade contents and the others stay put. The active
        // viewport keeps its id, so no signal is sent.
        std::swap(ViewportManager::layout.formats[place_a], ViewportManager::layout.formats[place_b]);
        return;
    }

    // One view leaves the layout; the other takes its place.
    bool const a_in = place_a != c_no_place;
    // For place_a = 1 and place_b = c_no_place, a is the outgoing side, b the incoming one and
    // place is 1.
    UUID const out_id = a_in ? id_a : id_b;
    UUID const in_id = a_in ? id_b : id_a;
    Dock* const out_dock = a_in ? a : b;
    Dock* const in_dock = a_in ? b : a;
    CameraView* const out_view = a_in ? view_a : view_b;
    CameraView* const in_view = a_in ? view_b : view_a;
    std::uint32_t const place = a_in ? place_a : place_b;

    if (m_manager != nullptr && m_manager->hasCamera(out_id))
        deleteListeners(out_id);
    // Listeners the incoming camera already has are kept, since addListener skips an id it knows.
    createListeners(in_id);
    attachListeners(in_id, true);

    // Worked out before the map and active_viewport change. The test for an unset id keeps "no
    // active view" from matching a side that has no id.
    bool const was_active = out_id == active_viewport && out_id != UUID();
    if (was_active)
    {
        for (QPointer<QWidget> const& widget : m_widgets)
        {
            if (!widget)
                continue;
            if (out_view != nullptr)
                out_view->removeWidget(widget);
            if (in_view != nullptr)
                in_view->addWidget(widget);
        }
        if (out_dock != nullptr)
            out_dock->highlightDock(false);
        // Clears the strip of the outgoing toolbar before the outgoing view resets its ribbon
        // below.
        if (!m_touch)
            showActiveToolbar(in_view);
    }
    if (!m_touch && out_view != nullptr)
    {
        out_view->resetToolRibbon();
        out_view->showToolRibbon(true);
    }

    viewports.erase(out_id);
    // An unset id must not become a key of the map.
    if (in_id != UUID())
        viewports.add(in_id, DockPointer(in_dock));
    if (in_view != nullptr)
    {
        DynamicPointer<Camera> const camera = in_view->camera();
        if (camera)
            ViewportManager::layout.formats[place] = camera->format();
    }

    // The outgoing camera loses its active mark before the incoming one gets it, and the signal
    // comes last, so receivers already find in_id as the active viewport.
    if (was_active)
    {
        setCameraActive(out_id, false);
        active_viewport = in_id;
        if (in_dock != nullptr)
        {
            in_dock->highlightDock(!m_touch);
            in_dock->showDock(true);
        }
        setCameraActive(in_id, true);
        emit activeCameraChangedSignal();
    }
    updateCamerasClosable();
}

void CameraPane::layoutViews(ViewportLayout new_layout, DesignObjectLookup* scene, Buffer<DockPointer>& removed)
{
    // Taken before anything else, so that the view active before the run can be made active again
    // at the end, whatever happens to active_viewport in between.
    UUID const remembered = active_viewport;
    ViewportManager::layoutViews(new_layout, scene, removed);
    ViewportLayout const& stored = ViewportManager::layout;

    if (!m_touch)
        m_container->clearAllSectionContent();
    // The qualification is needed because both bases have a member called layout: a function in
    // QWidget, the stored viewport layout in ViewportManager. The cast holds because the
    // constructor installs a QVBoxLayout.
    auto* const box = static_cast<QBoxLayout*>(QWidget::layout());
    if (box->indexOf(m_container) != 0)
    {
        box->removeWidget(m_container);
        box->insertWidget(0, m_container, 1);
    }

    // Places are handled in rising order, so a reference to a lower place has had its turn by the
    // time its section is asked for.
    for (std::uint32_t i = 0; i < stored.formats.size(); ++i)
    {
        Dock* const dock = viewport(stored.formats[i].camera);
        if (dock == nullptr)
            continue;
        dock->setContainer(m_container);
        // Places count from 1 here: index 2 asks for place 3, and an answer with reference_place 1
        // refers to formats[0]. A reference_place of 0 or beyond the number of formats leaves the
        // dock without a reference section.
        CameraDockPlacement const placement = CameraDockPlacementFor(m_touch, i + 1, stored.theme);
        Dock* reference = nullptr;
        if (placement.reference_place >= 1 && placement.reference_place <= stored.formats.size())
            reference = viewport(stored.formats[placement.reference_place - 1].camera);
        // A dock that is still docked stays where it is.
        if (!dock->isDocked())
            dock->showDock(true, placement.area, reference != nullptr ? reference->section() : nullptr);
    }

    if (m_touch && !stored.formats.isEmpty())
    {
        Dock* const first = viewport(stored.formats[0].camera);
        CustomDockButton* const button = addCameraButton();
        button->showButton(true, first != nullptr ? first->section() : nullptr);
        button->moveTabToEnd();
    }
    else if (m_add_button != nullptr)
        m_add_button->removeButton();

    // With no active viewport the first camera of the requested layout is chosen; when one is
    // active, the call returns at once because the id is unchanged.
    if (!viewports.empty())
        setSelectedCamera(active_viewport != UUID()      ? active_viewport
                          : new_layout.formats.isEmpty() ? UUID()
                                                         : new_layout.formats[0].camera);

    if (m_manager != nullptr)
        m_manager->cameraManager().updateViewportLayout(stored);

    force_relayout = false;
    updateCamerasClosable();

    // If the remembered view did not survive the run, the view in the first place becomes the
    // active one.
    if (remembered != UUID() && viewport(remembered) != nullptr)
        setSelectedCamera(remembered);
    else if (!ViewportManager::layout.formats.isEmpty())
        setSelectedCamera(ViewportManager::layout.formats[0].camera);

    // Sent after every run, even when the theme is the same as before.
    emit cameraThemeChanged(ViewportManager::layout.theme);
}

// --- Cameras ---------------------------------------------------------------------------------------------

bool CameraPane::removeCamera(UUID const& id)
{
    auto const found = viewports.find(id);
    if (found == viewports.end())
        return false;
    // Deselecting comes first, while the entry is still in the map: setSelectedCamera reaches the
    // leaving view through mainViewport() to take off the guest widgets, the highlight and the
    // shared toolbar.
    if (id == active_viewport)
        setSelectedCamera(UUID());
    DockPointer const dock = viewports.find(id)->second;
    // The entry has outlived its dock: the entry and the listeners are dropped, and the result is
    // false because no view was taken out.
    if (!dock)
    {
        viewports.erase(id);
        deleteListeners(id);
        return false;
    }
    viewports.erase(id);
    dock->removeDock(false);
    if (!m_touch)
        if (CameraView* const view = dock->widget())
        {
            view->resetToolRibbon();
            view->showToolRibbon(true);
        }
    // Detaching must come before deleting, because attachListeners looks the listeners up in the
    // maps that deleteListeners empties.
    attachListeners(id, false);
    deleteListeners(id);
    force_relayout = true;
    updateCamerasClosable();
    return true;
}

bool CameraPane::removeCamera(DynamicPointer<Camera> const& camera)
{
    return camera ? removeCamera(camera->uuid()) : false;
}

void CameraPane::onViewDestroyed(UUID const& id, QObject const* dock)
{
    // The dock is half destroyed here: only its entry goes, nothing of it is called.
    auto const found = viewports.find(id);
    // An entry holding a different live dock belongs to a newer view of the same camera. If the id
    // was added again with dock B, the late end of dock A leaves B's entry alone.
    if (found == viewports.end() || (found->second && found->second.data() != dock))
        return;
    viewports.erase(id);
    // Does not go through setSelectedCamera, which would call into the view being destroyed.
    if (id == active_viewport)
    {
        active_viewport = UUID();
        if (!m_touch)
            m_toolbar->clear();
        setCameraActive(id, false);
        emit activeCameraChangedSignal();
    }
    deleteListeners(id);
    force_relayout = true;
    updateCamerasClosable();
}

// Works in two halves: the old view is stripped while active_viewport still names it, then the id
// is switched and the new view is dressed. Selecting the active id again changes nothing and sends
// no signal.
void CameraPane::setSelectedCamera(UUID id)
{
    if (id == active_viewport)
        return;
    if (CameraView* const main = mainViewport())
    {
        if (!m_touch)
            main->showToolRibbon(false);
        for (QPointer<QWidget> const& widget : m_widgets)
            if (widget)
                main->removeWidget(widget);
        if (QCustomDockWidget* const dock = mainViewportDock())
            dock->highlightDock(false);
        setCameraActive(active_viewport, false);
        if (!m_touch)
            m_toolbar->clear();
    }
    // An id without a view becomes the unset id. With A active, selecting such an id switches A
    // off, leaves the strip empty and sends the signal once.
    bool const known = hasViewport(id);
    active_viewport = known ? id : UUID();
    if (!m_touch)
        m_toolbar->clear();
    if (!known)
    {
        emit activeCameraChangedSignal();
        return;
    }
    // Asked for again, because active_viewport has changed since the first half.
    CameraView* const main = mainViewport();
    if (main != nullptr)
    {
        for (QPointer<QWidget> const& widget : m_widgets)
            if (widget)
                main->addWidget(widget);
        if (!m_touch)
            showActiveToolbar(main);
    }
    QCustomDockWidget* const dock = mainViewportDock();
    if (dock != nullptr)
        dock->highlightDock(!m_touch);
    setCameraActive(id, true);
    if (dock != nullptr)
        dock->showDock(true);
    // Sent last, when the widgets, the toolbar and the camera's active mark already agree.
    emit activeCameraChangedSignal();
}

// Clears the strip even for a null view, so a toolbar of an earlier view does not stay behind.
void CameraPane::showActiveToolbar(CameraView* view)
{
    m_toolbar->clear();
    if (view == nullptr)
        return;
    if (QWidget* const toolbar = view->cameraToolbar())
    {
        m_toolbar->addWidget(toolbar);
        toolbar->setVisible(true);
    }
}

void CameraPane::setCameraActive(UUID const& id, bool active)
{
    // An unset id or a camera the scene no longer has is passed over, so callers can hand in the
    // previous id without checking it.
    if (m_manager == nullptr || id == UUID() || !m_manager->hasCamera(id))
        return;
    DynamicPointer<Camera> const camera = m_manager->getCamera(id);
    // Leaves the camera alone when the value is already right, so its modified time moves on real
    // changes alone.
    if (!camera || camera->getProperty<bool>(DesignProperty::ACTIVE_CAMERA) == active)
        return;
    // One write lock covers both the property and the modified time.
    WLock const lock(m_manager->lockPtr());
    camera->setProperty(DesignProperty::ACTIVE_CAMERA, active);
    camera->updateDesignModifiedTime(Time::SystemTime());
}

// --- Theme, areas and widgets ----------------------------------------------------------------------------

void CameraPane::setTouchTheme(bool touch)
{
    if (touch == m_touch)
        return;
    // Where a dock goes depends on the theme, so the unchanged layout has to be run again.
    force_relayout = true;
    m_touch = touch;
    // Touch views keep their own toolbars; desktop views lend theirs to the shared strip while active.
    m_toolbar->clear();
    for (auto const& entry : viewports)
        if (CameraView* const view = ViewOf(entry.second.data()))
        {
            view->setTouchTheme(touch);
            if (touch)
                view->resetToolRibbon();
            view->showToolRibbon(touch);
        }
    m_container->clearAllSectionContent();
    m_toolbar->setVisible(!touch);
    Buffer<DockPointer> removed;
    // The call is virtual and lands in this class's layoutViews. That method takes its layout by
    // value, so the stored one can be rewritten during the run.
    ViewportManager* const base = this;
    base->layoutViews(ViewportManager::layout, m_manager, removed);
    // The strip was emptied above, and setSelectedCamera returns early for an unchanged id, so the
    // active view's toolbar has to be put back here.
    if (!touch)
        showActiveToolbar(mainViewport());
    if (m_manager == nullptr)
        return;
    // Views dropped by the run also lose their object in the scene.
    for (DockPointer const& dock : removed)
        if (CameraView* const view = ViewOf(dock.data()))
            m_manager->deleteObject(view->id());
}

void CameraPane::setRibbonArea(RibbonArea area)
{
    // Remembered for docks that addView takes in later.
    m_ribbon_area = area;
    for (auto const& entry : viewports)
        if (entry.second)
            entry.second->setRibbonArea(area);
}

// The widget is remembered even with no active view; setSelectedCamera then puts it on the next
// view that becomes active.
void CameraPane::addWidget(QPointer<QWidget> const& widget)
{
    if (CameraView* const main = mainViewport())
        main->addWidget(widget);
    m_widgets.add(widget);
}

void CameraPane::removeWidget(QPointer<QWidget> const& widget)
{
    if (CameraView* const main = mainViewport())
        main->removeWidget(widget);
    // Testing before the decrement lets the unsigned index run down to 0 and stop: size 3 visits
    // 2, 1, 0, and size 0 visits nothing. One entry is removed per call.
    for (std::uint32_t i = m_widgets.size(); i-- > 0;)
        if (m_widgets[i] == widget)
        {
            m_widgets.removeAt(i);
            break;
        }
}

void CameraPane::updateCamerasClosable() const
{
    // The answer depends on the number of views, so this method has to run after each change to
    // the map. Docks of cameras that are not user cameras keep their setting.
    bool const closable = CameraDocksClosable(m_touch, static_cast<std::uint32_t>(viewports.size()));
    for (auto const& entry : viewports)
    {
        Dock* const dock = entry.second.data();
        CameraView* const view = ViewOf(dock);
        if (view == nullptr)
            continue;
        DynamicPointer<Camera> const camera = view->camera();
        if (camera && camera->isUserCamera())
            dock->setClosable(closable);
    }
}

CustomDockButton* CameraPane::addCameraButton()
{
    if (m_add_button != nullptr)
        return m_add_button;
    // The pane is the timer's context object, so a click still waiting in the event loop is
    // dropped if the pane goes first.
    m_add_button = new CustomDockButton(_t("+ Add View"), m_container,
                                        [this]()
                                        {
                                            // Not from inside the tab's click: the layout run re-docks it.
                                            QTimer::singleShot(0, this, [this]() { addViewFromButton(); });
                                        });
    m_add_button->setParent(this);
    m_add_button->setIconID("plus");
    m_add_button->setTabFlat(true);
    return m_add_button;
}

void CameraPane::addViewFromButton()
{
    // Edits a copy; the stored layout changes through the layout run alone.
    ViewportLayout next = ViewportManager::layout;
    // The theme moves up one step per added view and stops at FOUR_PANELS, while the list of
    // formats keeps growing by one each time.
    if (next.theme < FOUR_PANELS)
        next.theme = ViewportLayoutTheme(next.theme + 1);
    ViewportFormat format;
    format.autoSetName();
    format.input_mode = 8;
    next.formats.add(format);
    Buffer<DockPointer> removed;
    ViewportManager* const base = this;
    base->layoutViews(next, m_manager, removed);
}

void CameraPane::makeCurrentConfigDefault()
{
    // Stores the theme alone, narrowed to one byte; the formats of the current layout are not
    // saved.
    ViewportOptions::viewport_layout_theme.value.set(std::uint8_t(cameraTheme()));
}

ViewportLayoutTheme CameraPane::cameraTheme() const
{
    return ViewportManager::layout.theme;
}

bool CameraPane::sharedToolbar() const
{
    return !m_touch;
}

QSize CameraPane::sizeHint() const
{
    QScreen const* const screen = QTTools::ScreenForWidget(this);
    if (screen == nullptr)
        return QWidget::sizeHint();
    QRect const geometry = screen->geometry();
    // On a screen of 1920 by 1080 this gives 1476 by 1080: 1920 / 1.3 is 1476.9, and the cast
    // drops the fraction.
    return QSize(static_cast<int>(geometry.width() / 1.3), geometry.height());
}

// --- Listeners -------------------------------------------------------------------------------------------

void CameraPane::createListeners(UUID id)
{
    addListener(m_selection_listeners, id, [this, id]() { onSelectionChanged(id); });
    // The pane switches its active view first and tells the camera manager afterwards.
    addListener(m_activation_listeners, id,
                [this, id]()
                {
                    setSelectedCamera(id);
                    if (m_manager != nullptr)
                        m_manager->cameraManager().selectCamera(id);
                });
}

void CameraPane::addListener(ListenerMap& listeners, UUID const& id, std::function<void()> function)
{
    // The listener already there is kept and the new function is discarded, so createListeners can
    // be called repeatedly for one camera.
    if (listeners.find(id) != listeners.end())
        return;
    // Being a child of the pane, a listener still in the maps when the pane goes is deleted with
    // the Qt tree. The captured map is a member of the pane, which is why the destructor cuts this
    // connection first.
    auto* const listener = new QTResourceListener(std::move(function), this);
    listeners.add(id, listener);
    // A listener deleted elsewhere takes its own entry with it, not a newer one of the same camera.
    m_destroy_connections.append(connect(listener, &QObject::destroyed, this,
                                         [&listeners, id, listener]()
                                         {
                                             auto const found = listeners.find(id);
                                             if (found != listeners.end() && found->second == listener)
                                                 listeners.erase(id);
                                         }));
}

void CameraPane::attachListeners(UUID const& id, bool attach)
{
    // Does nothing while the scene lacks the camera: its listeners then exist in the maps but
    // follow no controller.
    if (m_manager == nullptr || !m_manager->cameraManager().hasCamera(id))
        return;
    DynamicPointer<MouseController> const controller = m_manager->cameraManager().mouseController(id);
    if (!controller)
        return;
    // Ties each map to the counter that drives it, so that attaching and detaching use the same
    // pairs.
    std::pair<ListenerMap*, ResourceBase*> const pairs[] = {{&m_selection_listeners, &controller->selection_count},
                                                            {&m_activation_listeners, &controller->activation_count}};
    for (auto const& [listeners, resource] : pairs)
    {
        auto const found = listeners->find(id);
        if (found == listeners->end())
            continue;
        if (attach)
            resource->addListener(found->second, true);
        else
            resource->removeListener(found->second);
    }
}

void CameraPane::deleteListeners(UUID const& id)
{
    // Deleting a listener detaches it from whatever it still follows.
    for (ListenerMap* listeners : {&m_selection_listeners, &m_activation_listeners})
        if (auto const found = listeners->find(id); found != listeners->end())
        {
            // The pointer is copied out and the entry erased before the delete, so the destroyed
            // handler from addListener finds no entry and has nothing to do.
            QTResourceListener* const listener = found->second;
            listeners->erase(id);
            delete listener;
        }
}

bool CameraPane::hasListeners(UUID const& id) const
{
    return m_selection_listeners.find(id) != m_selection_listeners.end() &&
           m_activation_listeners.find(id) != m_activation_listeners.end();
}

std::size_t CameraPane::listenerCount() const
{
    // A camera with both listeners counts twice: three such cameras give 6.
    return m_selection_listeners.size() + m_activation_listeners.size();
}

void CameraPane::onSelectionChanged(UUID const& id)
{
    // Handles selections made in a view other than the active one. With A active and a selection
    // in B, A's toolbar is the one to update, so B's selection text and info are carried over to
    // A.
    if (active_viewport == UUID() || active_viewport == id || m_manager == nullptr)
        return;
    CameraView* const main = mainViewport();
    auto* const toolbar = main != nullptr ? qobject_cast<CameraToolbar*>(main->cameraToolbar()) : nullptr;
    if (toolbar == nullptr)
        return;
    CameraManager& cameras = m_manager->cameraManager();
    DynamicPointer<MouseController> const source = cameras.mouseController(id);
    DynamicPointer<MouseController> const target = cameras.mouseController(active_viewport);
    if (source && target)
        target->setSelectionText(source->selectionText());
    DynamicPointer<Camera> const camera = cameras.getCamera(id);
    if (camera)
        toolbar->updateSelection(camera->selectionInfo());
}

// --- Scene events ----------------------------------------------------------------------------------------

void CameraPane::onClearAllSlot()
{
    // The widgets on the active view and its toolbar belong to others: they leave before the views go.
    setSelectedCamera(UUID());
    // The docks are copied out and the map is emptied before any dock is deleted. onViewDestroyed,
    // called by each delete, then finds no entry and leaves the listeners alone.
    Buffer<DockPointer> const docks = views();
    viewports.clear();
    active_viewport = UUID();
    for (DockPointer const& dock : docks)
    {
        // A view takes its toolbar back so that the toolbar goes with it.
        if (CameraView* const view = ViewOf(dock.data()); view != nullptr && !m_touch)
            view->resetToolRibbon();
        delete dock.data();
    }
    // Only the views go: the cameras' listeners stay until their cameras or this pane go.
    ViewportManager::layout = ViewportLayout();
    force_relayout = true;
}

void CameraPane::onCameraDelete(UUID camera)
{
    if (hasViewport(camera))
    {
        // A weak pointer, so the steps after removeCamera are skipped if the dock is gone by then.
        QPointer<Dock> const dock = viewport(camera);
        removeCamera(camera);
        if (dock)
        {
            // Hidden now and destroyed later from the event loop. By then the map entry is gone,
            // so onViewDestroyed returns at its first test.
            dock->showDock(false);
            dock->deleteLater();
        }
    }
    if (viewports.size() < 2 && m_add_button != nullptr)
        m_add_button->removeButton();
    // Runs even if the camera had no view. Removing place 1 of four moves places 2 and 3 down to 1
    // and 2.
    if (std::uint32_t const place = layoutIndex(camera); place != c_no_place)
        ViewportManager::layout.formats.removeAt(place);
}
} // namespace KALTO
