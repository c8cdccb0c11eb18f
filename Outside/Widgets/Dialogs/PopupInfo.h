#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace KALTO
{
/// Where a dialog or prompt is placed: a rectangle (invalid when none), an anchor widget, a callback and
/// flags. A value type that may be copied to any thread; the anchor is only used on the user-interface
/// thread and reads as null once its widget is gone.
class PopupInfo
{
  public:
    enum Flag : std::uint8_t
    {
        e_full_screen = 1,
        e_closable = 2,
        e_hidable = 4,
        e_auto_hide_title = 8,
        e_windowable = 16,
        // Three flags whose meaning belongs to their readers; kept and copied, read by no placement here.
        e_first = 32,
        e_second = 64,
        e_third = 128
    };

    /// No anchor, an invalid rectangle, no callback, no flags.
    PopupInfo() = default;
    /// Placed at the widget.
    explicit PopupInfo(QWidget* anchor) : m_anchor(anchor) {}
    explicit PopupInfo(QRect const& rect) : m_rect(rect) {}

    // Anchor and placement -------------------------------------------------------------------

    /// The anchor widget, null when none was given or it was deleted. User-interface thread only.
    [[nodiscard]] QWidget* anchor() const { return m_anchor.data(); }
    [[nodiscard]] bool hasAnchor() const { return !m_anchor.isNull(); }
    [[nodiscard]] QRect const& rect() const { return m_rect; }
    void setRect(QRect const& rect) { m_rect = rect; }

    // Flags and callback ---------------------------------------------------------------------

    [[nodiscard]] bool hasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    void setFlag(Flag flag, bool on = true)
    {
        m_flags = on ? std::uint8_t(m_flags | flag) : std::uint8_t(m_flags & ~flag);
    }
    [[nodiscard]] std::uint8_t flags() const { return m_flags; }
    /// Called by the one who shows the dialog once it is placed; may be empty.
    std::function<void()> callback;

  private:
    QRect m_rect;
    QPointer<QWidget> m_anchor;
    std::uint8_t m_flags = 0;
};
} // namespace KALTO
