#pragma once

#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <QWidget>
#include <memory>
#include <vector>

class Ui_VertexFilteringUI;

namespace KALTO
{
class DesignCommand;
struct FilterDescription;

/// The chain of geometry filters of one or more objects. On the left one page per filter the library
/// offers, with its options to fill in; on the right one read-only page per filter active on the target
/// that reported last. "Add >>" appends the chosen filter with the values typed into its page, "<< Remove"
/// takes the chosen active filter away and "Clear Filters" empties the chain, each as one command naming
/// every target (without a time stamp); with no target, or no page chosen, nothing is sent.
///
/// Each page's fields are bound to the widget's own copy of its description, so the copies outlive the
/// pages' fields. Always a window of its own. User-interface thread only.
class FilteringWidget : public QWidget, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    /// The argument is not used: the widget is a top-level window.
    explicit FilteringWidget(QWidget* parent = nullptr);
    ~FilteringWidget() override;

    /// Half as wide again as a plain widget would ask.
    [[nodiscard]] QSize sizeHint() const override;
    /// Shows the active filters of the object of that id.
    void onTargetUpdated(UUID id) override;

  public slots:
    void executeFilters();
    void setToDefaults();

  private:
    void fillAvailableFilters();
    void addFilter();
    void removeFilter();
    void clearFilters();
    void post(DynamicPointer<DesignCommand> const& command);

    std::vector<std::unique_ptr<FilterDescription>> m_available;
    std::vector<std::unique_ptr<FilterDescription>> m_active;
    Ui_VertexFilteringUI* ui;
};
} // namespace KALTO
