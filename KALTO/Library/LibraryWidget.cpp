/*
 * Shows the library in a dock and turns a picked object into a copy that the user places in the
 * open project. A selection runs through placeSelection, which ends the previous placement, loads
 * the object, adds a copy to the project and hands it to the edit controller. When the controller
 * reports the end, the selection is cleared, which runs placeSelection again with nothing
 * selected. Meanwhile the size fields let sizeEdited rescale the active copy through the
 * controller's original transform. The controller can outlive the widget, so its finish callback
 * is removed on destruction and holds only a guarded pointer.
 */
#include "KALTO/Library/LibraryWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Library/DesignObjectChooser.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
/// The library dock's content for the window manager, from this class's own source.
struct LibraryWidgetRegistrar
{
    // Only stores the factory function. The widget is made when that function is called, and
    // without a model manager it returns null instead of a widget.
    LibraryWidgetRegistrar()
    {
        WindowContent::Fill(WindowContent::Get().library.createLibraryWidget,
                            std::function<QWidget*(QTWindowManager&)>(
                                [](QTWindowManager& windows) -> QWidget*
                                {
                                    QTModelManager* const manager = windows.modelManager();
                                    if (manager == nullptr)
                                        return nullptr;
                                    return new LibraryWidget(manager, manager->editManager(), nullptr);
                                }));
    }
};
// Constructing this object is what registers the dock. That happens during static initialisation,
// whose order between source files is not fixed, so WindowContent::Get() has to work that early.
LibraryWidgetRegistrar const library_widget_registrar;

/// The extents along x, y and z of the bounds carried by the transform; NaN without bounds.
Vector<3, double> LibraryCopyExtents(Bounds<3, double, Vertex<3, double>> const& bounds,
                                     Matrix<double, 4, 4> const& transform)
{
    // NaN marks missing bounds, apart from a real extent of zero. sizeEdited tests for it and
    // gives up.
    Vector<3, double> extents = Vector<3, double>::Filled(std::nan(""));
    if (!bounds.isValid())
        return extents;
    Vector<3, double> low = Vector<3, double>::Filled(INFINITY);
    Vector<3, double> high = Vector<3, double>::Filled(-INFINITY);
    // All eight corners are carried over because a rotation changes which of them are outermost. A
    // box of 2 by 1 by 1 turned a quarter about z measures 1 by 2 by 1.
    for (unsigned corner = 0; corner < 8; ++corner)
    {
        Vertex<3, double> point;
        for (unsigned axis = 0; axis < 3; ++axis)
            point[axis] = (corner >> axis & 1u) != 0 ? bounds.maximum()[axis] : bounds.minimum()[axis];
        Vertex<3, double> const moved = transform * point;
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], moved[axis]);
            high[axis] = std::max(high[axis], moved[axis]);
        }
    }
    for (unsigned axis = 0; axis < 3; ++axis)
        extents[axis] = high[axis] - low[axis];
    return extents;
}
} // namespace

LibraryWidget::LibraryWidget(QTModelManager* manager, DynamicPointer<ModelEditController> const& controller, QWidget*)
    : QWidget(nullptr), m_container(new ContainerWidget(this)), m_size_fields(new PointWidget(this)),
      m_controller(controller), m_model_manager(manager)
{
    auto* const layout = new QVBoxLayout();
    layout->addWidget(m_container, 1);
    setWindowTitle(StringStream<QString>::fromString(_t("Library").translation()));

    // May be null: the signals are connected only when there is a library.
    DynamicPointer<LibraryManager> const library = manager->libraryManager();
    m_browser = new DesignObjectChooser(library.get(), nullptr);
    m_browser_dock = new QCustomDockWidget(m_browser, RibbonArea(2), m_container);
    m_browser_dock->setTitle(_t("Models"));
    m_browser->setSelectionMode(DesignObjectGallery::e_single_selection);

    m_size_fields->setUnitToApplicationDistanceUnit();
    char const* const labels[3] = {"Length", "Width", "Height"};
    for (unsigned axis = 0; axis < 3; ++axis)
        m_size_fields->field(axis)->setTitle(_t(labels[axis]));
    layout->addWidget(m_size_fields);
    connect(m_size_fields, &PointWidget::editingFinished, this, &LibraryWidget::sizeEdited);

    m_browser_dock->setDockArea(DropArea(2), nullptr);
    reloadBrowser();
    if (library)
    {
        // Passing this as context ends the connection with the widget and runs the reload in the
        // widget's thread. That matters because modelAdded can come from the thread that answers
        // an icon capture.
        connect(library.get(), &LibraryManager::modelAdded, this, [this](UUID) { reloadBrowser(); });
        connect(library.get(), &LibraryManager::modelRemoved, this, [this](UUID) { reloadBrowser(); });
    }
    m_browser_dock->showDock(true);
    // Stays hidden until placeSelection has an object whose size can be shown.
    m_size_fields->setVisible(false);

    // The click handler is empty on purpose: only the checked state counts, and placeSelection
    // reads it when a placement starts.
    m_rubber_stamp = new Button(
        _t("Rubber Stamp"), String("stamp"), [](Button*) {}, nullptr);
    m_rubber_stamp->setCheckable(true);
    m_browser->addButton(m_rubber_stamp);

    connect(m_browser, &DesignObjectChooser::onSelectedSignal, this,
            [this](Buffer<UUID> selection) { placeSelection(selection); });
    setLayout(layout);
}

LibraryWidget::~LibraryWidget()
{
    // A placement still under way must not call back into a widget that is gone.
    if (m_controller)
        m_controller->setFinishCallback(std::function<void(bool, UUID)>());
}

void LibraryWidget::reloadBrowser()
{
    m_browser->updateFromArchive(true, false, false);
}

void LibraryWidget::resetController()
{
    // Removed before reset(), so that a finish reported while resetting cannot run the previous
    // placement's callback and clear the selection just made. Callers must have checked that there
    // is a controller.
    m_controller->setFinishCallback(std::function<void(bool, UUID)>());
    m_controller->reset();
    if (m_controller->mode() != ModelEditController::NO_EDIT)
        m_controller->setMode(ModelEditController::NO_EDIT);
}

void LibraryWidget::placeSelection(Buffer<UUID> const& selection)
{
    // The last selected id counts, and an empty selection gives the unset id, which loads nothing
    // below.
    m_current_object = selection.isEmpty() ? UUID() : selection[selection.size() - 1];
    if (!m_controller)
        return;
    // Comes before the new object is looked at, so an empty or unreadable selection also ends the
    // placement under way.
    resetController();

    DynamicPointer<LibraryManager> const library = m_model_manager->libraryManager();
    Model loaded;
    if (library && m_current_object != UUID() && library->hasID(m_current_object))
        loaded = library->loadObject(m_current_object, true);
    // A damaged file is no object to place either.
    if (!loaded.isValid())
    {
        ResizeVisibleAnimation::run(m_size_fields, false, false);
        return;
    }
    // loadObject may hand out the same registry object each time, so the project gets a separate
    // copy and the library's object stays as loaded.
    Scene const copy{TranslatedString()};
    copy.copyFrom(loaded, true, false, true);

    m_size_fields->setPoint(LibraryCopyExtents(copy.getSelectionBounds(), copy.getTransform()));
    ResizeVisibleAnimation::run(m_size_fields, true, false);

    m_controller->setMode(m_rubber_stamp->isChecked() ? ModelEditController::RUBBER_STAMP : ModelEditController::PLACE);
    // The copy has to be in the project before its id goes to the controller; sizeEdited later
    // finds it there by the same id.
    m_model_manager->addModel(copy);
    m_controller->setActiveModel(copy.uuid());

    QPointer<LibraryWidget> const self(this);
    // Installed last, so the mode change and the activation above run without a finish callback.
    m_controller->setFinishCallback(
        [self](bool, UUID)
        {
            // Posted instead of run at once: clearing the selection leads to resetController,
            // which replaces this very callback, and that must not happen while it is still
            // executing. The widget may be gone by the time the posted call runs, hence the null
            // test inside.
            QTTools::postToThread(
                [self]()
                {
                    if (self.isNull())
                        return;
                    // Reports the empty selection, which runs the placement handler once more.
                    self->m_browser->gallery()->setSelected(Buffer<UUID>());
                    ResizeVisibleAnimation::run(self->m_size_fields, false, false);
                });
        });
}

void LibraryWidget::sizeEdited()
{
    if (!m_controller)
        return;
    Vector<3, double> const wanted = m_size_fields->getPoint();
    Model const model = m_model_manager->model(m_controller->activeModel());
    if (!model.isValid())
        return;
    // Sizes are measured against the controller's original transform, the same one that is scaled
    // and stored below, so measurement and change share one basis.
    Matrix<double, 4, 4> const original = m_controller->originalTransform();
    Vector<3, double> extents;
    {
        // The read lock covers only the bounds and is gone before the write lock is taken below.
        RLock const lock = m_model_manager->readLock();
        extents = LibraryCopyExtents(model.getSelectionBounds(), original);
    }
    Vector<3, double> scale = Vector<3, double>::Filled(1.0);
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        // Every return in this loop comes before the transform is set, so a rejected entry on one
        // axis leaves the other axes unchanged too.
        if (std::isnan(extents[axis]))
            return;
        // A flat object has no extent to scale on this axis and the division would not give a
        // finite factor. The factor stays 1 and the number typed for this axis has no effect.
        if (extents[axis] == 0.0)
            continue;
        // Zero, negative or no number would make the copy singular or mirrored: such an edit is dropped.
        if (!std::isfinite(wanted[axis]) || wanted[axis] <= 0.0)
            return;
        // An extent of 2 with 3 entered gives 1.5. The next edit measures 3, so entering 3 again
        // gives 1 and changes nothing.
        scale[axis] = wanted[axis] / extents[axis];
    }
    // The scale stands on the left and so acts after the original transform, along the axes in
    // which the extents were measured. A rotated copy therefore gets exactly the sizes entered,
    // not sizes along its own axes.
    m_controller->setOriginalTransform(Matrix<double, 4, 4>::Identity().scale(scale) * original);
    WLock const lock = m_model_manager->writeLock();
    model.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
