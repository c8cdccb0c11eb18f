/*
 * Builds the export format picker and keeps its button list in step with the factory registry. The
 * constructor creates the fixed widgets once in init(), then fills the list through
 * updateExportRibbon(), which event() runs again for later shows. The link between a button and
 * its format is m_button_map: a click changes only the checked states, and the choice is looked up
 * in the map when Accept is pressed.
 */
#include "KALTO/ImportExport/ExportChooserDialog.h"

#include "Base/Text/Translator.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdint>

namespace KALTO
{
ExportChooserDialog::ExportChooserDialog() : QWidget(nullptr)
{
    init();
    updateExportRibbon();
}

ExportChooserDialog::~ExportChooserDialog() = default;

void ExportChooserDialog::init()
{
    m_format_group = new RibbonSubGroup();
    m_format_group->setIgnoredSize(true);
    auto* const layout = new QVBoxLayout();
    // The stretch factor of 1 gives spare height to the format group, while the button row keeps
    // its own height.
    layout->addWidget(m_format_group, 1);
    int const margin = style()->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this);
    m_format_group->setContentsMargins(margin, margin, margin, margin);
    InterfaceOrientationController::Default().run(m_format_group, RibbonLayoutMode(2), RibbonLayoutMode(1));

    m_accept_button = new Button(
        _t("Accept"), String(), [this](Button*) { acceptChoice(); }, nullptr);
    m_accept_button->setObjectName(QStringLiteral("accept_button"));
    m_accept_button->setDefault(true);
    m_cancel_button = new Button(
        _t("Cancel"), String(), [this](Button*) { emit onFinishedSignal(); }, nullptr);
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    auto* const row = new QHBoxLayout();
    row->addWidget(m_cancel_button);
    row->addWidget(m_accept_button);
    layout->addLayout(row);
    // Installing the layout makes this dialog the parent of the widgets placed in it, so Qt
    // deletes them with the dialog.
    setLayout(layout);

    TranslatedString title = _t("Exports");
    title.retranslate();
    setWindowTitle(StringStream<QString>::fromString(title.translation()));
}

void ExportChooserDialog::updateExportRibbon()
{
    if (m_format_group == nullptr)
        return;
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, false);
    // Group and map are emptied together, so that no key is left pointing at a button of the
    // earlier list.
    m_format_group->clear();
    m_button_map.clear();
    for (FileFormat const& format : formats)
    {
        if (!format.write_supported)
            continue;
        auto* const button = new Button();
        button->setup(format.name, format.icon, [this, format](Button* clicked) { formatClicked(clicked); });
        button->setToolTip(format.description);
        button->setCheckable(true);
        m_format_group->addButton(button, std::uint32_t(-1), false);
        // Qt leaves a child added to an already visible parent hidden until it is shown, and a
        // rebuild can run during the show event. Before addButton() the button has no parent, and
        // showing it then would open it as a window of its own.
        button->show();
        m_button_map.add(button, format);
    }
    m_accept_button->setEnabled(false);
    m_format_group->updateRibbonLayout();
}

void ExportChooserDialog::formatClicked(Button* clicked)
{
    // Exactly the clicked button ends up checked. Clicking the checked one again would toggle it
    // off, but this loop sets it back, so a choice can be changed but not withdrawn.
    for (auto const& entry : m_button_map)
        entry.first->setChecked(entry.first == clicked);
    m_accept_button->setEnabled(true);
}

void ExportChooserDialog::acceptChoice()
{
    FileFormat chosen{UUID()};
    for (auto const& entry : m_button_map)
        if (entry.first->isChecked())
        {
            chosen = entry.second;
            break;
        }
    // The format goes out first, so a directly connected listener that closes the window on the
    // finished signal has already received the choice.
    emit formatChosenSignal(chosen);
    emit onFinishedSignal();
}

bool ExportChooserDialog::event(QEvent* event)
{
    // Qt marks the window visible before it sends the show event, so each show of our own (not one the
    // window system repeats) rebuilds the list.
    if (event->type() == QEvent::Show && !event->spontaneous())
        updateExportRibbon();
    return QWidget::event(event);
}

QSize ExportChooserDialog::sizeHint() const
{
    // The square scales with the style's large icon: at 32 pixels the hint is 384 and the minimum
    // below is 96.
    int const side = 12 * style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    return {side, side};
}

QSize ExportChooserDialog::minimumSizeHint() const
{
    int const side = 3 * style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    return {side, side};
}
} // namespace KALTO
