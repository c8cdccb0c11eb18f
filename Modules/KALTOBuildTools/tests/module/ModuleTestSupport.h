#pragma once
// Pieces the module's window tests share: still windows, driving the model manager's ticks, adding actions.
#include "Base/Colors/RGBColor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QVariant>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace KALTO::Testing
{
/// For its lifetime pages and buttons take their places at once (no animation) and no render frame timer
/// runs, so that pictures show them in place; both options come back afterwards.
class StillWindows
{
  public:
    StillWindows()
        : m_animation_scale(WidgetOptions::animation_scale.value.get()),
          m_fps(ViewportOptions::default_render_engine_fps.value.get())
    {
        WidgetOptions::animation_scale.value.set(0.0);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
    }
    ~StillWindows()
    {
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
        WidgetOptions::animation_scale.value.set(m_animation_scale);
    }
    StillWindows(StillWindows const&) = delete;
    StillWindows& operator=(StillWindows const&) = delete;

  private:
    double m_animation_scale;
    double m_fps;
};

/// One update round of the manager, then the pending events.
inline void TickManager(QTModelManager& manager)
{
    manager.requestQTUpdate();
    QApplication::processEvents();
}

/// Ticks until the condition holds or the time is up; returns the condition.
inline bool TickManagerUntil(QTModelManager& manager, std::function<bool()> const& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > milliseconds)
            return false;
        TickManager(manager);
        QTest::qWait(5);
    }
    return true;
}

/// The icon is drawn in the colour: one of its opaque pixels has it, or a shade of it (themed icons fill
/// with the colour darkened towards black).
inline bool IconShowsColour(QVariant const& decoration, RGBColor const& colour)
{
    QIcon const icon = decoration.value<QIcon>();
    if (icon.isNull())
        return false;
    QImage const image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    int const sum = colour.r + colour.g + colour.b;
    if (sum == 0)
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            QRgb const pixel = image.pixel(x, y);
            if (qAlpha(pixel) <= 200)
                continue;
            double const shade = double(qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / sum;
            auto near = [shade](int seen, int wanted) { return std::abs(seen - shade * wanted) <= 6.0; };
            if (shade >= 0.2 && near(qRed(pixel), colour.r) && near(qGreen(pixel), colour.g) &&
                near(qBlue(pixel), colour.b))
                return true;
        }
    return false;
}

/// A new build action of the kind below the parent, with those parameter values, announced to the manager.
inline Model AddBuildAction(QTModelManager& manager, Model const& parent, BuildAction kind,
                            std::initializer_list<std::pair<char const*, std::string>> values = {})
{
    WLock const lock = manager.writeLock();
    Model const model = NewBuildAction(parent, kind, values);
    manager.addModel(model);
    return model;
}
} // namespace KALTO::Testing
