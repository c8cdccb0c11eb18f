/*
 * Shows a font in four controls and turns the user's changes back into that font. With an id, the
 * font comes from FontEngine, edits are stored there, and a listener brings in changes of that id
 * made elsewhere; after setFont the font lives in the editor alone. showFont carries the font into
 * the controls and onUserEdit carries it back, with m_showing keeping the first from setting off
 * the second. One listener id serves the editor for life, so it is taken off the old font id
 * before m_id changes.
 */
#include "Outside/Widgets/Editors/FontEditor.h"

#include "Base/Errors/Exception.h"
#include "Base/Fonts/FontEngine.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <stdexcept>

namespace KALTO
{
FontEditor::FontEditor(QWidget* parent)
    : QWidget(parent), m_listener_id(UUID::CreateUUID()), m_family(new QFontComboBox(this)),
      m_size(new QDoubleSpinBox(this)), m_bold(new QCheckBox(this)), m_italic(new QCheckBox(this))
{
    auto* const layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_family->setObjectName("family");
    m_size->setObjectName("size");
    // The box clamps to this range and keeps one decimal: a size of 10.26 shows as 10.3, and the
    // next edit of any control stores 10.3.
    m_size->setRange(1.0, 400.0);
    m_size->setDecimals(1);
    m_bold->setObjectName("bold");
    m_bold->setText(tr("Bold"));
    m_italic->setObjectName("italic");
    m_italic->setText(tr("Italic"));
    layout->addWidget(m_family, 1);
    layout->addWidget(m_size);
    layout->addWidget(m_bold);
    layout->addWidget(m_italic);
    // These signals also fire when code sets a control, which is why onUserEdit tests m_showing.
    connect(m_family, &QFontComboBox::currentFontChanged, this, &FontEditor::onUserEdit);
    connect(m_size, &QDoubleSpinBox::valueChanged, this, &FontEditor::onUserEdit);
    connect(m_bold, &QCheckBox::toggled, this, &FontEditor::onUserEdit);
    connect(m_italic, &QCheckBox::toggled, this, &FontEditor::onUserEdit);
}

FontEditor::~FontEditor()
{
    // Taken off here so that the engine keeps no listener for a destroyed editor; a call already
    // posted finds its QPointer null.
    if (!m_id.isEmpty())
        FontEngine::RemoveFontListener(m_id, m_listener_id);
}

void FontEditor::setFontID(String const& id)
{
    // Must come before m_id is assigned, since the removal needs the old id.
    if (!m_id.isEmpty())
        FontEngine::RemoveFontListener(m_id, m_listener_id);
    m_id = id;
    try
    {
        m_font = FontEngine::ApplicationFont(id);
    }
    catch (std::out_of_range const&)
    {
        // Without a font for the id the editor falls back to a default Font, and the listener is
        // still added below.
        m_font = Font();
    }
    // The listener may be called on any thread: the editor is reached on its own thread only.
    QPointer<FontEditor> const self(this);
    FontEngine::AddFontListener(id, m_listener_id,
                                [self](String const&)
                                {
                                    QTTools::postToThread(
                                        [self]()
                                        {
                                            if (self.isNull())
                                                return;
                                            try
                                            {
                                                // Reads m_id when the posted call runs, so a call
                                                // posted before a switch to another id shows the
                                                // font of the new one.
                                                self->m_font = FontEngine::ApplicationFont(self->m_id);
                                            }
                                            catch (std::out_of_range const&)
                                            {
                                                return;
                                            }
                                            self->showFont();
                                        },
                                        nullptr);
                                });
    showFont();
}

void FontEditor::setFont(Font const& font)
{
    if (!m_id.isEmpty())
        FontEngine::RemoveFontListener(m_id, m_listener_id);
    // The empty id is what keeps onUserEdit from storing the font in the engine.
    m_id = String();
    m_font = font;
    showFont();
}

void FontEditor::showFont()
{
    m_showing = true;
    QFont const font = QTTools::convert(m_font);
    // An empty family leaves the family box as it was.
    if (!m_font.family.isEmpty())
        m_family->setCurrentFont(font);
    // A font without a point size, such as one of 0, takes the size of the converted QFont; if
    // that is not positive either, the size box keeps its number.
    double const points = m_font.point_size > 0.0 ? m_font.point_size : QTTools::PointSize(font);
    if (points > 0.0)
        m_size->setValue(points);
    m_bold->setChecked(m_font.bold);
    m_italic->setChecked(m_font.italic);
    m_showing = false;
}

void FontEditor::onUserEdit()
{
    if (m_showing)
        return;
    m_font.family = String();
    StringStream<QString>::toString(m_family->currentFont().family(), m_font.family);
    // A point is 1/72 inch: 12 points at 96 DPI give 12 * 96 / 72 = 16 pixels.
    m_font.point_size = m_size->value();
    // The pixel size follows the point size.
    m_font.pixel_size = m_font.point_size * QTTools::DPI(this) / 72.0;
    m_font.bold = m_bold->isChecked();
    m_font.italic = m_italic->isChecked();
    if (!m_id.isEmpty())
    {
        // A failed store is reported in a dialog; the editor keeps the edited font and still emits
        // edited.
        try
        {
            FontEngine::SetApplicationFont(m_id, m_font);
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, QTTools::log());
        }
    }
    emit edited();
}
} // namespace KALTO
