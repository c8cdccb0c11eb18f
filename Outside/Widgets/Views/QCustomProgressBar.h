#pragma once

#include "Base/Text/TranslatedString.h"

#include <QProgressBar>

namespace KALTO
{
/// A progress bar of a share from 0 to 1 with an optional message ("%p%" in it is the percent), that may
/// leave its background out (drawn over other content). The bar takes the palette's Highlight colour.
class QCustomProgressBar : public QProgressBar
{
    Q_OBJECT

  public:
    explicit QCustomProgressBar(QWidget* parent = nullptr);

    void setDrawBackground(bool draw);
    [[nodiscard]] bool drawsBackground() const { return m_draw_background; }
    /// The share done: NaN is the busy look, 1 full; outside 0 to 1 it is clamped.
    void setPercent(double percent);
    [[nodiscard]] double percent() const { return m_percent; }
    /// Shown on the bar, following language changes; empty hides the text.
    void setMessage(TranslatedString const& message);

    /// Room for its whole text (as wide as at 100 percent) beside what a bar needs.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int Steps = 1000;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    [[nodiscard]] QSize textRoom() const;

    TranslatedString m_message;
    double m_percent = 0.0;
    bool m_draw_background = true;
};
} // namespace KALTO
