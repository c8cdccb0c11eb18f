/*
 * Lists the geometry filters on offer beside those active on an object and turns the buttons into
 * design commands. Each tool box is built in step with a vector of held descriptions, so a page's
 * index is also its index in m_available or m_active. The available side is filled once, in the
 * constructor; the active side is rebuilt whenever onTargetUpdated() is called. The buttons go
 * through post() and leave the pages alone, so a change shows up only with the next such call.
 */
#include "KALTO/Editors/FilteringWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Filters/GeometryFilter.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "ui_VertexFilteringUI.h"

#include <QGridLayout>
#include <QSpacerItem>

namespace KALTO
{
namespace
{
TranslatedString FilteringText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString FilteringQString(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

/// One row per viewable option of the description, its field bound to the option.
QWidget* BuildFilterPage(FilterDescription& description, bool read_only)
{
    auto* const page = new QWidget();
    auto* const layout = new QGridLayout(page);
    int row = 0;
    for (auto& entry : description.parameters.options())
    {
        GenericOption& option = *entry.second;
        // A hidden option gets no field and keeps the value its description came with; row stays
        // put, so the grid has no gap.
        if (!option.is_viewable)
            continue;
        layout->addWidget(new QCustomLabel(option.title, page), row, 0);
        auto* const edit = new QCustomLineEdit(page);
        edit->setup(option);
        // setup() can make a field read-only by itself; the page can add to that restriction but
        // does not lift it.
        edit->setEditable(!edit->isReadOnly() && !read_only);
        layout->addWidget(edit, row, 1);
        ++row;
    }
    // The spacer takes the spare room below the last field, which keeps the rows together at the
    // top.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row, 1, 1, 3);
    return page;
}

/// Lets go of the options the page's fields are bound to, which the widget frees before the page goes.
void UnbindFilterPage(QWidget* page)
{
    for (QCustomLineEdit* const edit : page->findChildren<QCustomLineEdit*>())
        edit->unbind();
}

/// Takes every page out of the tool box; the page widgets go once control returns to the event loop.
void ClearFilterPages(QToolBox* box)
{
    while (box->count() > 0)
    {
        QWidget* const page = box->widget(0);
        // QToolBox does not delete a removed page, and the later pages move down by one, so index
        // 0 is the next page each time round.
        box->removeItem(0);
        // The callers clear the descriptions straight afterwards, while the page lives on until
        // its deferred deletion, so its fields must let go now.
        UnbindFilterPage(page);
        page->deleteLater();
    }
}
} // namespace

FilteringWidget::FilteringWidget(QWidget*) : QWidget(nullptr), ui(new Ui_VertexFilteringUI)
{
    ui->setupUi(this);
    ui->filter_tool_box->setCurrentIndex(0);
    ui->active_filter_box->setCurrentIndex(0);
    setWindowTitle(FilteringQString(FilteringText("Filtering")));
    // Active filters are matched by id against these descriptions, so they have to be in place
    // before the first onTargetUpdated().
    fillAvailableFilters();
    ui->add_filter_button->setup(FilteringText("Add >>"), String(), [this](Button*) { addFilter(); });
    ui->add_filter_button->setButtonState(Button::ButtonState(1));
    ui->remove_filter_button->setup(FilteringText("<< Remove"), String(), [this](Button*) { removeFilter(); });
    ui->remove_filter_button->setButtonState(Button::ButtonState(6));
    ui->clear_all_filters->setup(FilteringText("Clear Filters"), String(), [this](Button*) { clearFilters(); });
    ui->clear_all_filters->setButtonState(Button::ButtonState(6));
}

FilteringWidget::~FilteringWidget()
{
    // The held descriptions go before the pages' fields do.
    UnbindFilterPage(this);
    delete ui;
}

QSize FilteringWidget::sizeHint() const
{
    QSize const plain = QWidget::sizeHint();
    // The cast drops the fraction: a plain width of 301 gives 451.
    return QSize(static_cast<int>(plain.width() * 1.5), plain.height());
}

void FilteringWidget::executeFilters() {}

void FilteringWidget::setToDefaults() {}

void FilteringWidget::fillAvailableFilters()
{
    ClearFilterPages(ui->filter_tool_box);
    m_available.clear();
    for (FilterDescription const& description : GeometryFilter::GetAvailableDescriptions())
    {
        // Each description has its own heap allocation because the fields stay bound to its
        // address while the vector grows and moves its elements.
        m_available.push_back(std::make_unique<FilterDescription>(description));
        FilterDescription& held = *m_available.back();
        ui->filter_tool_box->addItem(BuildFilterPage(held, false), FilteringQString(held.name));
    }
}

void FilteringWidget::onTargetUpdated(UUID id)
{
    ClearFilterPages(ui->active_filter_box);
    m_active.clear();
    QTModelManager* const lookup = manager();
    // The filters are copied out under the read lock and the pages are built after its release, so
    // making widgets does not hold up writers.
    std::vector<FilterDescription> stored;
    if (lookup != nullptr)
    {
        DynamicPointer<QTDesignObject> const handle = lookup->getQTObject(id);
        if (handle)
        {
            RLock const lock = lookup->readLock();
            DesignObject const object = lookup->object(handle->uuid());
            if (object.isValid())
                stored = object.activeFilters();
        }
    }
    for (FilterDescription const& filter : stored)
    {
        for (auto const& available : m_available)
        {
            if (available->id != filter.id)
                continue;
            m_active.push_back(std::make_unique<FilterDescription>(*available));
            FilterDescription& held = *m_active.back();
            ui->active_filter_box->addItem(BuildFilterPage(held, true), FilteringQString(held.name));
        }
    }
}

void FilteringWidget::addFilter()
{
    int const index = ui->filter_tool_box->currentIndex();
    // An empty tool box reports -1; the check on both ends keeps the index within the held
    // descriptions.
    if (index < 0 || static_cast<std::size_t>(index) >= m_available.size())
        return;
    post(GeometryFilter::AddFilterCommand(*m_available[static_cast<std::size_t>(index)]));
}

void FilteringWidget::removeFilter()
{
    int const index = ui->active_filter_box->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_active.size())
        return;
    post(ManagedDesignCommand::RemoveActiveFilter(static_cast<std::uint32_t>(index)));
}

void FilteringWidget::clearFilters()
{
    int const index = ui->filter_tool_box->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_available.size())
        return;
    post(GeometryFilter::SetFiltersCommand({}));
}

// The one place where commands get their targets: the callers pass them in without any. A missing
// manager or an empty command ends here, before the command is touched.
void FilteringWidget::post(DynamicPointer<DesignCommand> const& command)
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr || !command)
        return;
    command->target_ids = targetIDs();
    lookup->postCommand(command);
}
} // namespace KALTO
