#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Outside/Design/Snaps/SnapsManager.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

namespace KALTO
{
class Button;

/// The ribbon group "Snaps": six checkable buttons that switch the snap kinds of a snaps manager on and
/// off, and an All and a Clear button in a container of their own. Works on the snaps manager alone.
/// User-interface thread only.
///
/// The buttons show the manager's state as read by the last updateUI(). The container of All and Clear
/// is kept by the group but placed by none; it is deleted with the group.
class SnapsEditorWidget : public RibbonSubGroup
{
    Q_OBJECT

  public:
    SnapsEditorWidget(DynamicPointer<SnapsManager> const& snaps, QWidget* parent);
    SnapsEditorWidget(SnapsEditorWidget const&) = delete;
    SnapsEditorWidget& operator=(SnapsEditorWidget const&) = delete;
    ~SnapsEditorWidget() override;

    /// Makes the button checkable and adds it to the group.
    void setupButton(Button* button);
    /// Checks each snap button whose deciding kind is on in the manager.
    void updateUI();
    /// 9 by 3 small icons.
    [[nodiscard]] QSize sizeHint() const override;
    /// The container holding Clear, then All; parentless.
    [[nodiscard]] QWidget* buttonContainer() const { return m_button_container; }

  public slots:
    /// Unchecks every snap button and switches every snap off.
    void clearAll();
    /// Checks every snap button and switches every snap on.
    void selectAll();
    /// Writes the clicked snap button's kinds to the manager.
    void updateFromUI(Button* button);

  private:
    /// Checks or unchecks every snap button and switches every snap; All and Clear show what is left to do.
    void setAll(bool enabled);

    Button* m_endpoint_button;
    Button* m_axis_button;
    Button* m_edge_button;
    Button* m_parallel_button;
    Button* m_center_button;
    Button* m_point_button;
    Button* m_all_button;
    Button* m_clear_button;
    QWidget* m_button_container;
    DynamicPointer<SnapsManager> m_snaps;
};
} // namespace KALTO
