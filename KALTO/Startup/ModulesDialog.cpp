/*
 * Shows the registered modules grouped by type in a scrolling grid, one ModuleWidget for each. The
 * init method creates the scroll area and the grid, fills the grid once and registers a listener
 * that empties and refills it when the widget mode changes, since rows look different in mobile
 * mode. Each fill reads the registry anew, and sizeHint relies on the objects init has created.
 */
#include "KALTO/Startup/ModulesDialog.h"

#include "Base/Application/ModuleManager.h"
#include "KALTO/Startup/ModuleWidget.h"
#include "KALTO/Startup/StartupLabel.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGridLayout>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace KALTO
{
ModulesDialog::ModulesDialog()
{
    setObjectName(QStringLiteral("ModulesDialog"));
    setWindowTitle(StringStream<QString>::fromString(StartupLabel("Modules").translation()));
    init();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
}

void ModulesDialog::init()
{
    scroll_area = new QCustomScrollArea(this);
    scroll_area->setObjectName(QStringLiteral("scroll_area"));
    auto* const inner = new QWidget(scroll_area);
    module_layout = new QGridLayout();
    fillLayout();
    inner->setLayout(module_layout);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // QScrollArea expects the widget to have its layout before it is handed over, so the grid is
    // set first.
    scroll_area->setWidget(inner);
    scroll_area->setWidgetResizable(true);
    scroll_area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_area);

    auto* const listener = new QTResourceListener(
        [this]()
        {
            // Only the contents go; the grid object stays, so module_layout remains valid for the
            // refill and for sizeHint.
            QTTools::ClearLayout(module_layout, true);
            fillLayout();
        },
        this);
    WidgetOptions::widget_mode.value.addListener(listener, true);
}

void ModulesDialog::fillLayout()
{
    Buffer<String> const names = ModuleManager::ordered_modules;
    int const columns = WidgetOptions::IsTouchOptimized() ? 1 : 2;
    int header = 0;
    // One pass over the names per type keeps the registry's order within a group. The header is
    // added before the search, so a type without modules still shows it.
    for (std::uint32_t type = Module::e_application; type <= Module::e_general; ++type)
    {
        TranslatedString title;
        StringStream<Module::ModuleType>::toDisplayString(static_cast<Module::ModuleType>(type), title);
        auto* const label = new QCustomLabel(title);
        label->setObjectName(QStringLiteral("module_type_header"));
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        module_layout->addWidget(label, header, 0, 1, columns);
        int row = header + 1;
        int column = 0;
        for (String const& name : names)
        {
            auto const found = ModuleManager::modules.find(name);
            if (found == ModuleManager::modules.end() || found->second.type != type)
                continue;
            module_layout->addWidget(new ModuleWidget(name), row, column);
            // With two columns and the header in row 0, three modules land at (1,0), (1,1) and
            // (2,0), and the next header goes to row 3. Two modules also give row 3, because
            // filling the last column has already moved row on to 2.
            if (++column == columns)
            {
                column = 0;
                ++row;
            }
        }
        header = row + 1;
    }
    // A rebuild with fewer columns leaves no stretch behind in the dropped one.
    for (int column = 0; column < 2; ++column)
        module_layout->setColumnStretch(column, column < columns ? 1 : 0);
}

QSize ModulesDialog::sizeHint() const
{
    QSize size = module_layout->sizeHint();
    // The vertical scroll bar is always shown, so its width is added to the grid's or the rows
    // would get less than they ask for.
    size.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_area->verticalScrollBar());
    return size;
}

QSize ModulesDialog::minimumSizeHint() const
{
    // A small fixed minimum lets the dialog shrink below its content, which then scrolls.
    return {100, 100};
}
} // namespace KALTO
