/*
 * Edits one UV channel of the target's material: whether it is used, and its colour, mode and
 * picture. Colours and modes go out as design commands through post(), while a chosen picture or
 * aerial image is written straight to the material under the manager's write lock. In the other
 * direction refreshWidget() copies the channel's values under a read lock and picks the page that
 * fits the mode. It relies on useChannel(), which can post a mode itself, so a flag stops it from
 * being entered twice. The two dialogs are made on first use and then reused.
 */
#include "KALTO/Editors/UVChannelEditWidget.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialEditing.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ImportExport/ImageFileFormats.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/AerialImageSettings.h"
#include "KALTO/Properties/ColorByValueWidget.h"
#include "KALTO/Properties/ColorChannelCombo.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "ui_LightingValueUI.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QLayout>

namespace KALTO
{
namespace
{
// The English text serves twice, as the source of the label and as the text itself.
TranslatedString UVChannelText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// The parent argument is ignored: the widget starts without a parent, so whoever makes it has to
// place it or see to its deletion.
UVChannelEditWidget::UVChannelEditWidget(DynamicPointer<QTDesignObject> const& target, UVType type, QWidget*)
    : QWidget(nullptr), m_ui(new Ui_LightingValueUI()), m_target(target), m_type(type)
{
    // 1. The form, titled by the UV type.
    m_ui->setupUi(this);
    String title;
    StringStream<UVType>::toString(m_type, title);
    title.formatAsTitleString();
    m_ui->group_box->setTitle(QString::fromUtf8(title.c_str()));

    // 2. The embedded colour chooser: only the user's picks are posted.
    m_ui->color_widget->setSmallDisplay(true);
    // Without its button row and the native dialog, the chooser can sit in the form like an
    // ordinary child widget.
    m_ui->color_widget->setOption(QColorDialog::NoButtons, true);
    m_ui->color_widget->setOption(QColorDialog::DontUseNativeDialog, true);
    if (QLayout* const layout = m_ui->color_widget->layout())
        layout->setContentsMargins(0, 0, 0, 0);
    // With this policy the layout disregards the chooser's size hint, so it takes whatever room
    // the page offers.
    m_ui->color_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    connect(m_ui->color_widget, &QCustomColorDialog::currentColorEdited, this,
            [this](QColor const&)
            { post(ManagedDesignCommand::SetUVColor(m_type, QTTools::convert(m_ui->color_widget->currentColor()))); });

    // 3. The "Advanced" colour button.
    m_ui->color_chooser_button->setTitle(UVChannelText("Advanced"));
    m_ui->color_chooser_button->setButtonState(Button::e_text_beside_icon_flat);
    connect(m_ui->color_chooser_button, &ColorChooserButton::colorEdited, this,
            [this]() { post(ManagedDesignCommand::SetUVColor(m_type, m_ui->color_chooser_button->color.get())); });

    // 4. The channel's current colour.
    {
        // Shown as it is when there is no valid material. The read lock covers just the reading of
        // the colour and is released before showColor() runs.
        RGBColor color = MaterialWidget::InvalidColor();
        Material const channel = material();
        if (channel.isValid())
        {
            RLock const lock = m_target->manager()->readLock();
            color = channel.getUVColor(m_type);
        }
        showColor(color);
    }

    // 5. The mode combo: the solid colour is offered, and "image" also without image data. The entries are built
    // again once it is offered: a material without a picture has no other way to its picture page and chooser.
    m_channel_combo = new ColorChannelCombo(m_target, m_type, m_ui->lighting_mode);
    m_channel_combo->show_solid_option = true;
    m_channel_combo->updateItems();
    m_channel_combo->show_image_option = true;
    m_channel_combo->updateItems();

    // 6.
    connect(m_channel_combo, &ColorChannelCombo::computedColorChosenSignal, this, &UVChannelEditWidget::checkForImage);
    connect(m_ui->group_box, &QGroupBox::toggled, this, &UVChannelEditWidget::useChannel);

    // 7. and 8.
    m_ui->color_by_widget->setTarget(m_target);
    m_ui->select_image_from_file->setup(UVChannelText("From File"), String(), [this](Button*) { showImageDialog(); });

    // 9.
    refreshWidget();
}

UVChannelEditWidget::~UVChannelEditWidget()
{
    // The form's controls go with the widget after this destructor; a signal they send on their way out
    // must not reach this widget's slots.
    for (QObject* const child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // A dialog that was not opened is still null, which delete accepts. A child deleted here
    // leaves its parent's child list, so the base destructor does not free it a second time.
    delete m_image_chooser;
    delete m_channel_combo;
    // The aerial window is a top-level window of its own: nothing else would free it.
    delete m_aerial_dialog;
    delete m_ui;
}

// A valid result also tells the caller that m_target and its manager are there, and the callers
// dereference both on that ground. The lock is released on return, so reading or writing the
// material's values needs a new one.
Material UVChannelEditWidget::material()
{
    if (m_target.isNull() || m_target->manager() == nullptr)
        return Material();
    RLock const lock = m_target->manager()->readLock();
    return EditedMaterialOf(m_target.get(), PrimitiveProperty::SOLID);
}

// Does nothing without a target or manager, so the handlers that merely send a command need no
// check of their own.
void UVChannelEditWidget::post(DynamicPointer<DesignCommand> const& command)
{
    if (m_target.isNull() || m_target->manager() == nullptr)
        return;
    m_target->postCommand(command);
}

// Brings both colour controls to one value; a pick in one of them is posted and not copied to the
// other.
void UVChannelEditWidget::showColor(RGBColor const& color)
{
    if (!(m_ui->color_chooser_button->color.get() == color))
        m_ui->color_chooser_button->color.set(color);
    m_ui->color_widget->setCurrentColor(QTTools::convert(color));
}

void UVChannelEditWidget::refreshWidget()
{
    // useChannel() below can toggle the group box and post a mode. Should that lead back here, the
    // inner call returns at once and the outer one finishes its page.
    if (m_refreshing)
        return;
    m_refreshing = true;
    Material const channel = material();
    // Without a valid material the mode stays 0: the blank page is shown, and useChannel(false)
    // returns before it touches the box.
    unsigned mode = 0;
    RGBColor color = MaterialWidget::InvalidColor();
    String image;
    if (channel.isValid())
    {
        // The values are copied out so that the page changes and the commands posted by
        // useChannel() happen with this lock released.
        RLock const lock = m_target->manager()->readLock();
        mode = static_cast<unsigned>(channel.getUVMode(m_type));
        color = channel.getUVColor(m_type);
        image = channel.getUVImage(m_type);
    }
    showColor(color);

    auto const slide = [this](QWidget* page) { m_ui->display_area->slideInWgt(page, e_automatic, false); };
    // The labels are the numeric values of Material::UVMode, so a change to that enumeration has
    // to be followed here.
    switch (mode)
    {
    case 0:
        slide(m_ui->blank_page);
        useChannel(false);
        break;
    case 1:
    case 7:
        useChannel(true);
        slide(m_ui->color_page);
        break;
    case 3:
        useChannel(true);
        slide(m_ui->scale_page);
        break;
    case 8:
        useChannel(true);
        slide(m_ui->image_page);
        m_ui->image_view->setImageID(image, false);
        break;
    // These modes have no inputs of their own on this form: the channel is marked as used and the
    // page stays blank.
    case 2:
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
        slide(m_ui->blank_page);
        useChannel(true);
        break;
    // A value above 10 leaves the page and the box as they were; the flag is still cleared below.
    default:
        break;
    }
    m_refreshing = false;
}

// Serves both the user's click on the box and refreshWidget(). After a click the box already has
// the wanted state, so setChecked() sends no signal. From refreshWidget() it may send toggled and
// enter here again, where the nested call finds the box already set.
void UVChannelEditWidget::useChannel(bool use_channel)
{
    Material const channel = material();
    if (!channel.isValid())
        return;
    unsigned mode = 0;
    String image;
    {
        RLock const lock = m_target->manager()->readLock();
        mode = static_cast<unsigned>(channel.getUVMode(m_type));
        image = channel.getUVImage(m_type);
    }
    if (!use_channel)
    {
        // A channel that is already off posts nothing, which keeps a plain refresh from producing
        // a command.
        if (mode != 0)
            post(ManagedDesignCommand::SetUVMode(m_type, Material::UVMode::NONE));
        m_ui->group_box->setChecked(false);
        m_ui->display_widget->hide();
        // While the inputs are hidden the size hint is the greatest height, so the form claims no
        // spare room; Expanding below claims it again.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        return;
    }
    // Only a channel that is off gets a new mode: IMAGE when the store knows its image, otherwise
    // SOLID_COLOR. With mode 3, say, nothing is posted and the mode is kept.
    if (mode == 0)
        post(ManagedDesignCommand::SetUVMode(m_type, ImageFactory::DefaultFactory().hasImage(image)
                                                         ? Material::UVMode::IMAGE
                                                         : Material::UVMode::SOLID_COLOR));
    m_ui->display_widget->show();
    m_ui->group_box->setChecked(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

// Like the next two methods, this sends the mode alone; the page changes when refreshWidget() next
// runs.
void UVChannelEditWidget::showDataDialog()
{
    post(ManagedDesignCommand::SetUVMode(m_type, Material::UVMode::COLOR_BY_CHANNEL));
}

void UVChannelEditWidget::showVectorColorDialog()
{
    post(ManagedDesignCommand::SetUVMode(m_type, Material::UVMode::VERTEX_COLORS));
}

void UVChannelEditWidget::clearTexture()
{
    post(ManagedDesignCommand::SetUVMode(m_type, Material::UVMode::NONE));
}

void UVChannelEditWidget::updateIntensity() {}

void UVChannelEditWidget::onDelete()
{
    // The widget is freed once control is back in the event loop, so this may be called from one
    // of its own signal handlers.
    deleteLater();
}

// Opens the file chooser after "image" was picked in the mode combo, but not when the material
// already has image data.
void UVChannelEditWidget::checkForImage()
{
    if (!(m_ui->lighting_mode->getValue() == String("image")))
        return;
    Material const channel = material();
    bool has_data = false;
    if (channel.isValid())
    {
        RLock const lock = m_target->manager()->readLock();
        has_data = channel.hasImageData();
    }
    if (!has_data)
        showImageDialog();
}

void UVChannelEditWidget::showImageDialog()
{
    // Making the chooser once also connects its signal once; a second connection would apply the
    // same choice twice.
    if (m_image_chooser == nullptr)
    {
        File settings = FileResource::PathToUserSettings();
        settings.appendPath(String("image_files.ini"));
        m_image_chooser = new FileChooserDialog(settings, false, this);
        // Without offered formats the chooser would refuse every file.
        m_image_chooser->setOptions(ReadableImageFileFormats(), false);
        connect(m_image_chooser, &FileChooserDialog::finishedSignal, this, &UVChannelEditWidget::applyChosenImage,
                Qt::DirectConnection);
    }
    PopupInfo popup(this);
    popup.setFlag(PopupInfo::e_third);
    m_image_chooser->autoShowDialog(popup);
    refreshWidget();
}

void UVChannelEditWidget::applyChosenImage()
{
    Buffer<File> const selected = m_image_chooser->getSelected();
    Material const channel = material();
    if (!selected.isEmpty() && channel.isValid())
    {
        File const& file = selected[0];
        String const path = file.getPath();
        // Stays false when the path is no regular file, the store throws or it reports failure;
        // the channel then keeps its mode and image.
        bool stored = false;
        try
        {
            // The picture is given to the image store first, so the channel names an image that can be shown
            // and that the store's clean-up keeps; only regular files are read.
            if (!QFileInfo(QString::fromUtf8(path.c_str())).isFile())
                throw Exception(UVChannelText("Image Error"), UVChannelText("The chosen path is not a picture file."));
            stored = ImageFactory::DefaultFactory().addImageFile(path, file, true);
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error);
        }
        if (stored)
        {
            // The mode travels as a command, posted before the write lock is taken, while the
            // image is written directly. The path set here is the one the store was given, so both
            // name the picture alike.
            post(ManagedDesignCommand::SetUVMode(m_type, Material::UVMode::IMAGE));
            QTModelManager* const lookup = m_target->manager();
            WLock const lock = lookup->writeLock();
            channel.setUVImage(m_type, path);
            channel.updateModifiedTime(Time::SystemTime());
        }
    }
    // Reached after success, failure and an empty selection alike; the chooser is hidden, not
    // deleted, and serves the next call.
    QTTools::HideDialog(m_image_chooser, PopupInfo(this));
}

void UVChannelEditWidget::showAerialImageDialog()
{
    // The manager is handed over just once, when the window is made; later calls show the same
    // window again.
    if (m_aerial_dialog == nullptr)
    {
        m_aerial_dialog = new AerialImageSettings(m_target.isNull() ? nullptr : m_target->manager());
        connect(m_aerial_dialog, &AerialImageSettings::accepted, this, &UVChannelEditWidget::applyAerialImage);
        connect(m_aerial_dialog, &AerialImageSettings::canceled, this,
                [this]() { QTTools::HideDialog(m_aerial_dialog, PopupInfo()); });
    }
    QTTools::ShowDialog(m_aerial_dialog, PopupInfo(this), PopupInfo());
    refreshWidget();
}

void UVChannelEditWidget::applyAerialImage()
{
    Material const channel = material();
    if (channel.isValid())
    {
        QTModelManager* const lookup = m_target->manager();
        // Render, auto-save and update threads read the material: the writes and stamps hold the write lock.
        WLock const lock = lookup->writeLock();
        channel.setUVImage(m_type, String());
        // Clamping on the three axes stretches the picture's edge beyond its border instead of
        // repeating the picture.
        Vector<3, Material::TileTextureMode> const clamp(Material::TileTextureMode::CLAMP_TO_EDGE,
                                                         Material::TileTextureMode::CLAMP_TO_EDGE,
                                                         Material::TileTextureMode::CLAMP_TO_EDGE);
        channel.setTileTextureMode(clamp);
        // Set together with the property below under one write lock, so a reader holding the read
        // lock does not see one without the other.
        channel.setTextureCoordinateMode(Material::TextureCoordMode::GEOGRAPHIC);
        channel.setProperty(Material::PropertyCell(Material::MODEL_COORDINATES), false);
        // Taken once, so the material and the design object carry the same time.
        Time const now = Time::SystemTime();
        channel.updateModifiedTime(now);
        // The object is looked up by id apart from its material and may be invalid on its own,
        // hence the second check.
        DesignObject const object = lookup->object(m_target->id());
        if (object.isValid())
            object.updateDesignModifiedTime(now);
    }
    QTTools::HideDialog(m_aerial_dialog, PopupInfo());
}
} // namespace KALTO
