#pragma once
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Model.h"

#include <QPaintDevice>
#include <QPoint>

class QPainter;
class QWidget;

namespace KALTO
{
class ScenePaintEngine;

/// A paint device whose engine turns painting into models of a scene (ScenePaintEngine). It reports a
/// 1024 × 1024 surface at the resolutions it is given; drawWidget paints a widget tree into it piece by
/// piece, choosing per kind of widget how it is drawn.
class ScenePaintDevice : public QPaintDevice
{
  public:
    /// The engine draws into the model; setRoot opens it before painting.
    explicit ScenePaintDevice(Model const& root);
    ~ScenePaintDevice() override;
    ScenePaintDevice(ScenePaintDevice const&) = delete;
    ScenePaintDevice& operator=(ScenePaintDevice const&) = delete;

    [[nodiscard]] QPaintEngine* paintEngine() const override;
    [[nodiscard]] ScenePaintEngine* scenePaintEngine() const { return m_engine; }

    void setDPI(int dpi);
    void setDPIX(int dpi);
    void setDPIY(int dpi);
    void setPhysicalDPI(int x, int y);
    void setDevicePixelRatio(int ratio);
    /// In Qt's fixed point: 65536 is a ratio of 1.
    void setDevicePixelRatioScaled(int ratio);

    /// The engine draws into the model from now on (the model alone on its stack).
    void setRoot(Model const& model);
    /// Paints the widget and its shown children at the offset; a depth above 0 gives each widget a nested
    /// model. Pending Qt events are served now and then, so a widget may go while it is drawn: its branch
    /// then ends.
    void drawWidget(QWidget* widget, QPainter& painter, QPoint offset, unsigned depth);

  protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override;

  private:
    int m_dpi_x = 1024;
    int m_dpi_y = 1024;
    int m_physical_dpi_x = 1024;
    int m_physical_dpi_y = 1024;
    int m_device_pixel_ratio = 1;
    int m_device_pixel_ratio_scaled = 1;
    ScenePaintEngine* m_engine = nullptr;
    Time m_last_service_time;
};
} // namespace KALTO
