// Screen measures, forced layouts, widget pictures, styles, fonts and the one-value prompt of QTTools.
#include "Base/Fonts/Font.h"
#include "Base/Settings/GenericOption.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace KALTO
{
namespace
{
// Works depth first: a widget is polished before its children, but its own layout runs after
// theirs, so that it measures children whose inner layouts are already up to date.
void ActivateLayoutsOf(QWidget* widget, bool polish)
{
    if (polish)
        widget->ensurePolished();
    // Direct children are enough, because the recursion reaches the deeper ones. A recursive
    // search here would visit them again at each level.
    for (QWidget* const child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ActivateLayoutsOf(child, polish);
    if (QLayout* const layout = widget->layout())
    {
        // activate() does nothing on a layout that is already active, so it has to be invalidated
        // first. That also drops the cached size hints.
        layout->invalidate();
        layout->activate();
        // Places the items in the rectangle the widget has now.
        layout->setGeometry(widget->rect());
    }
}
} // namespace

// A null widget means the primary screen. Without a screen, or with a reading that is not
// positive, the result is 96, so callers can divide by it.
double QTTools::DPI(QWidget const* widget)
{
    QScreen const* const screen = widget != nullptr ? ScreenForWidget(widget) : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 96.0;
    double const dpi = screen->logicalDotsPerInch();
    return dpi > 0.0 ? dpi : 96.0;
}

double QTTools::PixelSize(QFont const& font)
{
    // Qt fonts carry either a pixel or a point size and report -1 for the other. A point size is
    // converted at 72 points to the inch: 12 points at 96 DPI are 12 * 96 / 72 = 16 pixels. A font
    // with neither gives 0.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0.0 ? font.pointSizeF() * DPI() / 72.0 : 0.0;
}

double QTTools::PointSize(QFont const& font)
{
    // The reverse of PixelSize: 16 pixels at 96 DPI give 16 * 72 / 96 = 12 points.
    if (font.pointSizeF() > 0.0)
        return font.pointSizeF();
    return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / DPI() : 0.0;
}

void QTTools::ForceSizeCalculation(QWidget* widget, bool polish)
{
    if (widget == nullptr)
        return;
    // Polishing belongs to the first pass, since a style can change fonts and margins and with
    // them the size hints that the layouts read.
    ActivateLayoutsOf(widget, polish);
    // The children lay out once the outer layouts have placed them.
    ActivateLayoutsOf(widget, false);
}

// With a null pixmap a new one is allocated, which the caller must delete. Otherwise the caller's
// own pixmap is drawn into and returned. A null widget returns the argument untouched, which may
// be null.
QPixmap* QTTools::DrawAnimationWidget(QWidget* widget, bool force_layout, QPixmap* pixmap, QSize size)
{
    if (widget == nullptr)
        return pixmap;
    // An invalid or empty size means the widget's current size.
    if (!size.isValid() || size.isEmpty())
        size = widget->size();
    if (force_layout)
    {
        // The widget keeps this size afterwards. The resize comes before the forced layout, which
        // works from the widget's rectangle.
        widget->resize(size);
        ForceSizeCalculation(widget, true);
    }
    // A pixmap that already has the right size is used again, so that drawing many frames does not
    // allocate each time.
    if (pixmap == nullptr)
        pixmap = new QPixmap(size);
    else if (pixmap->size() != size)
        *pixmap = QPixmap(size);
    // render() paints over what is there, and a new QPixmap starts with undefined content while a
    // reused one still holds the last picture.
    pixmap->fill(Qt::transparent);
    widget->render(pixmap);
    return pixmap;
}

void QTTools::SetStyleRecursive(QWidget* widget, QStyle* style)
{
    if (widget == nullptr)
        return;
    widget->setStyle(style);
    // Qt does not hand a widget's style down to its children, so each descendant is set by itself.
    // setStyle() does not take ownership either: the style must outlive these widgets.
    for (QWidget* const child : widget->findChildren<QWidget*>())
        child->setStyle(style);
}

void QTTools::ClearPallete(QWidget* widget)
{
    if (widget != nullptr)
        // A palette that sets no role: the widget takes its parent's again.
        widget->setPalette(QPalette());
}

QFont QTTools::convert(Font const& font)
{
    QFont result(StringStream<QString>::fromString(font.family));
    // A usable pixel size wins over the point size and is rounded, so 15.6 becomes 16. If neither
    // is usable, the font keeps Qt's default size.
    if (std::isfinite(font.pixel_size) && font.pixel_size > 0.0)
        result.setPixelSize(static_cast<int>(std::lround(font.pixel_size)));
    else if (font.point_size > 0.0)
        result.setPointSizeF(font.point_size);
    // A finite weight overrides the bold flag and is clamped to the range Qt accepts: 1200 becomes
    // 1000. NaN or infinity leaves the choice to the flag.
    if (std::isfinite(font.weight))
        result.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 1, 1000)));
    else
        result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setOverline(font.overline);
    result.setStrikeOut(font.strikeout);
    return result;
}

Font QTTools::convert(QFont const& font)
{
    Font result;
    StringStream<QString>::toString(font.family(), result.family);
    // Both sizes are filled in, one read from the font and the other converted through the DPI.
    // Converting the result back therefore gives a font sized in pixels.
    result.point_size = PointSize(font);
    result.pixel_size = PixelSize(font);
    result.bold = font.bold();
    result.italic = font.italic();
    result.underline = font.underline();
    result.overline = font.overline();
    result.strikeout = font.strikeOut();
    return result;
}

// Builds a prompt for one value. On OK the typed text goes to the function, whose answer decides
// whether the prompt closes: false keeps it open for another try. Without a function, OK just
// closes it.
void QTTools::ShowMessageBox(GenericOption const& option, std::function<bool(String)> function, PopupInfo popup)
{
    auto* const dialog = new QDialog();
    // The dialog has no parent, so closing it is what frees it, together with the child widgets
    // and the connections.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("option_prompt");
    dialog->setWindowTitle(StringStream<QString>::fromString(option.title.translation()));
    auto* const layout = new QVBoxLayout(dialog);
    auto* const text = new QCustomLabel(option.description, dialog);
    text->setWordWrap(true);
    text->setVisible(!option.description.translation().isEmpty());
    layout->addWidget(text);
    auto* const field = new QCustomLineEdit(dialog);
    field->setObjectName("value");
    field->setTitle(option.title);
    field->setValue(option.value.get(), true);
    QCustomValidator* const validator = field->customValidator();
    validator->setRegex(option.regex);
    // An empty entry is allowed for text options only. A number must be typed, and the limits
    // below are set for numbers alone.
    validator->allow_empty = !option.type.isNumber;
    if (option.type.isNumber)
    {
        validator->mode = QCustomValidator::e_number;
        validator->minimum = option.min;
        validator->maximum = option.max;
    }
    if (option.is_password)
        field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    // The function is captured by copy, so the handler does not depend on the parameter's
    // lifetime. The dialog as context ends the connection when it is deleted.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                     [dialog, field, function]()
                     {
                         // Text that the validator refuses leaves the dialog open and does not
                         // reach the function.
                         if (!field->customValidator()->accepts(field->text()))
                             return;
                         String typed;
                         StringStream<QString>::toString(field->text(), typed);
                         if (!function || function(typed))
                             dialog->close();
                     });
    ShowDialog(dialog, popup);
}
} // namespace KALTO
