#pragma once

#include <QObject>

namespace KALTO
{
/// Tells the command panels of one model manager that one of them began a tool acting on the views' clicks,
/// so the others end theirs: one tool acts at a time and every tool button shows whether its tool acts.
/// One lives as a child of the model manager, made when a panel first asks for it.
class CommandToolTurn : public QObject
{
    Q_OBJECT

  public:
    /// The turn of the panels of `manager` (made on the first call).
    static CommandToolTurn* Of(QObject* manager);

  signals:
    /// `panel` began a tool.
    void started(QObject* panel);

  private:
    explicit CommandToolTurn(QObject* manager);
};
} // namespace KALTO
