#pragma once

#include "Base/Math/Bounds.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Types/AerialImageMode.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"

#include <QSize>
#include <cstdint>

namespace KALTO
{
class ImageView;
class MercatorImage;
class ProgressWidget;

/// Previews the web-map image of a region of the scene: the region (local bounds in a coordinate projection)
/// is converted to WGS84, the installed map image manager is asked for an image that fills the view around it
/// at the scale where the region just fits, and the finished image is shown with everything outside the
/// region darkened.
///
/// Page 0 shows the image, page 1 a progress line: "Generating Preview" while a request runs, "No Preview"
/// when there is nothing to show (no coordinate space, a region that cannot be converted or has no extent,
/// no image manager, a view without size, or a failed fetch). A context menu "View Options" chooses among
/// the five kinds of image.
///
/// A fetch starts only when something changed: equal inputs, a hidden view and a size within 5 pixels of the
/// last request start nothing. All requests carry the view's own id, so a newer one replaces a pending
/// older one. The image manager answers on its own thread; the answer is handed to the user-interface thread
/// and dropped there when the view is gone or its coordinate space changed meanwhile.
///
/// User-interface thread only.
class AerialImageView : public QCustomStackedWidget
{
    Q_OBJECT

  public:
    /// The result of a fetch attempt.
    enum FetchReturn : std::uint8_t
    {
        /// The request was handed to the image manager.
        e_requested = 0,
        /// No request could be made: nothing to show.
        e_no_preview = 3
    };
    Q_ENUM(FetchReturn)

    explicit AerialImageView(QWidget* parent = nullptr);
    ~AerialImageView() override;

    // --- Inputs (each fetches when it changes something) -----------------------------------------------
    [[nodiscard]] AerialImageMode aerialImageMode() const { return m_mode; }
    /// A new mode fetches at once while the view is visible; a hidden view only waits on its progress page
    /// and fetches when shown.
    void setAerialImageMode(AerialImageMode mode);
    void setCoordinateSpace(UUID const& space);
    /// Bounds holding a NaN always count as a change; the region is then the projection's own area.
    void setLocalBounds(Bounds<3, double> const& bounds);
    /// Stores the local bounds and does nothing else.
    void setDrawBounds(Bounds<3, double> const& bounds);

    // --- State ----------------------------------------------------------------------------------------
    /// The region as (latitude, longitude) in degrees; all NaN when it cannot be converted.
    [[nodiscard]] Bounds<2, double> drawBoundsWGS84() const;
    /// Whether the image page is shown.
    [[nodiscard]] bool isLoaded() const;
    /// Whether an image of that size (device pixels) fits the view within 5 pixels; true while there is no
    /// region to fit.
    [[nodiscard]] bool previewBoundsTolerable(QSize size) const;
    /// Starts a fetch when the view is visible.
    void updateAerialImage();
    /// Shows "No Preview" and forgets the requested size.
    void setToNoPreview();

  signals:
    /// The user chose a kind of image in the context menu.
    void onUserModifiedSignal();
    void onImageLoadedSignal(KALTO::AerialImageView::FetchReturn success);

  protected:
    /// Builds the request and hands it to the image manager.
    FetchReturn updatePreviewImageFromThread();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  protected slots:
    void showContextMenu(QPoint const& pos);

  private:
    /// Shows a composed image on the user-interface thread; space, view size and region size (latitude,
    /// longitude order, logical pixels) are those of the request.
    void showResult(MercatorImage const& image, UUID const& space, Vector<2, double> const& view_size,
                    Vector<2, double> const& region_size);
    void switchToPage(int index);

    ImageView* m_image_view = nullptr;
    ProgressWidget* m_progress = nullptr;
    AerialImageMode m_mode = AerialImageMode::HYBRID;
    Bounds<3, double> m_local_bounds;
    UUID m_coordinate_space;
    UUID m_id;
    QSize m_requested_size{-1, -1};
};
} // namespace KALTO
