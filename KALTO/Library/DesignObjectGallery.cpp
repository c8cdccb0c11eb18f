/*
 * Shows library objects, models and materials as a grid of buttons and keeps track of which are
 * selected. Callers fill it through setObjects, directly or by way of showActiveModels and
 * showActiveMaterials; it rebuilds the buttons and lets updateObject fill in title and icon.
 * Objects known to the model manager get a rendered picture: updateFromManager files a capture
 * request, OnPicture receives the image and posts it, and setPicture puts it on the button.
 * Library objects use the library's stored name and icon instead. The tables of buttons and
 * pending captures are shared with the delivering thread, so they are locked, m_buttons before
 * m_pending where both are held.
 */
#include "KALTO/Library/DesignObjectGallery.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <algorithm>
#include <mutex>

namespace KALTO
{
/// Shared with the picture callbacks: they hold it weakly and, while delivering, under its mutex, so the
/// gallery's destructor waits for a delivery that has begun and later ones find it gone.
struct DesignObjectGallery::Liveness
{
    std::mutex mutex;
    // Null once the destructor has run its last step; read and written under the mutex after
    // construction.
    DesignObjectGallery* gallery = nullptr;
};

namespace
{
QString GalleryText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}
} // namespace

// The gallery's own UUID goes into its capture ids, so two galleries showing the same object file
// requests with different ids.
DesignObjectGallery::DesignObjectGallery(QWidget* parent)
    : ButtonGallery(parent), m_gallery_id(UUID::CreateUUID()), m_liveness(std::make_shared<Liveness>())
{
    m_liveness->gallery = this;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

DesignObjectGallery::~DesignObjectGallery()
{
    // Cancelling comes before taking the liveness mutex: a graphics manager that waits for a
    // running delivery would deadlock if that delivery were itself waiting for this mutex.
    clear(false);
    std::lock_guard<std::mutex> const guard(m_liveness->mutex);
    m_liveness->gallery = nullptr;
}

// Asks the manager for a model, then a material, then a general object, and turns to the library
// last, so an open object's current name wins over its library name. An unknown id gives an empty
// name.
TranslatedString DesignObjectGallery::objectName(UUID const& id) const
{
    if (m_manager != nullptr)
    {
        if (Model const model = m_manager->model(id); model.isValid())
            return TranslatedString(model.displayName());
        if (Material const material = m_manager->material(id); material.isValid())
            return TranslatedString(material.displayName());
        if (DesignObject const object = m_manager->object(id); object.isValid())
        {
            // A general object keeps its name as serialized text, which has to be parsed back;
            // without a NAME property the name stays empty.
            TranslatedString name;
            String text;
            if (object.getProperty(DesignProperty::NAME, text))
                StringStream<TranslatedString>::fromString(text, name);
            return name;
        }
    }
    if (m_library != nullptr && m_library->hasID(id))
        return m_library->getName(id);
    return TranslatedString();
}

// Orders m_objects by translated name, descending, so "Wall" comes before "Door"; equal names keep
// their order. An id without a stored name sorts as empty text, thus last. Callers hold the
// m_buttons lock, since m_objects and m_names change under it.
void DesignObjectGallery::sortObjects()
{
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [this](UUID const& a, UUID const& b)
                     {
                         auto const name_a = m_names.find(a);
                         auto const name_b = m_names.find(b);
                         String const text_a = name_a != m_names.end() ? name_a->second.translation() : String();
                         String const text_b = name_b != m_names.end() ? name_b->second.translation() : String();
                         return text_a > text_b;
                     });
}

// Works in two passes: first the ids and names are recorded under the locks, then the buttons are
// made with the locks released, because button() and updateObject take them again. With
// keep_selection, selected ids that are not in the new list stay selected without a button.
void DesignObjectGallery::setObjects(Buffer<UUID> const& objects, bool keep_selection)
{
    clear(keep_selection);
    {
        WLock const buttons_lock(&m_buttons);
        WLock const pending_lock(&m_pending);
        for (UUID const& id : objects)
        {
            // A repeated id is dropped here: {A, B, A} gives two entries, and so two buttons.
            if (m_names.find(id) != m_names.end())
                continue;
            m_objects.add(id);
            m_names.add(id, objectName(id));
        }
        sortObjects();
    }
    // Loops over a copy because updateObject can reach sortObjects, which reorders m_objects when
    // a name has changed in the meantime.
    for (UUID const& id : Buffer<UUID>(m_objects))
    {
        if (button(id) != nullptr)
            continue;
        // The title and the "model" icon are placeholders until updateObject or a delivered
        // picture replaces them.
        Button* made = new Button(TranslatedString(String("T")), String(), this);
        made->setFunction([this, id](Button* pressed) { onButtonClicked(id, pressed); });
        made->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(made, &QWidget::customContextMenuRequested, this,
                [this, id, made](QPoint const& point) { showButtonMenu(id, made, point); });
        made->setCheckable(m_selection_mode != e_no_selection);
        made->setChecked(m_selection.contains(id));
        made->setIconName(String("model"));
        made->requestFixedState(true);
        {
            // The button must be in the table before updateObject runs: that looks it up by id and
            // returns if it is missing, and OnPicture drops images for ids without a button.
            WLock const buttons_lock(&m_buttons);
            m_buttons.add(id, made);
        }
        updateObject(id);
        addButton(made);
    }
    sortButtons();
    for (Button* shown : buttons())
        shown->show();
    updateGalleryLayout();
}

void DesignObjectGallery::clear()
{
    clear(false);
}

// Empties the button table first, so a picture arriving during the rest finds no button and is
// dropped. The buttons are deleted after the lock is released, from a separate list.
// keep_selection spares m_selection alone; buttons, captures, ids and names go in either case.
void DesignObjectGallery::clear(bool keep_selection)
{
    Buffer<Button*> gone;
    {
        WLock const buttons_lock(&m_buttons);
        for (auto const& [id, made] : m_buttons)
        {
            (void)id;
            gone.add(made);
        }
        m_buttons.clear();
    }
    for (Button* made : gone)
    {
        removeButton(made);
        delete made;
    }
    Buffer<DynamicPointer<CaptureInfo>> cancelled;
    {
        WLock const pending_lock(&m_pending);
        for (auto const& [id, capture] : m_pending)
        {
            (void)id;
            cancelled.add(capture);
        }
        m_pending.clear();
    }
    // Outside the table locks: a graphics manager may wait for a delivery that needs them.
    if (m_manager != nullptr && !cancelled.isEmpty())
    {
        if (GraphicsManagerBase* graphics = m_manager->graphicsManager())
        {
            for (DynamicPointer<CaptureInfo> const& capture : cancelled)
                graphics->cancelCapture(capture);
        }
    }
    if (!keep_selection)
        m_selection.clear();
    {
        WLock const buttons_lock(&m_buttons);
        WLock const pending_lock(&m_pending);
        m_objects.clear();
        m_names.clear();
    }
    ButtonGallery::clear();
}

Button* DesignObjectGallery::button(UUID const& id) const
{
    WLock const buttons_lock(&m_buttons);
    auto const found = m_buttons.find(id);
    return found != m_buttons.end() ? found->second : nullptr;
}

// Counts the requests filed by updateFromManager that neither OnPicture nor clear has taken out
// yet.
std::uint32_t DesignObjectGallery::pendingCaptureCount() const
{
    WLock const pending_lock(&m_pending);
    return static_cast<std::uint32_t>(m_pending.size());
}

// Reads the button's checked state as the state after the click. In single mode with A selected,
// clicking B unchecks A and reports {B}; clicking B again unchecks it and reports an empty buffer.
// Without selection the id is reported but not stored.
void DesignObjectGallery::onButtonClicked(UUID const& id, Button* pressed)
{
    switch (m_selection_mode)
    {
    case e_no_selection:
        emit onSelectedSignal(Buffer<UUID>{id});
        break;
    case e_single_selection:
        for (UUID const& selected_id : m_selection)
        {
            if (Button* other = button(selected_id); other != nullptr && other != pressed)
                other->setChecked(false);
        }
        m_selection.clear();
        if (pressed->isChecked())
            m_selection.add(id);
        emit onSelectedSignal(m_selection);
        break;
    case e_multiple_selection:
        if (pressed->isChecked())
        {
            if (!m_selection.contains(id))
                m_selection.add(id);
        }
        else
            m_selection.removeElement(id);
        emit onSelectedSignal(m_selection);
        break;
    }
}

void DesignObjectGallery::showButtonMenu(UUID const& id, Button* pressed, QPoint const& point)
{
    QPoint const global = pressed->mapToGlobal(point);
    Buffer<UUID> const ids{id};
    // With a manager, the shared context menu handles the clicked object alone, and
    // actionTriggered is called even when the menu was dismissed, then with a null action.
    if (m_manager != nullptr)
    {
        ContextMenuManager* menus = m_manager->contextMenuManager();
        QMenu menu;
        menus->buildMenu(&menu, ids, SelectionInfo());
        QAction* chosen = menu.isEmpty() ? nullptr : menu.exec(global);
        menus->actionTriggered(chosen, ids, SelectionInfo(), PopupInfo());
        return;
    }
    if (m_library == nullptr)
        return;
    QMenu menu;
    QAction* remove =
        menu.addAction(QTIconManager::GetIconResourceBlocking("delete"), GalleryText(_t("Remove From Library")));
    QAction* recompute =
        menu.addAction(QTIconManager::GetIconResourceBlocking("refresh"), GalleryText(_t("Recompute Object")));
    QAction* save = menu.addAction(QTIconManager::GetIconResourceBlocking("save"), GalleryText(_t("Save")));
    // exec runs a nested event loop in which the gallery may be deleted, so the pointer is checked
    // before members are touched again.
    QPointer<DesignObjectGallery> const alive(this);
    QAction* chosen = menu.exec(global);
    if (chosen == nullptr || alive.isNull())
        return;
    Buffer<UUID> const targets = m_selection_mode == e_multiple_selection ? m_selection : ids;
    if (chosen == remove)
        m_library->removeFromLibrary(targets);
    else if (chosen == recompute)
    {
        for (UUID const& target : targets)
            m_library->recomputeObject(target);
    }
    else if (chosen == save)
        emit saveRequestedSignal(targets);
}

// Also the slot for the manager's refresh signal, which may name objects not shown here; those
// return at once. The manager is asked before the library, so an object in both shows its live
// state.
void DesignObjectGallery::updateObject(UUID id)
{
    Button* shown = button(id);
    if (shown == nullptr)
        return;
    if (m_manager != nullptr && m_manager->hasObjectID(id, false))
    {
        updateFromManager(id);
        return;
    }
    if (m_library != nullptr && m_library->hasID(id))
    {
        shown->setTitle(TranslatedString(m_library->getName(id).translation().insertNewLines(18)));
        shown->setIconName(m_library->getIcon(id));
    }
}

void DesignObjectGallery::updateFromManager(UUID const& id)
{
    Button* shown = button(id);
    if (shown == nullptr)
        return;
    TranslatedString const name = objectName(id);
    {
        WLock const buttons_lock(&m_buttons);
        auto const stored = m_names.find(id);
        // Re-sorting is needed just when the name differs from the stored one.
        if (stored == m_names.end() || stored->second != name)
        {
            m_names.add(id, name);
            sortObjects();
        }
    }
    shown->setTitle(TranslatedString(name.translation().insertNewLines(18)));

    DynamicPointer<CaptureInfo> capture(new CaptureInfo());
    capture->size = Vector<2, std::uint32_t>(256u, 256u);
    capture->referenceSize = 256.0;
    capture->orientation = Vector<3, double>(0.0, 0.0, 0.0);
    capture->snapLocation = SnapLocation(23);
    capture->object = id;
    capture->background = 0xFFFFFFu;
    capture->orthographic = false;
    capture->autoCrop = true;
    capture->id = m_gallery_id.appendUUID(id);
    std::weak_ptr<Liveness> const liveness = m_liveness;
    // The callback captures a weak reference and the id instead of this, so it may outlive the
    // gallery and then does nothing.
    capture->callback = [liveness, id](QImage const& image) { OnPicture(liveness, id, image); };
    bool filed = false;
    {
        // The lock is released before requestCapture, since a delivery made during that call would
        // need m_pending itself.
        WLock const pending_lock(&m_pending);
        if (m_pending.find(id) == m_pending.end())
        {
            m_pending.add(id, capture);
            filed = true;
        }
    }
    // A request already on its way renders the object as it is then; a second one would only race it.
    if (!filed || m_manager == nullptr)
        return;
    if (GraphicsManagerBase* graphics = m_manager->graphicsManager())
        graphics->requestCapture(capture);
}

void DesignObjectGallery::OnPicture(std::weak_ptr<Liveness> const& liveness, UUID const& id, QImage const& image)
{
    std::shared_ptr<Liveness> const alive = liveness.lock();
    if (!alive)
        return;
    // Held to the end of the delivery, which keeps the destructor from finishing and the raw
    // gallery pointer valid meanwhile.
    std::lock_guard<std::mutex> const guard(alive->mutex);
    DesignObjectGallery* gallery = alive->gallery;
    if (gallery == nullptr)
        return;
    WLock const buttons_lock(&gallery->m_buttons);
    if (gallery->m_buttons.find(id) == gallery->m_buttons.end())
        return;
    // Pixmaps belong to the user-interface thread: the image travels, the pixmap is made there.
    QImage const copy = image;
    QTTools::postToThread([gallery, id, copy]() { gallery->setPicture(id, copy); }, gallery);
    // Taking the id out lets the next updateObject file a fresh request; until then further ones
    // are skipped.
    WLock const pending_lock(&gallery->m_pending);
    gallery->m_pending.erase(id);
}

// Looks the button up again, because clear may have run between the posting and this call.
void DesignObjectGallery::setPicture(UUID const& id, QImage const& image)
{
    WLock const buttons_lock(&m_buttons);
    auto const found = m_buttons.find(id);
    if (found == m_buttons.end())
        return;
    found->second->setIconName(String());
    found->second->setIcon(QIcon(QPixmap::fromImage(image)));
}

// Unchecks the old selection before storing the new one without duplicates. Ids with no button are
// kept too, and setObjects checks their buttons if they appear later with keep_selection. The
// signal goes out even if nothing changed, so a directly connected slot that calls back here would
// recurse.
void DesignObjectGallery::setSelected(Buffer<UUID> const& objects)
{
    for (UUID const& id : m_selection)
    {
        if (Button* shown = button(id))
            shown->setChecked(false);
    }
    m_selection.clear();
    for (UUID const& id : objects)
    {
        if (!m_selection.contains(id))
            m_selection.add(id);
    }
    for (UUID const& id : m_selection)
    {
        if (Button* shown = button(id))
            shown->setChecked(true);
    }
    emit onSelectedSignal(objects);
}

// Prefers the open model and otherwise loads the object from the library; ids that yield no valid
// model are skipped.
Buffer<Model> DesignObjectGallery::getSelectedModels() const
{
    Buffer<Model> models(m_selection.size());
    for (UUID const& id : m_selection)
    {
        if (m_manager != nullptr)
        {
            if (Model const model = m_manager->model(id); model.isValid())
            {
                models.add(model);
                continue;
            }
        }
        if (m_library != nullptr && m_library->hasID(id))
        {
            Model const loaded = m_library->loadObject(id, true);
            if (loaded.isValid())
                models.add(loaded);
        }
    }
    return models;
}

void DesignObjectGallery::showActiveMaterials(bool keep_selection)
{
    Buffer<UUID> ids;
    if (m_manager != nullptr)
    {
        // The read lock covers the walk over the model tree and ends before setObjects. A material
        // met under two roots is added twice, and setObjects drops the repeat.
        RLock const lock = m_manager->readLock();
        for (UUID const& root : m_manager->getRootObjectIDs(false))
        {
            for (Material const& material : m_manager->modelOrLayer(root).getMaterialDescendents(false))
            {
                if (material.isListedInGalleries())
                    ids.add(material.uuid());
            }
        }
    }
    setObjects(ids, keep_selection);
}

void DesignObjectGallery::showActiveModels(bool keep_selection)
{
    Buffer<UUID> ids;
    if (m_manager != nullptr)
    {
        RLock const lock = m_manager->readLock();
        for (UUID const& root : m_manager->getRootObjectIDs(false))
        {
            for (Model const& model : m_manager->modelOrLayer(root).getDescendents(true, false))
            {
                if (!model.isTreeVisible())
                    continue;
                // Mirrors the model tree: a model is listed if it has no parent or its direct
                // parent is expanded, so children of a collapsed parent are left out.
                Model const parent = model.getParent();
                if (!parent.isValid() || parent.isTreeExpanded())
                    ids.add(model.uuid());
            }
        }
    }
    if (m_library != nullptr)
        ids.addAll(m_library->getIDs());
    setObjects(ids, keep_selection);
}

void DesignObjectGallery::setSelectionMode(SelectionMode mode)
{
    if (mode != m_selection_mode)
    {
        m_selection_mode = mode;
        for (Button* shown : buttons())
        {
            shown->setCheckable(mode != e_no_selection);
            shown->setChecked(false);
        }
    }
    // Drops a selection the new mode cannot hold: two ids in single mode, or one id in
    // no-selection mode, empty it completely.
    if ((mode == e_single_selection && m_selection.size() > 1) || (mode == e_no_selection && !m_selection.isEmpty()))
        m_selection.clear();
}

void DesignObjectGallery::setModelManager(QTModelManager* manager)
{
    if (manager == m_manager)
        return;
    disconnect(m_refresh_connection);
    // Must come before the pointer changes, because clear cancels the pending captures through the
    // old manager. The gallery then stays empty until it is filled again.
    clear();
    m_manager = manager;
    if (m_manager != nullptr)
        m_refresh_connection =
            connect(m_manager, &QTModelManager::onRefreshObject, this, &DesignObjectGallery::updateObject);
}

void DesignObjectGallery::resizeEvent(QResizeEvent* event)
{
    ButtonGallery::resizeEvent(event);
}
} // namespace KALTO
