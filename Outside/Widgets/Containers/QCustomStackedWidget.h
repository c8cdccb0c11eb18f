#pragma once

#include "Outside/Widgets/Containers/QCustomStackedWidgetBase.h"

namespace KALTO
{
/// The sliding page stack of forms.
class QCustomStackedWidget : public QCustomStackedWidgetBase
{
    Q_OBJECT

  public:
    using QCustomStackedWidgetBase::QCustomStackedWidgetBase;
};
} // namespace KALTO
