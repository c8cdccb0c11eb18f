#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Units/Unit.h"

#include <QWidget>
#include <cstdint>

namespace KALTO
{
class QCustomLineEdit;

/// The editor of a box: minimum and maximum fields for x, y and z (x and y only with two dimensions),
/// shown and read in the unit with the decimal count. A user's edit of a field emits editingFinished;
/// setting the box from code emits nothing. An empty field is NaN. User-interface thread only.
class BoundsWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit BoundsWidget(QWidget* parent = nullptr);

    void setBounds(Bounds<3, double> const& box);
    [[nodiscard]] Bounds<3, double> getBounds() const;
    /// 2: x and y only (z is kept as set); anything else: 3.
    void setDimensionCount(unsigned int count);
    [[nodiscard]] unsigned int dimensionCount() const { return m_dimensions; }
    /// Values in base units are shown and read in this unit; null: plain numbers.
    void setUnit(ConstPointer<Unit> const& unit);
    void setDecimalCount(std::uint32_t count);
    /// Field i: minimum x, y, z, then maximum x, y, z.
    [[nodiscard]] QCustomLineEdit* field(unsigned int index) const { return index < 6 ? m_fields[index] : nullptr; }

  signals:
    void editingFinished();

  private:
    void showBox();
    [[nodiscard]] double read(unsigned int index) const;

    QCustomLineEdit* m_fields[6];
    Bounds<3, double> m_box;
    ConstPointer<Unit> m_unit;
    std::uint32_t m_decimals = 3;
    unsigned int m_dimensions = 3;
};
} // namespace KALTO
