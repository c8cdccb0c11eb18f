#pragma once

#include "Base/Text/UUID.h"

class QWidget;

namespace KALTO
{
class QTModelManager;
class QTWindowManager;

/// How the camera controls reach the main window's camera pane without linking anything of the main
/// window manager or of the pane: the window manager is recognised by its Qt class name and called through
/// its virtual operations only, and the pane is used as a plain widget.

/// The model manager's window manager when it is the main window manager; else null.
[[nodiscard]] QTWindowManager* MainWindowManagerOf(QTModelManager const* manager);

/// The widget of the main window's camera pane dock; null without a main window manager or pane.
[[nodiscard]] QWidget* CameraPaneOf(QTModelManager const* manager);

/// The camera id of the pane's active view, read through the pane's ViewportManager part (Qt's cast by
/// that name); the invalid id when the widget has no such part.
[[nodiscard]] UUID ActiveViewportOf(QWidget* pane);
} // namespace KALTO
