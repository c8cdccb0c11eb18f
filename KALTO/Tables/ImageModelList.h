#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <functional>

namespace KALTO
{
class Button;
class Camera;
class Exception;
class File;
class FileChooserDialog;
class QTDesignObject;

/// The images and videos of the project: a thumbnail, the name and the name of the object each belongs to.
/// On request it offers one camera button per live camera stream (a camera view whose saved screenshots
/// and videos become new image and video objects) and "Open Image" (chosen picture files become image
/// objects). Bound to a parent object, it lists and makes only the parent's direct image and video
/// children, without a search line and without the owner column. Each new object opens its properties in
/// the creation style. New rows come with the model manager's announcements. User-interface thread only.
class ImageModelList : public DesignPropertyTable
{
    Q_OBJECT

  public:
    explicit ImageModelList(QWidget* parent);
    ImageModelList(QTModelManager* manager, QWidget* parent);

    void setModelManager(QTModelManager* manager) override;
    /// Binds the list to the parent and takes its model manager; an empty pointer unbinds it (every image
    /// and video, the search shown) and keeps the manager.
    void setImageParent(DynamicPointer<QTDesignObject> const& parent);
    [[nodiscard]] DynamicPointer<QTDesignObject> const& imageParent() const { return m_parent; }

    /// One button per camera stream known now.
    void addTakeImageButton();
    void addOpenFileButton();
    /// Makes an image object of the picture file and asks for its properties; a file that cannot be read
    /// shows an error and makes nothing. Nothing without a model manager.
    void createImageModelFromFile(File const& file, PopupInfo popup);
    /// Moves the video file into a new video object's cache and asks for its properties. Nothing without a
    /// model manager.
    void createVideoModelFromFile(File const& file, PopupInfo popup);

    /// The image file chooser; null before the first "Open Image".
    [[nodiscard]] FileChooserDialog* imageChooser() const { return m_image_chooser; }

  protected:
    void setupImageTable();

  private:
    void takeImage(DynamicPointer<Camera> const& camera, Button* button);
    void openImages(Button* button);
    void addChosenImages(QPointer<Button> const& origin);
    /// A new object of the file, a child of the parent when bound, else a new scene; invalid when the
    /// bound parent is gone. The lock is held by the caller.
    [[nodiscard]] Model newObject(File const& file);
    void announce(Model const& object, PopupInfo const& popup);
    /// Makes the object of the file, named after it, lets take turn it into its kind and take the file,
    /// then adds it and asks for its properties; an exception of take drops the object and is shown.
    void makeFromFile(File const& file, PopupInfo const& popup, std::function<void(Model const&)> const& take);
    /// Takes back an object whose file failed and shows the error.
    void dropUnmade(Model const& made, Exception const& error);

    DynamicPointer<QTDesignObject> m_parent;
    FileChooserDialog* m_image_chooser = nullptr;
};
} // namespace KALTO
