// Key events of QTTools.
#include "Base/Settings/KeyEvent.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QKeyEvent>

namespace KALTO
{
namespace
{
// Scan codes of the right-hand modifier keys on this platform's keyboards.
constexpr quint32 RightControlScanCode = 105;
constexpr quint32 RightShiftScanCode = 62;

// Letters, digits and F keys are computed from their distance to the first key of their run, the
// rest come from the switch. A key that neither covers gives 0.
std::uint32_t KeyCode(QKeyEvent const& event)
{
    int const key = event.key();
    // Qt numbers the letters consecutively, so Key_C is two past Key_A and gives 67.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::uint32_t>(key - Qt::Key_A + 65);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<std::uint32_t>(key - Qt::Key_0 + 48);
    // F5 is four past F1 and gives 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<std::uint32_t>(key - Qt::Key_F1 + 112);
    switch (key)
    {
    case Qt::Key_Control:
        // Qt reports one key value for both Control keys, so only the native scan code tells the
        // sides apart. A scan code other than the right-hand one counts as left.
        return event.nativeScanCode() == RightControlScanCode ? 163 : 162;
    case Qt::Key_Shift:
        return event.nativeScanCode() == RightShiftScanCode ? 161 : 16;
    case Qt::Key_Alt:
    // Both Alt keys share one code, so the side is lost here.
    case Qt::Key_AltGr:
        return 18;
    case Qt::Key_Meta:
        return 164;
    case Qt::Key_Escape:
        return 256;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 257;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. Mapping it to 9 keeps it the same key as Tab, with
    // Shift carried in the modifiers.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Plus:
        return 43;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_Period:
        return 190;
    default:
        return 0;
    }
}
} // namespace

KeyEvent QTTools::convert(QKeyEvent const* event)
{
    // A null event gives a default-constructed KeyEvent.
    if (event == nullptr)
        return KeyEvent();
    Qt::KeyboardModifiers const held = event->modifiers();
    std::uint8_t modifiers = 0;
    if (held.testFlag(Qt::ShiftModifier))
        modifiers |= KeyEvent::SHIFT;
    if (held.testFlag(Qt::ControlModifier))
        modifiers |= KeyEvent::CTRL;
    if (held.testFlag(Qt::AltModifier))
        modifiers |= KeyEvent::ALT;
    // An event that is neither a press nor a release, such as a shortcut override, is passed on as
    // ANY.
    std::uint32_t const type = event->type() == QEvent::KeyPress     ? KeyEvent::PRESSED
                               : event->type() == QEvent::KeyRelease ? KeyEvent::RELEASED
                                                                     : KeyEvent::ANY;
    return KeyEvent(KeyCode(*event), modifiers, type);
}
} // namespace KALTO
