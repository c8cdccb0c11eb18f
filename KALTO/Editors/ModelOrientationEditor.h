#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"

#include <cstdint>

namespace KALTO
{
class QTModelManager;
class QTResourceListener;

/// An orientation editor whose dials show rendered pictures of a design object. For each dial in use it asks
/// the model manager's graphics manager for an off-screen image of its target, seen from the dial's snap
/// location (19, 22 and 4 for dials 0, 1 and 2), together with the common and the dial's own included
/// objects, and shows the cropped picture on the dial. It asks again whenever a target, an included list or
/// the dial mask changes, and whenever the model manager reports one of the targets refreshed.
///
/// Requests are made on the user-interface thread and always for dial 0, 1, 2 in that order. Without a
/// manager, a graphics manager or a set target nothing is asked and the dial keeps its picture. A picture
/// that arrives after the editor is gone is dropped. User-interface thread only.
class ModelOrientationEditor : public OrientationEditor
{
    Q_OBJECT

  public:
    Q_INVOKABLE explicit ModelOrientationEditor(QWidget* parent = nullptr);
    ~ModelOrientationEditor() override;

    /// Follows the manager's refreshes; asks for nothing yet.
    void setManager(QTModelManager* manager);
    /// All three dials show the object.
    void setTargetObject(UUID const& id);
    /// Dial i shows the object.
    void setTargetObject(unsigned char i, UUID const& id);
    /// Objects drawn with every dial's target.
    void setIncludedObjects(Buffer<UUID> const& ids);
    /// Objects drawn with dial i's target only.
    void setIncludedObject(unsigned char i, Buffer<UUID> const& ids);
    /// Asks again for the dials in use.
    void updateFromModel();

    [[nodiscard]] QTModelManager* manager() const { return m_manager; }
    [[nodiscard]] UUID const& targetObject(unsigned char i) const { return m_targets[i]; }
    [[nodiscard]] std::uint32_t snapLocation(unsigned char i) const { return m_snap_locations[i]; }

  public slots:
    /// Asks again for the dials in use when the object is one of the targets.
    void modelUpdatedSlot(UUID id);

  protected:
    /// The id of dial i's request: a newer request for the same dial and target has the same id.
    [[nodiscard]] UUID getUUID(unsigned char i) const;
    void makeRequest(unsigned char i);

  private:
    void requestDialsInUse();
    void showPicture(unsigned char i, QImage const& image);

    QTModelManager* m_manager = nullptr;
    UUID m_targets[3];
    std::uint32_t m_snap_locations[3] = {19u, 22u, 4u};
    Buffer<UUID> m_included[3];
    Buffer<UUID> m_common_included;
    QTResourceListener* m_mask_listener = nullptr;
};
} // namespace KALTO
