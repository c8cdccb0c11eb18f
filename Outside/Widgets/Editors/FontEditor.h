#pragma once

#include "Base/Fonts/Font.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;

namespace KALTO
{
/// The editor of one application font (FontEngine), or of a font given to it: family, point size, bold and
/// italic. A user's edit stores the font under its id, if it has one; the editor follows changes made
/// elsewhere to that id. User-interface thread only.
class FontEditor : public QWidget
{
    Q_OBJECT

  public:
    explicit FontEditor(QWidget* parent = nullptr);
    ~FontEditor() override;

    /// Edits the application font of the id (its "Default" until it has one of its own).
    void setFontID(String const& id);
    [[nodiscard]] String const& fontID() const { return m_id; }
    /// Edits a font of its own, bound to no id: the user's edits change only the editor's font.
    void setFont(Font const& font);
    /// The font as edited.
    [[nodiscard]] Font getFont() const { return m_font; }

  signals:
    /// The user changed the font.
    void edited();

  private:
    void showFont();
    void onUserEdit();

    String m_id;
    Font m_font;
    UUID m_listener_id;
    QFontComboBox* m_family;
    QDoubleSpinBox* m_size;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    bool m_showing = false;
};
} // namespace KALTO
