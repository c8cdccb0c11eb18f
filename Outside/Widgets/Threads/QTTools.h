#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>

class QKeyEvent;
class QLayout;
class QObject;
class QPixmap;
class QScreen;
class QStyle;
class QThread;
class QWidget;

namespace KALTO
{
class InfoPipe;
struct Font;
struct GenericOption;
struct KeyEvent;

/// Runs work on the user-interface thread (or another Qt thread) from any thread (static members only).
///
/// A posted job always runs later, never inside the post, and jobs of one posting thread run in the order
/// they were posted. A job bound to an object is dropped when the object is deleted before the job ran.
/// Without a Qt application object jobs for the user-interface thread wait for the next ServiceQT(), which
/// runs them on its caller's thread. An exception leaving a job is shown with QTErrorDialog.
class QTTools
{
  public:
    QTTools() = delete;

    /// Runs the job later on the user-interface thread.
    static void postToThread(std::function<void()> job, std::nullptr_t = nullptr);
    /// Runs the job later on the thread of the object, unless the object is deleted first; a null object
    /// means the user-interface thread.
    static void postToThread(std::function<void()> job, QObject* target);
    /// Runs the job later on the thread, once its event loop runs; a null thread means the user-interface
    /// thread.
    static void postToThread(std::function<void()> job, QThread* thread);
    /// Runs what is pending and returns: the jobs waiting for a Qt application (on the caller's thread,
    /// when there is no application object) and, on the application's thread, Qt's pending events.
    static void ServiceQT();
    /// Where the library logs; null when nothing listens.
    [[nodiscard]] static InfoPipe* log();

    /// Runs a job, showing an exception that leaves it with QTErrorDialog.
    static void RunGuarded(std::function<void()> const& job);

    // Boxes and dialogs ----------------------------------------------------------------------------
    // Every call returns at once; a box answers later, exactly once, on the user-interface thread.
    // Escape or closing answers Cancel, else No when offered, else NoButton (the empty label). Without
    // a GUI (as QTErrorDialog::IsHeadless) one line goes to log() (else the standard error output)
    // and that answer is posted.

    using StandardButton = QMessageBox::StandardButton;
    using ButtonCallback = std::function<void(StandardButton, PopupInfo)>;
    using LabelCallback = std::function<void(TranslatedString, PopupInfo)>;

    /// A box with a title, a plain text and standard buttons, placed at the popup.
    static void ShowMessageBox(TranslatedString const& title, TranslatedString const& text,
                               QFlags<StandardButton> buttons, ButtonCallback callback, PopupInfo popup = {});
    /// The same with an icon by name beside the text.
    static void ShowMessageBox(TranslatedString const& title, String const& icon, TranslatedString const& text,
                               QFlags<StandardButton> buttons, ButtonCallback callback, PopupInfo popup = {});
    /// A box whose buttons carry the labels; the answer is the chosen label.
    static void ShowMessageBox(TranslatedString const& title, TranslatedString const& text,
                               Buffer<TranslatedString> const& labels, LabelCallback callback, PopupInfo popup = {});
    /// The answer of Escape among the buttons.
    [[nodiscard]] static StandardButton EscapeAnswer(QFlags<StandardButton> buttons);
    /// Shows the widget as a tool window: at the target's rectangle when valid (a size of -1 x -1 takes
    /// the size hint), else below the target's or the origin's anchor, else centred on the anchor's
    /// window; kept on the screen. The full-screen flag covers the anchor's window. The target's
    /// callback runs once it is placed. User-interface thread.
    static void ShowDialog(QWidget* widget, PopupInfo const& target, PopupInfo const& origin = {});
    static void HideDialog(QWidget* widget, PopupInfo const& popup = {});
    /// Asks the program to exit (relaunch: start again) through WidgetOptions::request_exit_function;
    /// without one only a line is logged.
    static void RequestExit(bool relaunch, PopupInfo const& popup = {});

    // Screens, fonts and layouts -------------------------------------------------------------------

    /// Whether the primary screen is at least as wide as it is high; followed while the application runs.
    static Resource<bool> is_horizontal;
    /// Asks the system to turn the screen; nothing on this platform.
    static void requestScreenOrientation(bool horizontal);
    /// The screen that shows the widget (the primary screen when none does); null without screens.
    [[nodiscard]] static QScreen* ScreenForWidget(QWidget const* widget);
    /// Shown, not minimised and at least partly on a screen.
    [[nodiscard]] static bool IsVisibleToUser(QWidget const* widget);
    [[nodiscard]] static QFont MultiplyFontSize(QFont font, double factor);
    /// The font sized so that the text fits the box (shrink_only: never larger than given).
    [[nodiscard]] static QFont ScaleFontSizeToFit(QFont font, QString const& text, QSize const& box, bool wrap,
                                                  bool shrink_only);
    /// Removes every item of the layout, nested layouts too; widgets are deleted or only taken out.
    static void ClearLayout(QLayout* layout, bool delete_widgets);
    /// The built-in speed factor of animations.
    [[nodiscard]] static double DefaultAnimationScale() { return 1.0; }
    /// The logical DPI of the widget's screen (the primary screen without a widget); 96 without a screen.
    [[nodiscard]] static double DPI(QWidget const* widget = nullptr);
    /// The pixel size of the font; from the point size (x DPI / 72) when only that is set.
    [[nodiscard]] static double PixelSize(QFont const& font);
    /// The point size of the font; from the pixel size (x 72 / DPI) when only that is set.
    [[nodiscard]] static double PointSize(QFont const& font);
    /// Lays the widget and its children out at the widget's geometry now (polish: also polishes them first).
    static void ForceSizeCalculation(QWidget* widget, bool polish);
    /// Renders the widget into the pixmap, made (when null) or resized to the size as needed (an invalid
    /// size: the widget's own); force_layout first lays the widget out at that size. Returns the pixmap,
    /// owned by the caller when made here; null without a widget.
    static QPixmap* DrawAnimationWidget(QWidget* widget, bool force_layout, QPixmap* pixmap, QSize size);
    /// Gives the widget and every child widget the style (not owned; it must outlive them).
    static void SetStyleRecursive(QWidget* widget, QStyle* style);
    /// Drops the widget's own palette, so it takes its parent's again.
    static void ClearPallete(QWidget* widget);
    [[nodiscard]] static QFont convert(Font const& font);
    [[nodiscard]] static Font convert(QFont const& font);
    /// A one-value prompt at the popup: the option's title as the title, its description as the text and
    /// one field of its value type. OK runs the function with the typed text (a false answer keeps the
    /// prompt open); Cancel runs nothing. Returns at once.
    static void ShowMessageBox(GenericOption const& option, std::function<bool(String)> function, PopupInfo popup = {});
    [[nodiscard]] static QColor convert(RGBColor const& color);
    [[nodiscard]] static RGBColor convert(QColor const& color);
    /// The key code, modifier bits and type (pressed or released) of a Qt key event. Codes come from a
    /// fixed table (letters 65-90, digits 48-57, F1-F24 112-135, left and right Ctrl 162 and 163 by
    /// scan code, Escape 256, Enter 257...), never from the window system's key symbols, so that stored
    /// key bindings stay valid; keys outside the table give 0.
    [[nodiscard]] static KeyEvent convert(QKeyEvent const* event);
};
} // namespace KALTO
