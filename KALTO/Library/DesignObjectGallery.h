#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Views/ButtonGallery.h"

#include <QImage>
#include <QMetaObject>
#include <cstdint>
#include <memory>

class QPoint;

namespace KALTO
{
class Button;
class LibraryManager;
class QTModelManager;

/// A grid of large buttons, one per design object, each with the object's name and a picture: rendered
/// off-screen for objects of the open project, the library's icon for library objects. Reports clicks
/// and selections, offers the object context menu per button and follows refreshes of its objects.
///
/// The objects are kept greatest name first; a picture request is keyed by the gallery's own id joined
/// with the object's, so two galleries never answer each other. Pictures arrive on a capture thread: the
/// button and pending-request tables are guarded by the lock registry on their addresses, the widget work
/// is posted to the user-interface thread, and a picture arriving after its button (or the gallery) is gone
/// is dropped. Everything else runs on the user-interface thread.
class DesignObjectGallery : public ButtonGallery
{
    Q_OBJECT

  public:
    enum SelectionMode : std::uint32_t
    {
        /// A click reports the clicked object; nothing is checked.
        e_no_selection = 0,
        e_single_selection = 1,
        e_multiple_selection = 2
    };

    explicit DesignObjectGallery(QWidget* parent = nullptr);
    /// Cancels the pending pictures; a picture delivered later finds the gallery gone.
    ~DesignObjectGallery() override;

    /// Shows exactly these objects (each once); keep_selection keeps the earlier selection.
    void setObjects(Buffer<UUID> const& objects, bool keep_selection);
    /// The open project's materials that are offered in galleries.
    void showActiveMaterials(bool keep_selection);
    /// The open project's tree models whose parent is expanded in the tree, then the library's objects.
    void showActiveModels(bool keep_selection);
    void clear() override;
    void clear(bool keep_selection);

    void setSelectionMode(SelectionMode mode);
    [[nodiscard]] SelectionMode selectionMode() const { return m_selection_mode; }
    void setSelected(Buffer<UUID> const& objects);
    /// The selected ids in the order they were selected.
    [[nodiscard]] Buffer<UUID> selected() const { return m_selection; }
    /// One model per selected id: the project's model, else the library's; ids of neither are left out.
    [[nodiscard]] Buffer<Model> getSelectedModels() const;

    void setModelManager(QTModelManager* manager);
    void setLibraryManager(LibraryManager* library) { m_library = library; }
    [[nodiscard]] QTModelManager* modelManager() const { return m_manager; }
    [[nodiscard]] LibraryManager* libraryManager() const { return m_library; }

    /// The name used for titles and ordering; empty for an object nobody knows.
    [[nodiscard]] TranslatedString objectName(UUID const& id) const;
    [[nodiscard]] UUID const& galleryID() const { return m_gallery_id; }
    /// The objects shown, in order.
    [[nodiscard]] Buffer<UUID> const& objects() const { return m_objects; }
    /// The button of an object; null when it has none.
    [[nodiscard]] Button* button(UUID const& id) const;
    [[nodiscard]] std::uint32_t pendingCaptureCount() const;

  signals:
    void onSelectedSignal(Buffer<UUID> ids);
    void saveRequestedSignal(Buffer<UUID> ids);

  public slots:
    void updateObject(UUID id);

  protected:
    void updateFromManager(UUID const& id);
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Liveness;

    void onButtonClicked(UUID const& id, Button* button);
    void showButtonMenu(UUID const& id, Button* button, QPoint const& point);
    /// Greatest name first.
    void sortObjects();
    /// Runs on the capture thread.
    static void OnPicture(std::weak_ptr<Liveness> const& liveness, UUID const& id, QImage const& image);
    void setPicture(UUID const& id, QImage const& image);

    UUID m_gallery_id;
    Buffer<UUID> m_objects;
    Dictionary<UUID, TranslatedString> m_names;
    Dictionary<UUID, Button*> m_buttons;
    SelectionMode m_selection_mode = e_no_selection;
    Dictionary<UUID, DynamicPointer<CaptureInfo>> m_pending;
    Buffer<UUID> m_selection;
    QTModelManager* m_manager = nullptr;
    LibraryManager* m_library = nullptr;
    QMetaObject::Connection m_refresh_connection;
    std::shared_ptr<Liveness> m_liveness;
};
} // namespace KALTO
