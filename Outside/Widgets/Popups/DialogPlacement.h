#pragma once

#include "Outside/Widgets/Dialogs/PopupInfo.h"

class QSize;
class QWidget;

namespace KALTO
{
/// The library's own placement of dialogs, used when no pop-up handler is set and by the handler's base
/// bodies (static members only). User-interface thread.
class DialogPlacement
{
  public:
    DialogPlacement() = delete;

    /// Shows the widget as a tool window placed as QTTools::ShowDialog describes.
    static void Show(QWidget* widget, PopupInfo const& target, PopupInfo const& origin);
    /// Keeps a shown box that waits for an answer in front of the window that has the keyboard (the window
    /// manager keeps it above that one) and gives it the keyboard. A window shown later raises the boxes that
    /// wait again (Show does).
    static void KeepInFront(QWidget* box);
    /// The width the frame's title bar needs to show the window's title whole beside the window's icon and the
    /// frame's buttons. The window manager draws the title in a face of its own, taken as the window's in
    /// bold; each button is about as wide as the bar is high (the text's height with some room while the frame
    /// is not yet known).
    static int TitleBarWidth(QWidget const* window);
    /// The size the widget needs to show its content whole, within the limit: its layout's hint with every
    /// scroll area in it asking for all of its content (a page, a table's columns) rather than its own capped
    /// hint.
    static QSize ContentSize(QWidget* widget, QSize const& limit);
    /// Hides the widget, then runs the popup's callback.
    static void Hide(QWidget* widget, PopupInfo const& popup);
};
} // namespace KALTO
