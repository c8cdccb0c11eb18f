// The box, dialog, screen and font services of QTTools.
#include "Base/Logging/InfoPipe.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Popups/DialogPlacement.h"
#include "Outside/Widgets/Popups/PopupManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace KALTO
{
Resource<bool> QTTools::is_horizontal(true);

namespace
{
/// A non-modal box that answers exactly once: a button, Escape or closing.
class AnswerBox : public QMessageBox
{
  public:
    // Receives the clicked button, or null for Escape and closing. Empty once the box has
    // answered, which is what keeps a second answer out.
    std::function<void(QAbstractButton*)> answer;

    // Clicks, Escape and close events all end here, and one user action can cause two of them:
    // Escape answers and then closes, so closeEvent calls again and finds nothing left to run.
    void giveAnswer(QAbstractButton* button)
    {
        if (!answer)
            return;
        // Taken out of the member before the call, so a callback that closes the box cannot answer
        // a second time, and the running function does not depend on the box staying alive.
        auto const call = std::move(answer);
        // A moved-from std::function has no specified content, so it is emptied explicitly for the
        // test above.
        answer = nullptr;
        call(button);
    }

  protected:
    // The base class goes first because it does the sizing that keepTitleWhole then corrects.
    bool event(QEvent* event) override
    {
        bool const handled = QMessageBox::event(event);
        // A box sizes itself to its text as it shows and on every new layout, leaving its title little room
        // in the frame's title bar: it is widened after.
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            keepTitleWhole();
        return handled;
    }

    // Plain Escape is handled here because QMessageBox ignores it when it finds no button to stand
    // for it, as with a box of Yes and No. With a modifier held, the key goes to the base class.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        {
            giveAnswer(nullptr);
            close();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void keepTitleWhole()
    {
        // The title's width is capped by the screen: a title needing 900 pixels on a screen with
        // 800 available widens the box to 800.
        int title = DialogPlacement::TitleBarWidth(this);
        if (QScreen const* const shown_on = screen())
            title = std::min(title, shown_on->availableGeometry().width());
        // Also ends the cycle of layout and widening: once the box is as wide as its title, later
        // layout requests change nothing.
        if (!isVisible() || width() >= title)
            return;
        setFixedWidth(title);
        // The widening asks for a new layout, which would size the box to its text again.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Answered before the base class closes the box, while its frame still has the position
        // that the answer reports.
        giveAnswer(nullptr);
        // A box closes by its close button as by Escape, also when none of its buttons is a cancel
        // (QMessageBox keeps such a box open).
        QDialog::closeEvent(event);
        // Accepted whatever QDialog decided, so that the close goes through and WA_DeleteOnClose
        // can delete the box.
        event->accept();
    }
};

/// The line a box leaves without a GUI.
void LogBox(TranslatedString const& title, TranslatedString const& text)
{
    // A title "Save" with the text "Disk full" gives "Save: Disk full".
    String line = title.translation();
    line += ": ";
    line += text.translation();
    if (InfoPipe* const log = QTTools::log())
    {
        log->addMessage(line, 100);
        return;
    }
    line += "\n";
    // The result is dropped: a failed or partial write costs only this line, and the caller still
    // posts its answer.
    ssize_t const written = ::write(STDERR_FILENO, line.c_str(), line.size());
    (void)written;
}

/// Places the box at the popup and shows it; the answer's placement is where it stood.
void ShowBox(AnswerBox* box, PopupInfo const& popup)
{
    // The boxes are made without a parent or another owner, so closing is what deletes them.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Keeps characters such as < and & in a message visible instead of letting Qt take them for
    // markup.
    box->setTextFormat(Qt::PlainText);
    QTTools::ShowDialog(box, popup);
}

void Post(std::function<void()> job)
{
    QTTools::postToThread(std::move(job), nullptr);
}
} // namespace

// Cancel wins over No: Yes, No and Cancel give Cancel, Yes and No give No, and a lone OK gives
// NoButton.
QMessageBox::StandardButton QTTools::EscapeAnswer(QFlags<StandardButton> buttons)
{
    if (buttons.testFlag(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    if (buttons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    return QMessageBox::NoButton;
}

void QTTools::ShowMessageBox(TranslatedString const& title, TranslatedString const& text,
                             QFlags<StandardButton> buttons, ButtonCallback callback, PopupInfo popup)
{
    ShowMessageBox(title, String(), text, buttons, std::move(callback), std::move(popup));
}

void QTTools::ShowMessageBox(TranslatedString const& title, String const& icon, TranslatedString const& text,
                             QFlags<StandardButton> buttons, ButtonCallback callback, PopupInfo popup)
{
    if (QTErrorDialog::IsHeadless())
    {
        LogBox(title, text);
        // Posted even though the answer is already known, so the callback never runs inside the
        // caller's own call.
        Post(
            [callback = std::move(callback), popup, answer = EscapeAnswer(buttons)]()
            {
                if (callback)
                    callback(answer, popup);
            });
        return;
    }
    // Widgets may only be made on the user-interface thread, so the whole box is built inside the
    // job. Everything is captured by value because the caller's references may be gone when it
    // runs.
    Post(
        [title, icon, text, buttons, callback = std::move(callback), popup]()
        {
            auto* box = new AnswerBox();
            box->setWindowTitle(StringStream<QString>::fromString(title.translation()));
            box->setText(StringStream<QString>::fromString(text.translation()));
            box->setStandardButtons(buttons);
            if (!icon.isEmpty())
            {
                // A name that yields no icon leaves the box with its text alone.
                QIcon const picture = QTIconManager::GetIconResourceBlocking(icon);
                if (!picture.isNull())
                    box->setIconPixmap(picture.pixmap(QSize(48, 48)));
            }
            QPointer<AnswerBox> guard(box);
            // The raw pointer suffices because the box itself holds this function and runs it from
            // its own handlers, with the frame read before the callback gets control.
            box->answer = [box, callback, popup, escape = EscapeAnswer(buttons)](QAbstractButton* button)
            {
                // A null button means Escape or closing, so Yes and No closed by the title bar
                // answers No.
                StandardButton const answer = button != nullptr ? box->standardButton(button) : escape;
                PopupInfo placed = popup;
                placed.setRect(box->frameGeometry());
                // Runs inside Qt's event delivery, which an exception must not cross, hence the
                // guard.
                if (callback)
                    QTTools::RunGuarded([&]() { callback(answer, placed); });
            };
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                             [box](QAbstractButton* button) { box->giveAnswer(button); });
            ShowBox(box, popup);
        });
}

void QTTools::ShowMessageBox(TranslatedString const& title, TranslatedString const& text,
                             Buffer<TranslatedString> const& labels, LabelCallback callback, PopupInfo popup)
{
    if (QTErrorDialog::IsHeadless())
    {
        LogBox(title, text);
        Post(
            [callback = std::move(callback), popup]()
            {
                if (callback)
                    callback(TranslatedString(), popup);
            });
        return;
    }
    Post(
        [title, text, labels, callback = std::move(callback), popup]()
        {
            auto* box = new AnswerBox();
            box->setWindowTitle(StringStream<QString>::fromString(title.translation()));
            box->setText(StringStream<QString>::fromString(text.translation()));
            // Buttons are matched by pointer and not by text, so two labels that read the same
            // stay distinct and the caller gets back the very label it passed.
            auto chosen = std::make_shared<std::vector<std::pair<QAbstractButton*, TranslatedString>>>();
            for (TranslatedString const& label : labels)
            {
                QPushButton* const button =
                    box->addButton(StringStream<QString>::fromString(label.translation()), QMessageBox::ActionRole);
                chosen->emplace_back(button, label);
            }
            box->answer = [box, chosen, callback, popup](QAbstractButton* button)
            {
                TranslatedString answer;
                // Closing passes null and matches nothing. With no labels at all QMessageBox adds
                // its own OK button, which is not in the list either, so both cases answer the
                // empty label.
                for (auto const& [candidate, label] : *chosen)
                    if (candidate == button && button != nullptr)
                        answer = label;
                PopupInfo placed = popup;
                placed.setRect(box->frameGeometry());
                if (callback)
                    QTTools::RunGuarded([&]() { callback(answer, placed); });
            };
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                             [box](QAbstractButton* button) { box->giveAnswer(button); });
            ShowBox(box, popup);
        });
}

void QTTools::ShowDialog(QWidget* widget, PopupInfo const& target, PopupInfo const& origin)
{
    if (widget == nullptr)
        return;
    // An installed popup handler takes over the placing; HideDialog makes the same choice, so both
    // go through the handler while one is set.
    if (PopupManager* const handler = PopupManager::PopupHandler())
        handler->showWidget(widget, target, origin);
    else
        DialogPlacement::Show(widget, target, origin);
}

void QTTools::HideDialog(QWidget* widget, PopupInfo const& popup)
{
    if (widget == nullptr)
        return;
    if (PopupManager* const handler = PopupManager::PopupHandler())
        handler->hideWidget(widget, popup);
    else
        DialogPlacement::Hide(widget, popup);
}

void QTTools::RequestExit(bool relaunch, PopupInfo const& popup)
{
    if (WidgetOptions::request_exit_function)
    {
        WidgetOptions::request_exit_function(relaunch, popup);
        return;
    }
    if (InfoPipe* const log = QTTools::log())
        log->addMessage(
            relaunch ? "A restart was asked, but nothing handles it" : "An exit was asked, but nothing handles it", 10);
}

void QTTools::requestScreenOrientation(bool) {}

QScreen* QTTools::ScreenForWidget(QWidget const* widget)
{
    if (widget != nullptr)
    {
        // The native window is asked first, but it exists only once the top-level widget has been
        // created; until then the widget's own screen is used.
        if (QWindow const* const window = widget->window()->windowHandle())
            if (window->screen() != nullptr)
                return window->screen();
        if (QScreen* const screen = widget->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

bool QTTools::IsVisibleToUser(QWidget const* widget)
{
    if (widget == nullptr || !widget->isVisible() || widget->window()->isMinimized())
        return false;
    // Brought into global coordinates, the system that screen geometries use. One shared pixel is
    // enough, and other windows covering the widget are not considered.
    QRect const global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (QScreen const* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(global))
            return true;
    return false;
}

// A QFont carries either a point or a pixel size and reports the other as -1, so the unit that is
// set is the one scaled. Pixel sizes are cut to whole numbers: 15 pixels times 1.5 gives 22.
// Neither unit falls below 1.
QFont QTTools::MultiplyFontSize(QFont font, double factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * factor)));
    return font;
}

// Tries the largest allowed size first and otherwise halves the range between 1 point and that
// size. The result is set in points, even for a font given in pixels; an empty box or text returns
// the font unchanged.
QFont QTTools::ScaleFontSizeToFit(QFont font, QString const& text, QSize const& box, bool wrap, bool shrink_only)
{
    if (box.width() <= 0 || box.height() <= 0 || text.isEmpty())
        return font;
    int const flags = wrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    auto fits = [&](double size)
    {
        QFont candidate = font;
        candidate.setPointSizeF(size);
        // The very tall rectangle leaves only the width to limit wrapping, so the height that
        // comes back is what the text really needs and can be compared with the box.
        QRect const needed =
            QFontMetrics(candidate).boundingRect(QRect(QPoint(0, 0), QSize(box.width(), 100000)), flags, text);
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    // A font sized in pixels reports no point size, and 12 stands in for it.
    double const given = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    double low = 1.0;
    double high = shrink_only ? given : std::max(given, static_cast<double>(box.height()));
    // Tested separately because the halving only approaches the upper end and would return
    // slightly less than a size that fits.
    if (fits(high))
    {
        font.setPointSizeF(high);
        return font;
    }
    // From here high is known not to fit, and low is the largest size found to fit. With a range
    // of 1 to 41 the first trial is 21; if it fits, the next is 31. Twenty halvings shrink a range
    // of 40 points to under 0.0001.
    for (int step = 0; step < 20; ++step)
    {
        double const middle = (low + high) / 2.0;
        (fits(middle) ? low : high) = middle;
    }
    // Low and not the middle, since the last trial may have failed. If no trial fitted, this is
    // still 1 point, which was itself never measured.
    font.setPointSizeF(low);
    return font;
}

void QTTools::ClearLayout(QLayout* layout, bool delete_widgets)
{
    if (layout == nullptr)
        return;
    // takeAt hands the item over to this function and moves the rest up, so index 0 is right until
    // the layout is empty.
    while (QLayoutItem* const item = layout->takeAt(0))
    {
        // A nested layout is its own layout item, so deleting it deletes the item too; going on to
        // the delete below would free it twice.
        if (QLayout* const inner = item->layout())
        {
            ClearLayout(inner, delete_widgets);
            delete inner;
            continue;
        }
        if (QWidget* const widget = item->widget())
        {
            // Taken out only: the widget keeps its parent until the caller places it again.
            if (delete_widgets)
                delete widget;
        }
        // Frees the wrapper of a widget, or a spacer, which is neither layout nor widget.
        delete item;
    }
}

QColor QTTools::convert(RGBColor const& color)
{
    return {color.r, color.g, color.b, color.a};
}

RGBColor QTTools::convert(QColor const& color)
{
    // Colours held in another model, such as HSV, are converted once before their channels are
    // read.
    QColor const rgb = color.toRgb();
    RGBColor result(rgb.red(), rgb.green(), rgb.blue());
    // Set apart because the constructor call passes only the three colour channels; the value lies
    // between 0 and 255, so the cast loses nothing.
    result.a = static_cast<std::uint8_t>(rgb.alpha());
    return result;
}
} // namespace KALTO
