/*
 * Builds the settings window around a generated form and keeps its image type combo and its
 * preview on the same kind of image. An edit of the combo or a press of the refresh button runs
 * refreshPreview(), which pushes the inputs into the preview; a choice in the preview's own
 * context menu travels back into the combo through onUserModifiedSignal. Combo entries stand in
 * the order of the AerialImageMode values, and both directions convert between index and mode by a
 * plain cast.
 */
#include "KALTO/Properties/AerialImageSettings.h"

#include "Base/Containers/Buffer.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/AerialImageView.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Types/AerialImageMode.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "ui_AerialImageSettingsUI.h"

#include <QGuiApplication>
#include <QScreen>

namespace KALTO
{
namespace
{
/// The entry of the image type combo that stands for a custom image.
constexpr int c_custom_image_index = 5;
} // namespace

// The projection is read once, here; a later change of the current projection does not reach an
// existing window.
AerialImageSettings::AerialImageSettings(QTModelManager* manager, QWidget*)
    : QWidget(nullptr), m_ui(new Ui_AerialImageSettingsUI()), m_manager(manager),
      m_coordinate_space(CoordinateOptions::current_projection.value.get())
{
    // With no current projection the space falls back to WGS84, because the preview shows nothing
    // for a null space.
    if (m_coordinate_space == UUID())
        m_coordinate_space = CoordinateProjectionManager::DefaultInstance().wgs84Projection();
    m_ui->setupUi(this);
    setWindowTitle(StringStream<QString>::fromString(_t("Aerial Settings").translation()));
    QTIconManager::SetWindowIcon(String("aerial_view"), this);
    m_ui->pre_caching_box->hide();
    m_ui->pre_caching_toggle->setup(
        _t("Pre-Cacheing"), String(),
        [this](Button*)
        { ResizeVisibleAnimation::run(m_ui->pre_caching_box, m_ui->pre_caching_toggle->isChecked(), true, -1, 0); });
    m_ui->cancel_button->setup(_t("Cancel"), String("close_highlight"), [this](Button*) { emit canceled(); });
    m_ui->cancel_button->setButtonState(Button::e_text_beside_icon_full_width);
    m_ui->accept_button->setup(_t("Accept"), String("check"), [this](Button*) { emit accepted(); });
    m_ui->refresh_button->setup(_t("Refresh"), String("refresh"), [this](Button*) { refreshPreview(); });
    m_ui->refresh_button->setButtonState(Button::e_icon_only);
    m_ui->custom_image_chooser->hide();

    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    // Entry i is mode i: the loop covers the values 0 to 4, and the custom entry added after it
    // lands on index 5, matching c_custom_image_index.
    for (unsigned i = 0; i < 5; ++i)
    {
        AerialImageMode const mode = static_cast<AerialImageMode>(i);
        String id;
        StringStream<AerialImageMode>::toString(mode, id);
        TranslatedString label(id);
        StringStream<AerialImageMode>::toDisplayString(mode, label);
        ids.add(id);
        labels.add(label);
    }
    ids.add(String("custom"));
    labels.add(_t("Custom"));
    m_ui->image_type->setup(_t("Image Mode"), ids, labels);
    // The combo starts on the kind the preview shows.
    m_ui->image_type->setCurrentIndex(static_cast<int>(m_ui->preview_widget->aerialImageMode()));

    connect(
        m_ui->image_type, &QCustomComboBox::edited, this,
        [this]()
        {
            ResizeVisibleAnimation::run(m_ui->custom_image_chooser,
                                        m_ui->image_type->currentIndex() == c_custom_image_index, true, -1, 0);
            refreshPreview();
        },
        Qt::DirectConnection);
    connect(m_ui->preview_widget, &AerialImageView::onUserModifiedSignal, this,
            [this]() { m_ui->image_type->setCurrentIndex(static_cast<int>(m_ui->preview_widget->aerialImageMode())); });
    m_ui->accept_button->setButtonState(Button::e_text_beside_icon_full_width);
    m_ui->accept_button->setDefault(true);
}

AerialImageSettings::~AerialImageSettings()
{
    // Qt does not own the form object; the widgets it points to are children of this window and go
    // with it.
    delete m_ui;
}

QSize AerialImageSettings::sizeHint() const
{
    QScreen const* const screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QWidget::sizeHint();
    QRect const geometry = screen->geometry();
    // A screen of 1920 by 1080 gives 1476 by 1080: 1920 / 1.3 is 1476.9 and the cast truncates.
    return QSize(static_cast<int>(geometry.width() / 1.3), geometry.height());
}

// The space goes in before the bounds, because the view converts its bounds through the space it
// holds at that moment.
void AerialImageSettings::refreshPreview()
{
    AerialImageView* const preview = m_ui->preview_widget;
    preview->setCoordinateSpace(m_coordinate_space);
    int const mode = m_ui->image_type->currentIndex();
    // An unselected combo (-1) keeps the preview's kind.
    if (mode >= 0)
        preview->setAerialImageMode(static_cast<AerialImageMode>(mode));
    if (m_manager != nullptr)
        preview->setLocalBounds(m_manager->boundsOfVisible());
}
} // namespace KALTO
