#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"

#include <QObject>
#include <QPointer>

namespace KALTO
{
class Button;
class GridlinesDialog;
class QTDesignObject;

/// The object behind a selection panel's Gridlines button: it keeps a copy of the panel's targets and
/// shows or hides the gridlines dialog on each click. The dialog is a top-level window made on the first
/// click; it is tracked guarded, so a dialog destroyed elsewhere is made anew on the next click.
///
/// The button belongs to the panel's ribbon group, the dialog to this object (deleted with it). No Qt
/// parent: the panel deletes it. User-interface thread only.
class GridButton : public QObject
{
    Q_OBJECT

  public:
    explicit GridButton(Button* button);
    ~GridButton() override;
    GridButton(GridButton const&) = delete;
    GridButton& operator=(GridButton const&) = delete;

    /// Takes a copy of the targets, and hands them to the dialog while it exists.
    void setTargets(Buffer<DynamicPointer<QTDesignObject>> const& targets);
    [[nodiscard]] Buffer<DynamicPointer<QTDesignObject>> const& targets() const { return m_targets; }
    [[nodiscard]] Button* button() const { return m_button; }
    /// The dialog once made; null before the first click or after it was destroyed.
    [[nodiscard]] GridlinesDialog* dialog() const { return m_dialog.data(); }

  protected:
    friend class SelectionWidget;
    /// Gives the button its text, icon and click.
    void setup();

  private:
    void clicked(Button* origin);

    Buffer<DynamicPointer<QTDesignObject>> m_targets;
    Button* m_button;
    QPointer<GridlinesDialog> m_dialog;
};
} // namespace KALTO
