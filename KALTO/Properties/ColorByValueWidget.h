#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Objects/Material.h"

#include <QWidget>

class Ui_ColorByValueWidgetUI;

namespace KALTO
{
class QCustomLineEdit;

/// Edits the three-stop colour ramp a material colours its object with when it colours by a value
/// channel: the minimum, middle and maximum values and their colours. The target is a material, or a
/// model or layer whose root material is edited. The widget never writes the material itself: each change
/// is a design command posted to the target's model manager, and the widget refreshes when the target
/// reports its update.
///
/// Invariants: inverted is recomputed by every refresh; a value that is not a finite number is never
/// posted; only an old target's signal never reaches the widget after setTarget.
class ColorByValueWidget : public QWidget
{
    Q_OBJECT
  public:
    explicit ColorByValueWidget(QWidget* parent = nullptr);
    ColorByValueWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ColorByValueWidget() override;

    ColorByValueWidget(ColorByValueWidget const&) = delete;
    ColorByValueWidget& operator=(ColorByValueWidget const&) = delete;

    void setTarget(DynamicPointer<QTDesignObject> const& target);
    [[nodiscard]] DynamicPointer<QTDesignObject> const& target() const { return m_target; }
    /// The material being edited; empty when there is none.
    [[nodiscard]] Material material() const;
    /// Empties the maximum, middle and minimum value edits; the colours stay.
    void clear();
    /// The displayed scale runs opposite to the stored one (a unit reversing the channel's axis).
    [[nodiscard]] bool isInverted() const { return m_inverted; }

  protected:
    void setup();
    /// The edits' values as the material stores them: maximum, middle, minimum.
    [[nodiscard]] Vector<3, double> getUIValues(Material const& material) const;
    void updateFromDialog();

  protected slots:
    void updateFromTarget();

  private:
    /// The edit's text read as a plain double.
    [[nodiscard]] static double PlainValue(QCustomLineEdit const* edit);
    void onMaxFinished();
    void onMidFinished();
    void onMinFinished();
    void postColor(Material::MaterialProperties property, RGBColor const& color);
    void postProperty(Material::MaterialProperties property, String const& value);

    Ui_ColorByValueWidgetUI* ui;
    bool m_inverted = false;
    DynamicPointer<QTDesignObject> m_target;
};
} // namespace KALTO
