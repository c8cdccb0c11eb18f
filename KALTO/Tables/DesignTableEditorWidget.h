#pragma once

#include "Outside/Design/Objects/Model.h"

#include <QWidget>
#include <functional>

namespace KALTO
{
class QCustomStackedWidget;
class DesignPropertyTable;

/// A design property table beside an editor of the row the user picks: picking a row builds a page for
/// that object with the owner's factory and slides it in; each finished slide retires the page shown
/// before. "Done" asks the owner to hide the whole widget.
class DesignTableEditorWidget : public QWidget
{
    Q_OBJECT
  public:
    DesignTableEditorWidget(DesignPropertyTable* table, std::function<QWidget*(Model const&)> const& factory,
                            QWidget* parent);

    void setActive(Model const& model);

    [[nodiscard]] QCustomStackedWidget* stack() const { return m_stack; }
    [[nodiscard]] QWidget* shownEditor() const { return m_shown; }

  signals:
    void requestHiddenSignal();

  private:
    DesignPropertyTable* m_table;
    QWidget* m_shown = nullptr;
    QWidget* m_incoming = nullptr;
    QCustomStackedWidget* m_stack = nullptr;
    std::function<QWidget*(Model const&)> m_factory;
};
} // namespace KALTO
