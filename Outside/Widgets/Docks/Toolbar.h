#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace KALTO
{
/// A row of widgets lent by others: adding re-parents and shows a widget (once); removing and clearing
/// take widgets out hidden and unparented and delete none, since their givers own them. Widgets sit at the left
/// at their size; one whose horizontal policy ignores its size hint or expands takes the rest of the width.
/// User-interface thread only.
class Toolbar : public QWidget
{
    Q_OBJECT

  public:
    explicit Toolbar(QWidget* parent = nullptr);
    ~Toolbar() override;

    void addWidget(QWidget* widget);
    void removeWidget(QWidget* widget);
    void clear();
    [[nodiscard]] bool contains(QWidget const* widget) const;

  private:
    QHBoxLayout* m_layout;
    std::vector<QPointer<QWidget>> m_widgets;
};
} // namespace KALTO
