#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

#include <QDial>
#include <QPixmap>
#include <QPointer>

namespace KALTO
{
class QCustomLineEdit;

/// A picture drawn on a dial's face: by icon name, or the given pixmaps (the first while enabled, the
/// second while disabled), with flags the owner chooses, turned by the angle (degrees) and scaled.
struct DialIcon
{
    String name;
    QPixmap pixmap;
    QPixmap disabled_pixmap;
    bool first_flag = false;
    bool second_flag = false;
    bool third_flag = false;
    double angle = 0.0;
    double scale = 1.0;
};
KALTO_RELOCATABLE(DialIcon);

/// A wrapping dial of whole degrees (0 to 359) that can follow a line edit and be followed by it.
/// User-interface thread only.
///
/// A tied field and the dial follow each other: the user's turn of the dial writes the field's text (in
/// the field's angle unit, else degrees) and emits edited; an edit the field takes turns the dial without
/// a signal.
class QCustomDial : public QDial
{
    Q_OBJECT

  public:
    explicit QCustomDial(QWidget* parent = nullptr);

    /// Ties the field to the dial; inverted turns the dial the other way round.
    void tieToLineEdit(QCustomLineEdit* field, bool inverted);
    /// Shows the angle in degrees (wrapped); emits nothing.
    void setDegrees(double degrees);
    [[nodiscard]] double degrees() const;

    void setIcons(Buffer<DialIcon> const& icons);
    [[nodiscard]] Buffer<DialIcon> const& icons() const { return m_icons; }
    /// One picture for the whole face (scaled to fit when asked), replacing the icons' pictures.
    void setIcon(QPixmap const& pixmap, bool scale_to_fit, bool keep_icons);
    /// The picture set by setIcon; null when none.
    [[nodiscard]] QPixmap const& facePixmap() const { return m_face; }

  signals:
    /// The user turned the dial to this angle (degrees).
    void edited(double degrees);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showFieldValue();

    QPointer<QCustomLineEdit> m_field;
    Buffer<DialIcon> m_icons;
    QPixmap m_face;
    bool m_scale_face = true;
    bool m_inverted = false;
};
} // namespace KALTO
