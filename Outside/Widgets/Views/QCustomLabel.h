#pragma once

#include "Base/Text/TranslatedString.h"

#include <QLabel>
#include <cstdint>

namespace KALTO
{
/// A plain-text label (markup is never read, so edited texts cannot load resources) with a translated
/// text that follows language changes, and a theme. User-interface thread only.
class QCustomLabel : public QLabel
{
    Q_OBJECT

  public:
    enum LabelTheme : std::uint8_t
    {
        e_plain = 0,
        e_dimmed = 1,
        e_heading = 2
    };

    explicit QCustomLabel(QWidget* parent = nullptr);
    explicit QCustomLabel(TranslatedString const& text, QWidget* parent = nullptr);

    /// Shows the translated text; it follows language changes.
    void setText(TranslatedString const& text);
    /// Shows a form's own text (already translated by the form).
    void setText(QString const& text);
    void setText(char const* text) { setText(TranslatedString(text)); }
    void setLabelTheme(LabelTheme theme);
    [[nodiscard]] LabelTheme labelTheme() const { return m_theme; }
    void setFontMultiplier(float multiplier);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyLook();

    TranslatedString m_text;
    float m_font_multiplier = 1.0f;
    LabelTheme m_theme = e_plain;
    bool m_translated = false;
};
} // namespace KALTO
