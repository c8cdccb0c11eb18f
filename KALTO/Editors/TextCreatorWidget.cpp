/*
 * Connects the inputs of a text pane to a text object in the scene. The constructor fills the
 * inputs under a read lock and connects the handlers afterwards; from then on data flows one way,
 * from the pane to the scene. The handlers gather what they need from the widgets and hand a small
 * function to change(), which looks the model up again, runs the function under the write lock and
 * stamps the time. The destructor takes the write lock by itself to remove the cursor.
 */
#include "KALTO/Editors/TextCreatorWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Editors/FontEditor.h"

#include "ui_TextCreatorUI.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace KALTO
{
namespace
{
// The static object below runs this constructor during static initialisation, which puts the
// factory for this pane into the table's text editor slot.
struct TextPaneRegistrar
{
    TextPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().text_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new TextCreatorWidget(target, nullptr); }));
    }
};
TextPaneRegistrar const text_pane_registrar;

// Doubles as the result of cursorPosition() without a laid-out block and as the value that takes
// the cursor off the text.
constexpr std::uint32_t NoCursor = 0xFFFFFFFFu;
// Tested against the text object's parentMatrixFlags() to preset the two buttons: the bits are 32
// and 128, so flags of 160 check both.
constexpr std::uint32_t FaceCameraBit = 1u << 5;
constexpr std::uint32_t ScaleWithDistanceBit = 1u << 7;

QString TextPaneQString(String const& text)
{
    // The size is passed along, so a zero byte inside the text does not end the conversion early.
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// The target as a model, an empty one when the lookup has none; the caller holds a lock.
Model TextPaneModel(DynamicPointer<QTDesignObject> const& target)
{
    if (target.isNull() || target->manager() == nullptr)
        return Model();
    // Looked up by id at the time of the call, so an object that is gone by then gives an invalid
    // model, which the callers test for.
    DesignObject const object = target->manager()->object(target->id());
    return object.isValid() ? Model(object) : Model();
}
} // namespace

TextCreatorWidget::TextCreatorWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(std::make_unique<Ui_TextCreatorUI>()),
      m_manager(target.isNull() ? nullptr : target->manager())
{
    ui->setupUi(this);
    setWindowTitle(TextPaneQString(_t("Text").translation()));

    // Filled before the text handler is connected, so opening the pane rewrites nothing.
    std::uint32_t flags = 0;
    // The read lock ends with this block, before the handlers are connected. Without a valid model
    // or text object flags stays 0 and both buttons start unchecked.
    if (!m_manager.isNull())
    {
        auto const lock = m_manager->readLock();
        Model const model = TextPaneModel(target);
        if (model.isValid())
        {
            Text const text(model);
            text.readBlockMetaData();
            ui->font_widget->setFont(text.font());
            ui->text_edit->setPlainText(TextPaneQString(text.plainText()));
            Model const text_object = text.textObject();
            if (text_object.isValid())
                flags = text_object.parentMatrixFlags();
        }
    }

    connect(ui->font_widget, &FontEditor::edited, this, [this]() { fontEdited(); });
    // Runs directly inside the signal, whereas the text handler below is queued. That one has the
    // text edit as its context, so a call still waiting is dropped when the edit is destroyed.
    connect(ui->text_edit, &QTextEdit::cursorPositionChanged, this, [this]() { cursorMoved(); });
    // Queued: the document is walked once the key press that changed it is done.
    connect(ui->text_edit, &QTextEdit::textChanged, ui->text_edit, [this]() { textEdited(); }, Qt::QueuedConnection);

    ui->scale_with_distance->setup(_t("Scale with Distance"), String(), [this](Button* button) { scaleClicked(button); });
    ui->face_camera->setup(_t("Face Camera"), String(), [this](Button* button) { faceClicked(button); });
    ui->face_camera->setChecked((flags & FaceCameraBit) != 0);
    ui->scale_with_distance->setChecked((flags & ScaleWithDistanceBit) != 0);
}

TextCreatorWidget::~TextCreatorWidget()
{
    // The text shows no cursor once its pane is gone.
    if (!m_manager.isNull())
    {
        // Taken here and not through change(), which would also stamp the modified time for a mere
        // closing of the pane.
        auto const lock = m_manager->writeLock();
        Model const model = TextPaneModel(target());
        if (model.isValid())
        {
            Text const text(model);
            text.setCursor(NoCursor);
            text.update();
        }
    }
}

void TextCreatorWidget::updateValues() {}

// The pane stays on the target it was made with, whatever is selected.
void TextCreatorWidget::onSelectedSlot(Buffer<UUID> /*id*/, bool /*is_selected*/) {}

// A line break is appended to the run before it and makes no run of its own. The lines "ab", ""
// and "c" give two runs: "ab" gets one break on entering the empty block, which has no fragment,
// and another on entering the third, so the runs are "ab" with two breaks, then "c".
Buffer<TextBlock> TextCreatorWidget::DocumentRuns(QTextDocument const& document, Font const& font)
{
    Buffer<TextBlock> runs;
    // Mostly one fragment a block: no regrowth of the list on the way.
    runs.setCapacity(static_cast<std::uint32_t>(document.blockCount()));
    bool first = true;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
    {
        if (!first && !runs.isEmpty())
            runs.last().text.append("\n");
        first = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        {
            QTextFragment const fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QByteArray const bytes = fragment.text().toUtf8();
            String text(bytes.constData(), static_cast<std::uint32_t>(bytes.size()));
            runs.add(TextBlock{std::move(text), font});
        }
    }
    return runs;
}

// The callback has run by the time this returns, which is why textEdited() and fontEdited() may
// capture locals by reference. Without a valid model neither the callback nor the stamp happens.
void TextCreatorWidget::change(std::function<void(Text const&)> const& edit)
{
    if (m_manager.isNull())
        return;
    auto const lock = m_manager->writeLock();
    Model const model = TextPaneModel(target());
    if (!model.isValid())
        return;
    Text const text(model, ui->font_widget->getFont());
    edit(text);
    text.updateModifiedTime(Time::SystemTime());
}

std::uint32_t TextCreatorWidget::cursorPosition() const
{
    QTextCursor const cursor = ui->text_edit->textCursor();
    QTextBlock const block = cursor.block();
    if (!block.isValid() || block.layout() == nullptr)
        return NoCursor;
    // Counted from the start of the document, a block break as one: with the lines "ab" and "c"
    // the place before "c" is 3.
    return static_cast<std::uint32_t>(cursor.position());
}

// Passes the whole document, not the difference. The cursor is set along with the runs, so the
// single update() at the end covers both.
void TextCreatorWidget::textEdited()
{
    Buffer<TextBlock> const runs = DocumentRuns(*ui->text_edit->document(), ui->font_widget->getFont());
    std::uint32_t const cursor = cursorPosition();
    change(
        [&runs, cursor](Text const& text)
        {
            text.readBlockMetaData();
            text.setText(runs, false);
            text.setCursor(cursor);
            text.update();
        });
}

void TextCreatorWidget::cursorMoved()
{
    std::uint32_t const cursor = cursorPosition();
    change(
        [cursor](Text const& text)
        {
            text.setCursor(cursor);
            text.update();
        });
}

void TextCreatorWidget::fontEdited()
{
    // The runs are not rebuilt here; the next textEdited() reads the same font widget and so gives
    // them this font too.
    Font const font = ui->font_widget->getFont();
    change([&font](Text const& text) { text.setFont(font, true); });
}

void TextCreatorWidget::scaleClicked(Button* button)
{
    bool const on = button->isChecked();
    // Both buttons count: switching scaling off while Face Camera is checked gives on = false but
    // either = true.
    bool const either = ui->face_camera->isChecked() || ui->scale_with_distance->isChecked();
    change(
        [on, either](Text const& text)
        {
            text.setScaleToCamera(on);
            Model const text_object = text.textObject();
            if (text_object.isValid())
                text_object.setProperty(Text::camera_bound_property, !on);
            text.setProperty(Text::listed_in_choosers_property, !either);
            text.setProperty(Text::camera_bound_property, either);
        });
}

// Combines the buttons as scaleClicked() does, but writes both properties to the text object
// instead of the text.
void TextCreatorWidget::faceClicked(Button* button)
{
    bool const on = button->isChecked();
    bool const either = ui->face_camera->isChecked() || ui->scale_with_distance->isChecked();
    change(
        [on, either](Text const& text)
        {
            text.setFaceCamera(on);
            Model const text_object = text.textObject();
            // Leaves just the callback: the setting above stays and change() still stamps the
            // time.
            if (!text_object.isValid())
                return;
            text_object.setProperty(Text::listed_in_choosers_property, !either);
            text_object.setProperty(Text::camera_bound_property, either);
        });
}
} // namespace KALTO
