/*
 * Builds the pane that edits an image object and, during static initialization, puts a factory for
 * it into the pane table. Scene data flows in through updateValues, which copies the image id and
 * the description under the read lock and passes them to the widgets after releasing it. Typing
 * flows the other way: textChanged runs writeDescription, which stores the text and stamps the
 * object under the write lock. The two directions stay apart because showDescription blocks the
 * edit's signals; otherwise showing an inherited description would store it as the object's own.
 */
#include "KALTO/Editors/ImageModelDialog.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
struct ImageModelPaneRegistrar
{
    ImageModelPaneRegistrar()
    {
        // The factory ignores the dialog argument and creates the pane without a parent, so the
        // caller receives a widget that no parent will delete until it is placed in one.
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().image_model_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new ImageModelDialog(target, nullptr); }));
    }
};
// Nothing reads this object; it exists so that its constructor runs while static objects are
// initialized.
ImageModelPaneRegistrar const image_model_pane_registrar;

// Property numbers in the object. The inherited read and the write of the description share this
// constant, so what is typed is what the next refresh looks up.
constexpr unsigned ImageModelDescription = 6;
constexpr unsigned ImageModelImageId = 17;

TranslatedString ImageModelText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString ImageModelQString(String const& text)
{
    // Passing the size makes the conversion independent of a terminating null, so a null byte
    // inside the text does not cut it short.
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}
} // namespace

ImageModelDialog::ImageModelDialog(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_main_layout(nullptr), m_image_view(new ImageView(this)), m_description_edit(nullptr)
{
    // The picture keeps its shape inside the pane.
    m_image_view->scale_mode = ImageView::e_fit;
    // Created without a parent; the later setLayout call gives the pane ownership of it and of the
    // information column nested inside.
    m_main_layout = new QHBoxLayout();
    // Stretch 1 against the column's default 0 gives spare width to the picture.
    m_main_layout->addWidget(m_image_view, 1);

    auto* const information = new QVBoxLayout();
    m_name_widget = new DesignObjectStringWidget(this);
    m_name_widget->setTarget(DesignProperty::NAME, target);
    information->addWidget(m_name_widget);
    auto* const group = new QGroupBox(this);
    auto* const group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(0, 0, 0, 0);
    m_description_edit = new QCustomTextEdit(group);
    group_layout->addWidget(m_description_edit);
    information->addWidget(group);
    m_main_layout->addLayout(information);

    // Only the user's typing writes: texts the pane shows itself are set with signals blocked.
    QObject::connect(m_description_edit, &QTextEdit::textChanged, this, [this]() { writeDescription(); });
    group->setTitle(ImageModelQString(ImageModelText("Description").translation()));
    setLayout(m_main_layout);
    if (InterfaceOrientationController* const controller = orientationController())
        controller->run(m_main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    setWindowTitle(ImageModelQString(ImageModelText("Image").translation()));
    InterfaceOrientationController::Default().run(m_main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    // Last, because it uses the picture and the description edit. Within a constructor the virtual
    // call resolves to this class's version.
    updateValues();
}

ImageModelDialog::~ImageModelDialog() = default;

TranslatedString ImageModelDialog::InheritedDescription(DesignObject const& object)
{
    return object.getInheritedProperty<TranslatedString>(ImageModelDescription);
}

void ImageModelDialog::updateValues()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    String image_id;
    TranslatedString description;
    {
        // The lock covers just this block. The values are copied out, so the widget calls below do
        // not hold up writers of the scene.
        auto const lock = manager->readLock();
        DesignObject const object = manager->object(target()->id());
        // An object that is no longer in the scene leaves the pane showing what it showed before.
        if (!object.isValid())
            return;
        object.getProperty(ImageModelImageId, image_id);
        description = InheritedDescription(object);
    }
    m_image_view->setImageID(image_id, false);
    // Replacing the text while the user has the focus would move the cursor and could discard
    // typing, so a refresh in that state updates just the picture.
    if (!m_description_edit->hasFocus())
        showDescription(ImageModelQString(description.translation()));
}

void ImageModelDialog::showDescription(QString const& text)
{
    // setPlainText resets the cursor and the undo history even for equal text, so an unchanged
    // description is left alone.
    if (m_description_edit->toPlainText() == text)
        return;
    QSignalBlocker const block(m_description_edit);
    m_description_edit->setPlainText(text);
}

void ImageModelDialog::writeDescription()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    // Converted to UTF-8 before the lock is taken, which keeps the locked part short. This method
    // runs for each textChanged signal, so normally once per keystroke.
    std::string const bytes = m_description_edit->toPlainText().toStdString();
    auto const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (!object.isValid())
        return;
    object.setProperty(ImageModelDescription, String(bytes.c_str()));
    // Stamped under the same write lock as the property, so a reader holding the read lock cannot
    // see the new text with the old time.
    object.updateDesignModifiedTime(Time::SystemTime());
}

void ImageModelDialog::setIsReport(bool report)
{
    // For a report both directions are top to bottom, so the picture stays above the column
    // whichever of the two the controller applies. A QHBoxLayout can be stacked this way because
    // its direction is changeable.
    InterfaceOrientationController::Default().run(
        m_main_layout, report ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
}

QSize ImageModelDialog::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (QScreen const* const screen = QTTools::ScreenForWidget(this))
    {
        // Each dimension is limited separately: on a 1920 x 1080 screen a hint of 1200 x 400
        // becomes 960 x 400. Without a screen the hint is returned unlimited.
        QSize const half = screen->size() / 2;
        hint = hint.boundedTo(half);
    }
    return hint;
}
} // namespace KALTO
