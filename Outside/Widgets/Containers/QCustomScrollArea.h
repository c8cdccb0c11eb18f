#pragma once

#include <QScrollArea>

namespace KALTO
{
/// A scroll area whose content follows its size; in touch mode it scrolls by dragging.
class QCustomScrollArea : public QScrollArea
{
    Q_OBJECT

  public:
    explicit QCustomScrollArea(QWidget* parent = nullptr);

    /// As QScrollArea's, but from the content's current hint: QScrollArea keeps the first one it read,
    /// which for a page not shown yet is taken before its layouts ever ran.
    [[nodiscard]] QSize sizeHint() const override;
    /// As wide as the content can be made (with room for the vertical bar): the content scrolls down inside,
    /// never sideways, however a layout shares its width out.
    [[nodiscard]] QSize minimumSizeHint() const override;
};
} // namespace KALTO
