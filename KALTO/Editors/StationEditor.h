#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Math/Vertex.h"
#include "KALTO/Editors/Editor.h"

#include <functional>

class Ui_StationEditorUI;

namespace KALTO
{
class DesignObjectLookup;
class QCustomTabWidget;

/// The pane of a survey station and of the other objects placed by one point: layers (their global offset),
/// deployments (their collar offset), point measurements (their label and location) and other models (their
/// location). It shows the world position as coordinates and as latitude/longitude, the active prism of a
/// prism station, "Make Geo-Reference" (moves the whole project so that the station lands on the typed
/// coordinates) and, for stations that allow it, placement relative to another station. Further station tools
/// (heading, planned hole) go below the position; from the second one on they are tabs.
///
/// Every change of a model is made under the lookup's write lock: the absolute placement posts a command, the
/// geo-reference move, the prism choice and the relative placement change the models in place and stamp them.
/// User-interface thread only.
class StationEditor : public Editor
{
    Q_OBJECT

  public:
    explicit StationEditor(QWidget* parent = nullptr);
    StationEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    ~StationEditor() override;

    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override;
    [[nodiscard]] bool allowDocking() const override;
    [[nodiscard]] Buffer<QWidget*> printableWidgets() override;
    void setTarget(DynamicPointer<QTDesignObject> const& target) override;
    void setHorizontal(bool horizontal) override;

    [[nodiscard]] QSize sizeHint() const override;

    /// Adapts the texts and visible parts to the kind of target, then refreshes.
    void setupForNewTarget();
    void showEditingControls(bool show);
    /// Adds a station tool below the position block; from the second one on the tools are tabs.
    void addStationToolWidget(QWidget* widget);
    [[nodiscard]] Buffer<QWidget*> const& stationToolWidgets() const { return m_tool_widgets; }

    /// The translation of the target's world transform; NaN without a target.
    [[nodiscard]] Vertex<3, double> currentLocation() const;
    /// A station with more than one prism.
    [[nodiscard]] bool isPrismStation() const;
    [[nodiscard]] bool supportsRelative() const;
    [[nodiscard]] bool isInRelativeMode() const;

  public slots:
    void setPrismOffsetSlot();
    void updatePositionFromDialogSlot();
    /// Applies the relative heading, incline and distance (or computes them from the present positions when
    /// one is missing) and places the station relative to its reference.
    void updateRelativePositionFromDialog();
    /// A reference chosen by the user: refused when it depends on the station, else applied, after asking
    /// what to keep when a distance is typed already.
    void updateFromReferenceCombo();

  protected:
    void resizeEvent(QResizeEvent* event) override;

    void init();
    void updateComputedPosition();
    void setPositionFromDialog();
    void clearReferenceInformation();
    void setupRelativePosition();
    void updateRelativePosition();

  private:
    [[nodiscard]] DesignObjectLookup* lookup() const;
    [[nodiscard]] Model targetModel() const;
    /// Runs the change on the target model under the write lock and stamps the model.
    void changeTarget(std::function<void(Model const&)> const& change);
    void updateLatLonVisible();
    /// Takes what the position fields read back now as their shown values.
    void keepShownPosition();
    void onGeoReferenceToggled(bool checked);
    void onLatLonEdited();
    void onLabelEdited();
    void onRelativeDistanceEdited();
    void answerReferencePrompt(UUID const& reference, TranslatedString const& answer);

    Ui_StationEditorUI* ui;
    Buffer<QWidget*> m_tool_widgets;
    Buffer<QWidget*> m_printable_widgets;
    QCustomTabWidget* m_tool_tabs = nullptr;
    /// What the coordinate and latitude/longitude fields read back (at their decimals) when they were last set
    /// from the target: a component still reading so is unchanged, and keeps its exact value.
    Vector<3, double> m_shown_position;
    Vector<3, double> m_shown_lat_lon;
};
} // namespace KALTO
