#pragma once

#include <QProgressBar>

namespace KALTO
{
/// A progress bar that may leave its background out (drawn over other content).
class QCustomProgressBar : public QProgressBar
{
    Q_OBJECT

  public:
    explicit QCustomProgressBar(QWidget* parent = nullptr);

    void setDrawBackground(bool draw);
    [[nodiscard]] bool drawsBackground() const { return m_draw_background; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_draw_background = true;
};
} // namespace KALTO
