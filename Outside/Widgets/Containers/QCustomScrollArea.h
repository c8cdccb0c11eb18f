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
};
} // namespace KALTO
