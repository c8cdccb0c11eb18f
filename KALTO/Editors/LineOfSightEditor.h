#pragma once

#include "Base/Text/UUID.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Survey/LineOfSight.h"

#include <memory>

class Ui_LineOfSightEditorUI;

namespace KALTO
{
class BasicThread;
class QTModelManager;

/// The line-of-sight pane of a station: the viewpoint offset, the field of view and the distance range as
/// inputs of a line-of-sight calculation, run on a worker named "Line Of Site Calc" for the target alone
/// ("Calculate") or for every station of the project ("Calculate All"); "Hide" hides the result and
/// "Camera to Location" flies the first visible perspective user camera to the station.
///
/// The pane edits no stored property: its fields show the defaults every time it opens. The inputs are read
/// on the user-interface thread when a button is pressed and handed to the worker, which never touches a
/// widget. From a press until the worker's completion the three action buttons are disabled; the completion
/// is posted to the pane, and the destructor stops and waits for both workers, so it never reaches a
/// destroyed pane. User-interface thread only.
class LineOfSightEditor : public Editor
{
    Q_OBJECT

  public:
    LineOfSightEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    ~LineOfSightEditor() override;

    /// The fields are never reloaded from the object.
    void updateValues() override {}

    /// Starts the calculation of the target's line of sight from the fields ("Calculate").
    void updateLineOfSiteFromDialog();
    /// Starts the recalculation of every station's line of sight ("Calculate All").
    void updateAllLineOfSights();
    /// The target when it is a line of sight, else its last line-of-sight child; invalid when none.
    [[nodiscard]] LineOfSight lineOfSight() const;
    /// Moves the camera (the unset id: the first visible perspective user camera) to the target's location.
    void cameraToLocation(UUID const& camera);
    /// Hides the line of sight ("Hide").
    void hideLineOfSight();
    /// One station's step of "Calculate All": its last line of sight recomputed with the arguments it holds,
    /// or a new one made under it with the default arguments. Runs on the calling thread.
    static void CalculateStation(DesignObjectLookup* lookup, Model const& station);

  private:
    /// What a calculation needs, gathered on the user-interface thread before the worker starts.
    struct Request
    {
        QTModelManager* manager = nullptr;
        UUID target;
        LineOfSightArgs args;
    };

    [[nodiscard]] QTModelManager* targetManager() const;
    [[nodiscard]] LineOfSightArgs argsFromFields() const;
    void setBusy(bool busy);
    void onCalculationDone(BasicThread* thread);
    void updateHideButton();
    static void CalculateOne(Request const& request);
    static void CalculateAll(Request const& request);

    Ui_LineOfSightEditorUI* ui;
    std::unique_ptr<BasicThread> m_single_thread;
    std::unique_ptr<BasicThread> m_all_thread;
    Request m_single_request;
    Request m_all_request;
};
} // namespace KALTO
