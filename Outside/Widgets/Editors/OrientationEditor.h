#pragma once

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/TranslatedString.h"

#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;

namespace KALTO
{
class QCustomDial;
class QCustomLabel;
class QCustomLineEdit;
class QTResourceListener;

/// The editor of an orientation matrix: heading (about z), pitch (about x) and roll (about y) in degrees,
/// each a field and, for the dials in the mask, a dial; the size (scale) fields as the size mode asks; and
/// an offset area holding the translation fields, to which owners add their own buttons.
/// User-interface thread only.
///
/// The matrix is Translation(offset) * Rz(heading) * Ry(roll) * Rx(pitch) * Scale. A user's edit writes
/// the rotation (or offset) resource, then emits edited once; setMatrix and code writes to the resources
/// show the new values and emit nothing. Listeners of the resources hear only of changes. A NaN angle or
/// offset shows as an empty field.
class OrientationEditor : public QWidget
{
    Q_OBJECT

  public:
    explicit OrientationEditor(QWidget* parent = nullptr);
    ~OrientationEditor() override;

    void setMatrix(Matrix<double, 4, 4> const& matrix);
    [[nodiscard]] Matrix<double, 4, 4> getMatrix() const;

    /// 0: no size fields; 1: size fields in a row; 2: in a column.
    void setSizeMode(int mode);
    [[nodiscard]] int sizeMode() const { return m_size_mode; }
    /// The titles of the heading, pitch and roll fields; an empty title shows no label.
    void setRotationTitle(TranslatedString const& heading, TranslatedString const& pitch, TranslatedString const& roll);
    /// The layout below the fields that holds the offset fields; owners may add widgets.
    [[nodiscard]] QHBoxLayout* offsetLayout() const { return m_offset_layout; }
    /// Dial 0 (heading), 1 (pitch) or 2 (roll); null past that.
    [[nodiscard]] QCustomDial* getUIDial(unsigned int index) const;
    [[nodiscard]] QCustomLineEdit* rotationField(unsigned int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Heading, pitch and roll in degrees.
    Resource<Vector<3, double>> rotation;
    Resource<Vector<3, double>> offset;
    /// Bit i: dial i is shown.
    Resource<BitFlag> dial_mask;
    /// Bit i: the field of rotation i is shown.
    Resource<BitFlag> rotation_mask;

  signals:
    void edited();

  private:
    void showValues();
    void applyMasks();
    void onRotationEdited(unsigned int index);
    void onOffsetEdited(unsigned int index);
    void onSizeEdited(unsigned int index);

    QCustomLineEdit* m_rotation_fields[3];
    QCustomLabel* m_rotation_labels[3];
    QCustomDial* m_dials[3];
    QCustomLineEdit* m_offset_fields[3];
    QCustomLineEdit* m_size_fields[3];
    QWidget* m_size_box;
    QBoxLayout* m_size_layout;
    QHBoxLayout* m_offset_layout;
    QTResourceListener* m_value_listener;
    QTResourceListener* m_mask_listener;
    Vector<3, double> m_scale{1.0, 1.0, 1.0};
    int m_size_mode = 1;
};
} // namespace KALTO
