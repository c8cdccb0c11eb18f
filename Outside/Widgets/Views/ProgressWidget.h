#pragma once

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <QWidget>

namespace KALTO
{
class ImageView;
class QCustomLabel;
class QCustomProgressBar;

/// A progress line: an optional icon, a message and a bar that shows a share or, indeterminate, that
/// work goes on. User-interface thread only.
class ProgressWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit ProgressWidget(QWidget* parent = nullptr);

    void setToIndeterminateState(bool indeterminate);
    [[nodiscard]] bool isIndeterminate() const { return m_indeterminate; }
    void setMessage(TranslatedString const& message);
    /// Forwarded to the bar: NaN is the busy look, 1 full.
    void setPercent(double percent);
    /// The bar's text format ("%p%" is the percent).
    void setFormat(QString const& format);
    /// Scales the text, the icon and the bar.
    void setSizeMultiplier(float multiplier);
    [[nodiscard]] QString message() const;
    /// Shows the icon by name; the flag is kept only.
    void setIconID(String const& icon, bool flag = false);
    void clearIcon();
    [[nodiscard]] ImageView* iconView() const { return m_icon; }
    [[nodiscard]] QCustomProgressBar* progressBar() const { return m_bar; }

  private:
    ImageView* m_icon;
    QCustomLabel* m_label;
    QCustomProgressBar* m_bar;
    bool m_indeterminate = false;
};
} // namespace KALTO
