/*
 * Fetches a web-map picture around a region and shows it with the surroundings darkened. The
 * setters for mode, space and local bounds lead to updateAerialImage(), which lets
 * updatePreviewImageFromThread() compute the request; the answer is posted back to the
 * user-interface thread, where showResult() paints it and turns to the image page. Such a change
 * on a hidden view leaves it on page 1, which showEvent() takes as the sign that a fetch is due.
 * The size last asked for is kept so that resizeEvent() can ignore small steps.
 */
#include "KALTO/Properties/AerialImageView.h"

#include "Base/Text/Translator.h"
#include "Outside/Design/Maps/MercatorImageManager.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
/// Two bound components differ when either is NaN or they are unequal.
bool AerialComponentDiffers(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

bool AerialBoundsHaveNaN(Bounds<3, double> const& bounds)
{
    for (unsigned i = 0; i < 3; ++i)
        if (std::isnan(bounds.minimum()[i]) || std::isnan(bounds.maximum()[i]))
            return true;
    return false;
}

/// The modes the view offers, in menu order.
constexpr unsigned c_aerial_view_modes = 5;

QString AerialModeText(AerialImageMode mode)
{
    String id;
    StringStream<AerialImageMode>::toString(mode, id);
    TranslatedString display(id);
    StringStream<AerialImageMode>::toDisplayString(mode, display);
    return StringStream<QString>::fromString(display.translation());
}
} // namespace

// The order of the addWidget calls fixes the page numbers used throughout the class: the image
// view becomes page 0, the frame with the progress line page 1.
AerialImageView::AerialImageView(QWidget* parent) : QCustomStackedWidget(parent), m_id(UUID::CreateUUID())
{
    m_image_view = new ImageView();
    addWidget(m_image_view);
    m_progress = new ProgressWidget();
    m_progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* frame = new QFrame();
    auto* frame_layout = new QHBoxLayout(frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->addWidget(m_progress);
    addWidget(frame);
    m_progress->setMessage(_t("Generating Preview"));
    m_progress->setToIndeterminateState(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &AerialImageView::showContextMenu);
    setCurrentIndex(0);
}

AerialImageView::~AerialImageView() = default;

void AerialImageView::switchToPage(int index)
{
    slideInIdx(index, 0, e_automatic);
}

void AerialImageView::setAerialImageMode(AerialImageMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // A visible view stays on its current page while the new image is fetched. A hidden one cannot
    // fetch, so it moves to page 1 and showEvent() makes up for it.
    if (isVisible())
        updateAerialImage();
    else
        switchToPage(1);
}

void AerialImageView::setCoordinateSpace(UUID const& space)
{
    if (space == m_coordinate_space)
        return;
    switchToPage(1);
    m_coordinate_space = space;
    updateAerialImage();
}

void AerialImageView::setLocalBounds(Bounds<3, double> const& bounds)
{
    bool differs = false;
    for (unsigned i = 0; i < 3; ++i)
        differs = differs || AerialComponentDiffers(bounds.minimum()[i], m_local_bounds.minimum()[i]) ||
                  AerialComponentDiffers(bounds.maximum()[i], m_local_bounds.maximum()[i]);
    if (!differs)
        return;
    m_local_bounds = bounds;
    switchToPage(1);
    updateAerialImage();
}

void AerialImageView::setDrawBounds(Bounds<3, double> const& bounds)
{
    m_local_bounds = bounds;
}

Bounds<2, double> AerialImageView::drawBoundsWGS84() const
{
    CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
    if (AerialBoundsHaveNaN(m_local_bounds))
        return projections.get(m_coordinate_space).wgs84Area();
    return projections.convertToWGS84(m_coordinate_space, m_local_bounds);
}

bool AerialImageView::isLoaded() const
{
    return currentIndex() == 0;
}

bool AerialImageView::previewBoundsTolerable(QSize size) const
{
    if (m_coordinate_space == UUID())
        return true;
    if (!drawBoundsWGS84().isValid())
        return true;
    // Device pixels become logical ones before the comparison. With a ratio of 2, an image of 1600
    // by 1200 counts as 800 by 600: a view of 803 by 598 accepts it, a width of 805 does not,
    // since a difference of exactly 5 is too much.
    double const ratio = devicePixelRatioF();
    return std::abs(size.width() / ratio - width()) < 5.0 && std::abs(size.height() / ratio - height()) < 5.0;
}

void AerialImageView::updateAerialImage()
{
    if (!isVisible())
        return;
    if (m_coordinate_space == UUID() || !drawBoundsWGS84().isValid())
    {
        setToNoPreview();
        return;
    }
    // Stored before the request, so that a resize during the fetch is compared with the size being
    // fetched.
    m_requested_size = size();
    m_progress->setMessage(_t("Generating Preview"));
    m_progress->setToIndeterminateState(true);
    if (updatePreviewImageFromThread() == e_no_preview)
        setToNoPreview();
}

AerialImageView::FetchReturn AerialImageView::updatePreviewImageFromThread()
{
    Bounds<2, double> const region = drawBoundsWGS84();
    MercatorImageManager* const images = MercatorImageManager::s_manager;
    if (m_coordinate_space == UUID() || !region.isValid() || images == nullptr)
    {
        m_image_view->setImage(QPixmap());
        return e_no_preview;
    }
    // Latitude is vertical on the image, longitude horizontal.
    Vector<2, double> const extent(region.maximum()[0] - region.minimum()[0],
                                   region.maximum()[1] - region.minimum()[1]);
    // Vertical comes first here as well, so that the height is divided by the latitude extent and
    // the width by the longitude extent.
    Vector<2, double> const view_size(height(), width());
    if (height() == 0 || width() == 0)
    {
        m_image_view->setImage(QPixmap());
        return e_no_preview;
    }
    // A region without extent in either direction has no scale at which it fits.
    double const scale = std::min(view_size[0] / extent[0], view_size[1] / extent[1]);
    // The negated comparisons also reject a NaN extent, which a plain "<= 0.0" would let through.
    if (!(extent[0] > 0.0) || !(extent[1] > 0.0) || !std::isfinite(scale) || !(scale > 0.0))
    {
        m_image_view->setImage(QPixmap());
        return e_no_preview;
    }
    images->setDevicePixelRatio(devicePixelRatioF());
    DynamicPointer<MercatorTileService> service = images->tileService(m_mode);

    // The request widens the region around its centre until it fills the view. For a view 800 wide
    // and 600 high and a region of 2 degrees latitude by 4 degrees longitude, the scale is min(600
    // / 2, 800 / 4) = 200 pixels per degree. The region then takes 400 by 800 pixels, and the
    // request reaches 1.5 degrees up and down and 2 degrees left and right of the centre.
    Vector<2, double> const region_size(scale * extent[0], scale * extent[1]);
    Vertex<2, double> requested_min;
    Vertex<2, double> requested_max;
    for (unsigned i = 0; i < 2; ++i)
    {
        double const centre = (region.minimum()[i] + region.maximum()[i]) / 2.0;
        double const half = view_size[i] / (2.0 * scale);
        requested_min[i] = centre - half;
        requested_max[i] = centre + half;
    }
    MercatorImageRequest request(
        std::move(service), Bounds<2, double>(requested_min, requested_max),
        Vector<2, std::uint32_t>(static_cast<std::uint32_t>(width()), static_cast<std::uint32_t>(height())),
        WebMercatorTile::HIGHEST);
    request.setUUID(m_id);
    request.setWholeTiles(true);

    // The manager calls back on its own thread, where this view may already be gone: the pointer is taken
    // here and only read on the user-interface thread.
    QPointer<AerialImageView> const view(this);
    // Space and sizes are captured by value: the view may change before the answer comes, and
    // showResult() needs the figures the picture was requested with.
    UUID const space = m_coordinate_space;
    images->getImage(request,
                     [view, space, view_size, region_size](MercatorImage const& image)
                     {
                         // The image arrives by reference and the posted function may run after
                         // this callback has returned, so it captures its own copy.
                         QTTools::postToThread(
                             [view, space, view_size, region_size, image]()
                             {
                                 if (!view.isNull())
                                     view->showResult(image, space, view_size, region_size);
                             });
                     });
    return e_requested;
}

void AerialImageView::showResult(MercatorImage const& image, UUID const& space, Vector<2, double> const& view_size,
                                 Vector<2, double> const& region_size)
{
    if (!image.hasImage() || image.imageName().isEmpty())
    {
        setToNoPreview();
        return;
    }
    QPixmap const pixmap = QTIconManager::LocalPixmapResource(image.imageName(), QSize(-1, -1));
    if (pixmap.isNull() || !previewBoundsTolerable(pixmap.size()))
    {
        setToNoPreview();
        return;
    }
    // A picture requested for an earlier space shows a region that is no longer the view's, so it
    // is dropped.
    if (space != m_coordinate_space)
        return;

    // Everything outside the region is darkened; the rectangle is in device pixels.
    double const ratio = devicePixelRatioF();
    QImage picture = pixmap.toImage();
    // With a ratio of 1 the painter counts in the picture's own pixels, as the rectangle does; the
    // real ratio is restored after painting so that the picture appears at its logical size.
    picture.setDevicePixelRatio(1.0);
    // With a ratio of 2, a view 600 high and 800 wide and a region of 400 by 800, the rectangle
    // starts at (0, 200) and measures 1600 by 800. In a picture of 1600 by 1200 this darkens 200
    // rows above and 200 below.
    QRect const inside(static_cast<int>(ratio * (view_size[1] - region_size[1]) / 2.0),
                       static_cast<int>(ratio * (view_size[0] - region_size[0]) / 2.0),
                       static_cast<int>(ratio * region_size[1]), static_cast<int>(ratio * region_size[0]));
    {
        QPainter painter(&picture);
        painter.setClipRegion(QRegion(picture.rect()).subtracted(QRegion(inside)), Qt::ReplaceClip);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 150));
    }
    picture.setDevicePixelRatio(ratio);
    m_image_view->setImage(QPixmap::fromImage(picture));
    switchToPage(0);
}

void AerialImageView::setToNoPreview()
{
    // With (-1, -1) stored, a later resize finds the size out of tolerance and tries again,
    // provided there is a region to fit.
    m_requested_size = QSize(-1, -1);
    emit onImageLoadedSignal(e_no_preview);
    m_progress->setMessage(_t("No Preview"));
    m_progress->setToIndeterminateState(false);
    m_progress->setPercent(1.0);
    m_image_view->setImage(QPixmap());
}

void AerialImageView::showContextMenu(QPoint const& pos)
{
    QMenu menu(this);
    menu.addSection(StringStream<QString>::fromString(_t("View Options").translation()));
    for (unsigned i = 0; i < c_aerial_view_modes; ++i)
    {
        QAction* const action = menu.addAction(AerialModeText(static_cast<AerialImageMode>(i)));
        action->setCheckable(true);
        action->setChecked(static_cast<unsigned>(m_mode) == i);
        action->setData(i);
    }
    QAction const* const chosen = menu.exec(mapToGlobal(pos));
    if (chosen == nullptr || !chosen->data().isValid())
        return;
    // The mode is stored before the signal goes out, because a listener reads it back through
    // aerialImageMode(). Picking the checked entry again starts no fetch but still emits.
    setAerialImageMode(static_cast<AerialImageMode>(chosen->data().toUInt()));
    emit onUserModifiedSignal();
}

void AerialImageView::showEvent(QShowEvent* event)
{
    QCustomStackedWidget::showEvent(event);
    if (currentIndex() != 0)
        updateAerialImage();
}

// The new size is compared with the last requested one, not with the previous size, so small steps
// add up: two steps of 3 pixels make 6 and start a fetch.
void AerialImageView::resizeEvent(QResizeEvent* event)
{
    QCustomStackedWidget::resizeEvent(event);
    // The requested size is in logical pixels, the test takes device pixels.
    if (!previewBoundsTolerable(m_requested_size * devicePixelRatioF()))
        updateAerialImage();
}
} // namespace KALTO
