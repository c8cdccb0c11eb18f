#pragma once

#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Survey/OrientationOperations.h"

#include <cstdint>
#include <functional>

class Ui_OrientationOperationsUI;

namespace KALTO
{
class Button;
class DesignObjectLookup;
class QCustomLineEdit;

/// The editor of one orientation component (0 roll, 1 pitch, 2 heading) of a survey model, fixed when it is
/// made. The angle comes from a typed value, the magnetic reference, the direction from a front to a back
/// reference (stations or typed points) or a copied calibration; the editor writes the choice through
/// OrientationOperations and has the model's orientation recomputed, then shows the angle it got. A compass
/// dial follows the angle field. Without a target it works on a temporary scene (the declination dialog's
/// magnetic-reference mode), so the angle is still computed, shown and signalled.
/// User-interface thread only.
class OrientationOperationsWidget : public Editor
{
    Q_OBJECT

  public:
    /// Makes the GNSS reading widget beside the angle field (no provider on this platform).
    class GNSSCallback
    {
      public:
        virtual ~GNSSCallback() = default;
        [[nodiscard]] virtual QWidget* createReadingWidget(UUID const& id, QCustomLineEdit* heading_line_edit,
                                                           std::uint8_t component) = 0;
    };

    OrientationOperationsWidget(unsigned char component, DynamicPointer<QTDesignObject> const& target,
                                QWidget* parent = nullptr);
    OrientationOperationsWidget(unsigned char component, DesignObjectLookup* lookup, QWidget* parent = nullptr);
    ~OrientationOperationsWidget() override;

    bool event(QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override;
    void updateVisibleWidgets() {}

    [[nodiscard]] DesignObjectLookup* lookup() const;
    [[nodiscard]] OrientationOperations operations() const;
    [[nodiscard]] std::uint8_t component() const { return m_component; }
    void setAngle(Angle<double> const& angle);
    void setIsGeoReference(bool geo_reference);
    void setDialToModelIcon();
    void setIsMagneticReference(bool magnetic_reference, DesignObjectLookup* lookup);
    [[nodiscard]] bool isMagneticReference() const { return m_magnetic_reference; }
    void updateDialImages();

    static void SetGNSSCallback(GNSSCallback* callback);
    static void SetGridMagnetCallback(std::function<void(Button*)> const& callback);

  signals:
    void updateMagneticReferenceSignal(Angle<double> angle);

  public slots:
    void onCopyFromExistingSlot();
    void onSpecifiedAngleUpdatedSlot();
    void onCalculatedUpdatedSlot();
    /// Turns the models around the target by the change of its angles (geo-reference mode only).
    void updateOrientationFromDialogSlot();
    void updateOrientationCalcOptionsSlot();

  protected:
    void init();
    void updateReletiveCombos();
    [[nodiscard]] bool isPrismModel() const;
    void updateComputedPosition();
    void updateTitles(OrientationOperations::AzimuthType type);
    void updateOrientation(Matrix<double, 4, 4> const& transform);

  private:
    [[nodiscard]] Model targetModel() const;
    [[nodiscard]] Matrix<double, 4, 4> completeTransformOf(Model const& model) const;
    void recomputeAzimuth(OrientationOperations const& operations) const;
    void updateGNSSWidget();
    void clearReferences();

    Ui_OrientationOperationsUI* ui;
    std::uint8_t m_component;
    bool m_geo_reference = false;
    bool m_magnetic_reference = false;
    bool m_dial_model_icon = false;
    QWidget* m_gnss_widget = nullptr;
    DesignObjectLookup* m_lookup = nullptr;

    static GNSSCallback* s_gnss_reading_callback;
    static std::function<void(Button*)> s_magnetic_callback;
};
} // namespace KALTO
