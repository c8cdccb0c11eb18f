/*
 * Builds the settings page and ties its widgets to static options, so that an edit takes effect
 * without a save step. The constructor first creates the widgets, then sets their texts, then
 * connects each field, either through one of the local Bind helpers or through the field's own
 * setup call. In the numeric helpers data runs both ways: the end of an edit checks the text and
 * writes the option, and a listener on the option writes back to the field while the user is
 * elsewhere. A language change sets the label texts again without touching the bindings.
 */
#include "ScenePanels/Cameras/PhysicalCameraViewSettings.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitCategory.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ScenePanels/Cameras/PhysicalCameraView.h"
#include "ScenePanels/Cameras/PhysicalCameraViewSettingsUI.h"

#include <QEvent>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace KALTO
{
namespace
{
// Zero or more parts, each a dot followed by at least one letter, digit, underscore, hyphen or
// whitespace character. Matched against the whole text, ".mp4" and ".tar.gz" pass, while "mp4" and
// a lone "." do not.
constexpr char const* c_extension_regex = "((\\.[a-zA-Z_\\-\\s0-9]+)?)*";

QString ToQt(String const& text)
{
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

/// The list shows the option; a pick or typed entry is stored when it differs (listeners told only then).
void BindList(QCustomComboBox* list, ApplicationOption<String>& option, TranslatedString const& title,
              Buffer<PhysicalCameraView::OutputCodec> const& entries)
{
    // Set before the entries are handed over, so that they keep the order in which the caller
    // supplied them.
    list->sort_entries = false;
    // Parallel lists: the id and the name at one index belong to the same entry. The id is what
    // gets stored, the name is what the user reads.
    Buffer<String> ids;
    Buffer<TranslatedString> names;
    for (auto const& entry : entries)
    {
        ids.add(entry.id);
        names.add(entry.name);
    }
    list->setup(title, ids, names);
    // The list is also the context object, so the connection ends with it. The option is captured
    // by reference and must outlive the page, which the static options do; the entries are not
    // captured and may be a temporary.
    QObject::connect(list, &QCustomComboBox::edited, list,
                     [list, &option]
                     {
                         String const chosen = list->getValue();
                         if (!(chosen == option.value.get()))
                             option.value.set(chosen);
                     });
    list->setValue(option.value.get());
}

/// An unsigned field: a number above 4294967295 is refused like other text the validator rejects.
void BindUnsigned(QCustomLineEdit* field, ApplicationOption<std::uint32_t>& option)
{
    field->setTitle(option.name());
    field->customValidator()->setRegex(StringStream<unsigned int>::getValidRegex());
    // Shared by both directions: a refused entry calls it with force set, a change of the option
    // without.
    auto show = [field, &option](bool force)
    {
        String text;
        StringStream<unsigned int>::toString(option.value.get(), text);
        field->setValue(text, force);
    };
    QObject::connect(field, &QCustomLineEdit::editingFinishedSignal, field,
                     [field, &option, show]
                     {
                         String const text = field->getValue();
                         // strtoull sets errno on overflow but never clears it, so a value left by
                         // an earlier call would refuse a good number.
                         errno = 0;
                         char* end = nullptr;
                         unsigned long long const parsed = std::strtoull(text.c_str(), &end, 10);
                         // Three ways to fail: overflow of the parse itself, no digits at all, or
                         // a result too large for 32 bits. 4294967295 is accepted; 4294967296
                         // parses without an error and is stopped by the limit, as is "-1", which
                         // wraps to 18446744073709551615.
                         bool const fits =
                             errno == 0 && end != text.c_str() && parsed <= std::numeric_limits<std::uint32_t>::max();
                         if (!fits)
                         {
                             // Puts the stored number back, so that the field does not go on
                             // showing a value that is not in effect.
                             show(true);
                             return;
                         }
                         if (std::uint32_t(parsed) != option.value.get())
                             option.value.set(std::uint32_t(parsed));
                     });
    auto* listener = new QTResourceListener(
        [field, show]
        {
            // A change from elsewhere must not overwrite a number the user is still typing; the
            // end of that edit then decides the value.
            if (!field->hasUserFocus())
                show(false);
        },
        field);
    option.value.addListener(listener);
}

/// An angle field in the user's angle unit.
void BindAngle(QCustomLineEdit* field, ApplicationOption<Angle<double>>& option)
{
    field->setTitle(option.name());
    field->customValidator()->setRegex(StringStream<Angle<double>>::getValidRegex());
    field->setUnitType(UnitCategory::ANGLE, 255);
    QObject::connect(field, &QCustomLineEdit::editingFinishedSignal, field,
                     [field, &option]
                     {
                         Angle<double> value;
                         // With a unit on the validator the field does the conversion; otherwise
                         // the text is parsed directly. The listener below makes the same choice,
                         // so reading and writing use the same scale.
                         if (field->customValidator()->unit())
                             value = Angle<double>(field->getUnitValue(true));
                         else
                             StringStream<Angle<double>>::fromString(field->getValue(), value);
                         // NaN compares unequal to everything, so without the second test an entry
                         // that yields NaN would count as a change and be stored.
                         if (!(value.units() == option.value.get().units()) && !std::isnan(value.units()))
                             option.value.set(value);
                     });
    auto* listener = new QTResourceListener(
        [field, &option]
        {
            if (field->hasUserFocus())
                return;
            if (field->customValidator()->unit())
                field->setUnitValue(option.value.get().units());
            else
                field->setValue(option.value.get());
        },
        field);
    option.value.addListener(listener);
}
} // namespace

PhysicalCameraViewSettings::PhysicalCameraViewSettings(QWidget* parent)
    : QWidget(parent), ui(new PhysicalCameraViewSettingsUI())
{
    // Must come first: until it has run, all widget pointers in ui are null, and everything below
    // uses them.
    ui->setupUi(this);
    retranslate();
    setWindowTitle(ToQt(_td(String("camera"), String("Camera")).translation()));

    BindList(ui->mux, PhysicalCameraView::default_output_mux, _td(String("mux"), String("Mux")),
             PhysicalCameraView::SupportedOutputMuxes());
    BindList(ui->codec, PhysicalCameraView::default_output_codec, _td(String("codec"), String("Codec")),
             PhysicalCameraView::SupportedOutputCodecs());

    ui->default_address->setup(PhysicalCameraView::default_camera_server_location.name(),
                               PhysicalCameraView::default_camera_server_location.value);
    // Allows the user to clear the address, which returns it to the option's empty default.
    ui->default_address->customValidator()->allow_empty = true;
    ui->default_password->setup(PhysicalCameraView::default_camera_server_password.name(),
                                PhysicalCameraView::default_camera_server_password.value);
    ui->default_password->customValidator()->allow_empty = true;
    // Changes only what is drawn; the field still holds the text as typed.
    ui->default_password->setEchoMode(QLineEdit::Password);

    BindUnsigned(ui->bit_rate, PhysicalCameraView::default_output_bitrate);
    BindUnsigned(ui->frame_rate, PhysicalCameraView::default_output_fps);
    BindAngle(ui->camera_rotation_offset, PhysicalCameraView::default_camera_angle_offset);
    ui->extension->setup(PhysicalCameraView::default_output_extension.name(),
                         PhysicalCameraView::default_output_extension.value);
    ui->extension->customValidator()->setRegex(c_extension_regex);
    ui->extension->customValidator()->allow_empty = true;
    ui->backup_to_kto_file->setup(_t(String("Backup to KTO File")), PhysicalCameraView::write_video_to_memory);

    // Both columns of the form lie in this layout, so its direction decides whether they stand
    // side by side or one above the other. The controller is given both directions to choose from.
    InterfaceOrientationController::Default().run(ui->scroll_area_layout, QBoxLayout::LeftToRight,
                                                  QBoxLayout::TopToBottom);
}

PhysicalCameraViewSettings::~PhysicalCameraViewSettings()
{
    // Frees only the struct of pointers. The widgets belong to the Qt parent chain and are deleted
    // afterwards by the QWidget destructor.
    delete ui;
}

void PhysicalCameraViewSettings::retranslate()
{
    auto text = [](char const* english) { return _t(String(english)); };
    ui->default_address_label->setText(text("Default Server Address"));
    ui->default_password_label->setText(text("Default Server Password"));
    ui->output_video_label->setText(text("Output Video"));
    ui->label_3->setText(text("Codec: "));
    ui->label_4->setText(text("Mux: "));
    ui->label->setText(text("Bitrate: "));
    ui->label_5->setText(text("Framerate: "));
    ui->label_2->setText(text("Extension: "));
    ui->backup_to_kto_file->setTitle(text("Backup to KTO File"));
    // This label is a plain QLabel, not a QCustomLabel, so it needs the finished translation as a
    // QString.
    ui->label_6->setText(ToQt(text("Camera Rotation Offset").translation()));
}

void PhysicalCameraViewSettings::addSettingsWidget(QWidget* widget, unsigned index)
{
    // The column starts with three items: label, angle field and spacer. 0xFFFFFFFF then gives
    // position 2, just before the spacer; 0 puts the widget at the top; 10 is limited to 3, which
    // is below the spacer.
    int const at = index == 0xFFFFFFFFu ? ui->extra_widgets_layout->count() - 1
                                        : int(std::min<unsigned>(index, unsigned(ui->extra_widgets_layout->count())));
    ui->extra_widgets_layout->insertWidget(at, widget);
}

void PhysicalCameraViewSettings::setShowCameraServerSettings(bool show)
{
    ui->remote_server_widget->setVisible(show);
}

void PhysicalCameraViewSettings::setShowCameraVideoOutputSettings(bool show)
{
    // The heading is a sibling of the group, not a child, so it has to be hidden separately or it
    // would stand alone.
    ui->output_video_group->setVisible(show);
    ui->output_video_label->setVisible(show);
}

void PhysicalCameraViewSettings::resetToDefaults()
{
    PhysicalCameraView::ResetSettingsToDefaults();
}

bool PhysicalCameraViewSettings::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // The base class must still see the event, since it passes a language change on to the child
    // widgets.
    return QWidget::event(event);
}
} // namespace KALTO
