/*
 * Gives camera views neutral defaults, so a concrete view overrides only the optional calls it
 * supports. The setters ignore their arguments, and the getters report a zero angle, no toolbar
 * and a stopped recording. Real work is done in two places: the preferred size comes from the
 * primary screen, and hide events are turned into a signal.
 */
#include "ScenePanels/Cameras/CameraView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaType>
#include <QScreen>

namespace KALTO
{
namespace
{
// Queued signals carry the recording state, so its meta type exists as soon as the library is loaded.
int const s_recording_state_type = qRegisterMetaType<CameraView::RecordingState>("CameraView::RecordingState");
} // namespace

CameraView::CameraView(QWidget* parent) : QFrame(parent, Qt::WindowFlags())
{
    (void)s_recording_state_type;
}

CameraView::~CameraView() = default;

void CameraView::setIconSizeMultiplier(float) {}
void CameraView::addWidget(QPointer<QWidget> const&) {}
void CameraView::removeWidget(QPointer<QWidget> const&) {}
void CameraView::setCameraRotation(Angle<double>) {}
void CameraView::setCameraZoom(double) {}
Angle<double> CameraView::cameraRotation()
{
    return Angle<double>(0.0);
}
void CameraView::resetToolRibbon() {}
void CameraView::showToolRibbon(bool) {}
QWidget* CameraView::cameraToolbar()
{
    return nullptr;
}
void CameraView::addModels(Buffer<UUID> const&) {}
void CameraView::clearModels() {}
CameraView::RecordingState CameraView::recordingState() const
{
    return stopped;
}
void CameraView::addContextCustomMenu(UUID const&, ContextMenuCallback*) {}
void CameraView::requestShowInfoDisplay(bool) {}

QSize CameraView::sizeHint() const
{
    QScreen const* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to measure, so the frame's own hint is used.
    if (screen == nullptr)
        return QFrame::sizeHint();
    QRect const geometry = screen->geometry();
    // The cast drops the fraction: a 1920 by 1080 screen gives 1476 by 1080.
    return QSize(int(geometry.width() / 1.3), geometry.height());
}

bool CameraView::event(QEvent* event)
{
    if (event->type() == QEvent::Hide)
        emit viewHiddenSignal();
    // The event goes on to the frame in every case, so the signal does not consume it.
    return QFrame::event(event);
}
} // namespace KALTO
