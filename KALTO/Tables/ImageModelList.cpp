/*
 * Lists image and video models and makes new ones from picture files and camera views. Both
 * sources end in makeFromFile, which creates the object under the manager's write lock, lets a
 * small function take the file into it, and then either announces the object or drops it. m_parent
 * steers the whole class: it decides which rows are listed, whether the owner column and the
 * search show, and whether a new object is a child or a scene of its own. Rows are never inserted
 * here; they follow from addModel.
 */
#include "KALTO/Tables/ImageModelList.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/ImportExport/ImageFileFormats.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/TableParent.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Models/VideoModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Cameras/PhysicalCameraViewOptions.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QHeaderView>
#include <QMessageBox>

namespace KALTO
{
namespace
{
/// Every image model of the manager, then every video model.
Buffer<UUID> ImageAndVideoModels(QTModelManager const* manager)
{
    Buffer<UUID> ids;
    if (manager == nullptr)
        return ids;
    for (String const& type : {ImageModel::TypeName(), VideoModel::TypeName()})
        for (UUID const& id : manager->getModelIDsByType(type))
            ids.add(id);
    return ids;
}

QString ImageListText(TranslatedString const& text)
{
    return StringStream<QString>::fromString(text.translation());
}
} // namespace

ImageModelList::ImageModelList(QWidget* parent) : DesignPropertyTable(parent)
{
    setupImageTable();
    setWindowTitle(ImageListText(_t("Images")));
}

ImageModelList::ImageModelList(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    setupImageTable();
    Buffer<UUID> const ids = ImageAndVideoModels(manager);
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
    setWindowTitle(ImageListText(_t("Images")));
}

void ImageModelList::setupImageTable()
{
    ModelTableColumnSpec icon{DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents)};
    // A single space counts as a title; an empty one would make the column fall back to the
    // parameter's display name.
    icon.title = TranslatedString(String(" "));
    icon.may_edit = false;
    m_model->addColumn(icon);
    m_model->addColumn(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), false);
    // The path's only step has relation 0, which ModelTableColumnSpec::getTarget follows to the
    // parent. The cell therefore shows the owner's name, and an edit writes to the owner, not to
    // the image.
    ModelTableColumnSpec owner(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                               Buffer<ModelTableColumnSpec::RelativePathObject>{{0, String(), {}}});
    owner.title = _t("Image");
    owner.may_edit = true;
    m_model->addColumn(owner);
    m_view->horizontalHeader()->hide();
    m_model->setAddedFilter(
        [this](Model const& model)
        {
            // Reads m_parent when called, so the filter stays right after setImageParent binds
            // another object.
            return TableParent::Accepts(m_parent, model) &&
                   (model.isOfType(ImageModel::TypeName()) || model.isOfType(VideoModel::TypeName()));
        });
}

void ImageModelList::setModelManager(QTModelManager* manager)
{
    m_model_manager = manager;
    m_model->setModelManager(manager);
    m_search->setManager(manager);
    // The parent's children take precedence over the manager's models, and the search gets the
    // same ids as the table so that both cover the same objects.
    Buffer<UUID> const ids = m_parent
                                 ? TableParent::ChildIDs(m_parent, {ImageModel::TypeName(), VideoModel::TypeName()})
                                 : ImageAndVideoModels(manager);
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
    showSearch(!m_parent);
}

void ImageModelList::setImageParent(DynamicPointer<QTDesignObject> const& parent)
{
    m_parent = parent;
    // Index 2 is the owner column, after icon (0) and name (1) in setupImageTable. A column put in
    // before it must change this number.
    m_view->setColumnHidden(2, static_cast<bool>(m_parent));
    // Comes after m_parent is set, since setModelManager reads it. When unbinding, the present
    // manager is passed again just to reload the rows.
    setModelManager(m_parent ? m_parent->manager() : m_model_manager);
}

void ImageModelList::addTakeImageButton()
{
    for (DynamicPointer<Camera> const& camera : ViewportFactory::AvailableCameraStreams())
    {
        // An empty entry gets no button, as the button's text is read from the camera.
        if (!camera)
            continue;
        addNewButton([this, camera](Button* button) { takeImage(camera, button); },
                     TranslatedString(camera->displayName()), "camera");
    }
}

void ImageModelList::takeImage(DynamicPointer<Camera> const& camera, Button* button)
{
    // The camera may have gone since its button was made; a null view is answered with a message
    // and nothing is connected.
    CameraView* const view = ViewportFactory::CreateView(camera, m_model_manager, true, nullptr);
    if (view == nullptr)
    {
        QTTools::ShowMessageBox(
            _t("Camera not found"), _t("Camera no longer detected on system"),
            QFlags<QTTools::StandardButton>(QMessageBox::Ok), [](QTTools::StandardButton, PopupInfo) {}, PopupInfo());
        return;
    }
    // The table is the context object of both connections, so they end with it and a view that
    // lives longer cannot call into a deleted table.
    connect(view, &CameraView::onScreenshotSaved, this,
            [this](File const& file) { createImageModelFromFile(file, PopupInfo()); });
    connect(view, &CameraView::onVideoSaved, this,
            [this](File const& file) { createVideoModelFromFile(file, PopupInfo()); });
    view->setWindowTitle(ImageListText(_t("Camara")));
    // Here the view is its own context: the lambda uses nothing but the view and must end with it.
    connect(view, &CameraView::viewHiddenSignal, view,
            [view]()
            {
                PopupInfo hide;
                hide.setFlag(PopupInfo::e_third);
                QTTools::HideDialog(view, hide);
            });
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first);
    popup.setFlag(PopupInfo::e_second);
    popup.setFlag(PopupInfo::e_third);
    QTTools::ShowDialog(view, popup, PopupInfo());
}

void ImageModelList::addOpenFileButton()
{
    addNewButton([this](Button* button) { openImages(button); }, _t("Open Image"), "open");
}

void ImageModelList::openImages(Button* button)
{
    // Creation and connection happen only on the first press. A second connection would make every
    // chosen image twice.
    if (m_image_chooser == nullptr)
    {
        File state = FileResource::PathToUserSettings();
        state.append(String("image_files.ini"));
        m_image_chooser = new FileChooserDialog(state, false, this);
        QPointer<Button> const origin(button);
        connect(m_image_chooser, &FileChooserDialog::finishedSignal, m_image_chooser,
                [this, origin]() { addChosenImages(origin); });
        m_image_chooser->setOptions(ReadableImageFileFormats(), false);
    }
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first);
    m_image_chooser->autoShowDialog(popup);
}

void ImageModelList::addChosenImages(QPointer<Button> const& origin)
{
    // Each file is handled alone: one that cannot be taken shows its error, and the loop goes on
    // to the next. The chooser is hidden after the last.
    for (File const& file : m_image_chooser->getSelected())
        createImageModelFromFile(file, PopupInfo(origin.data()));
    QTTools::HideDialog(m_image_chooser, PopupInfo(origin.data()));
}

Model ImageModelList::newObject(File const& file)
{
    if (!m_parent)
        return Scene(file, nullptr);
    Model const parent = TableParent::ModelOf(m_parent);
    return parent.isValid() ? parent.createChild() : Model();
}

void ImageModelList::announce(Model const& object, PopupInfo const& popup)
{
    // The object must be registered before its properties are asked for, because the settings name
    // it only by its id.
    m_model_manager->addModel(object);
    ShowPropertiesSettings settings(object.uuid(), popup);
    settings.setupForStyle(DesignDialogStyle::create_cancel);
    m_model_manager->ShowProperties(settings);
    if (m_parent)
        TableParent::ModelOf(m_parent).updateDesignModifiedTime(Time::SystemTime());
}

void ImageModelList::dropUnmade(Model const& made, Exception const& error)
{
    // A child of the parent is in its tree already; a new scene was never added.
    if (m_parent)
        made.deleteModel(true, false);
    // The log is optional; without a log manager the error dialog still appears, with a null log.
    LogManager* const logs = m_model_manager->logManager();
    QTErrorDialog::CreateErrorDialog(error, logs != nullptr ? logs->defaultLog() : nullptr);
}

void ImageModelList::makeFromFile(File const& file, PopupInfo const& popup,
                                  std::function<void(Model const&)> const& take)
{
    if (m_model_manager == nullptr)
        return;
    // Held from the creation to the announcement or the removal, so nobody who takes the manager's
    // lock meets a half-made object. newObject relies on it being held.
    WLock const lock = m_model_manager->writeLock();
    Model const made = newObject(file);
    if (!made.isValid())
        return;
    made.setProperty(DesignProperty::NAME, file.getPath(File::NAME));
    try
    {
        take(made);
    }
    catch (Exception const& error)
    {
        // A file that cannot be taken makes no object.
        dropUnmade(made, error);
        return;
    }
    announce(made, popup);
}

void ImageModelList::createImageModelFromFile(File const& file, PopupInfo popup)
{
    // Capturing the file by reference is enough, because makeFromFile calls the function before it
    // returns and does not keep it.
    makeFromFile(file, popup, [&file](Model const& made) { ImageModel(made).setImageFile(file); });
}

void ImageModelList::createVideoModelFromFile(File const& file, PopupInfo popup)
{
    makeFromFile(file, popup,
                 [&file](Model const& made)
                 {
                     VideoModel const video(made);
                     // The order matters: the file is moved to the cache path first, and only then
                     // is the video pointed at that path. An Exception from either step leads to
                     // dropUnmade.
                     File cache = video.videoCache();
                     File source = file;
                     source.moveTo(cache, true);
                     video.setVideoFile(cache, true, PhysicalCameraViewOptions::write_video_to_memory.value.get());
                 });
}
} // namespace KALTO
