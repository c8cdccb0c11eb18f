/*
 * Puts the given table and a stack of editor pages side by side, with the Done button under the
 * stack. A selection in the table reaches setActive, which builds a page and starts the slide; the
 * animationFinished handler then moves that page from m_incoming to m_shown.
 */
#include "KALTO/Tables/DesignTableEditorWidget.h"

#include "Base/Text/Translator.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace KALTO
{
DesignTableEditorWidget::DesignTableEditorWidget(DesignPropertyTable* table,
                                                 std::function<QWidget*(Model const&)> const& factory, QWidget* parent)
    : QWidget(parent), m_table(table), m_factory(factory)
{
    auto* const layout = new QHBoxLayout(this);
    layout->addWidget(m_table);
    auto* const side = new QVBoxLayout();
    layout->addLayout(side);
    m_stack = new QCustomStackedWidget(this);
    side->addWidget(m_stack);

    m_table->setSelectedCallback([this](Model model, PopupInfo) { setActive(model); });

    connect(m_stack, &QCustomStackedWidget::animationFinished, this,
            [this]()
            {
                // A finish with no page waiting changes nothing, so a repeated signal cannot
                // retire the page on show.
                if (m_incoming == nullptr)
                    return;
                if (m_shown != nullptr && m_shown != m_incoming)
                {
                    // The old page leaves the stack first, and deleteLater puts off its
                    // destruction to the event loop, so it is not destroyed inside the stack's own
                    // signal.
                    m_stack->removeWidget(m_shown);
                    m_shown->deleteLater();
                }
                m_shown = m_incoming;
                m_incoming = nullptr;
            });

    auto* const done = new Button(
        _t("Done"), String(), [this](Button*) { emit requestHiddenSignal(); }, this);
    done->setButtonState(Button::e_text_beside_icon_full_width);
    side->addWidget(done);
}

void DesignTableEditorWidget::setActive(Model const& model)
{
    QWidget* const page = m_factory(model);
    m_stack->addWidget(page);
    // Remembered first: a slide that has nothing to animate finishes at once.
    m_incoming = page;
    m_stack->slideInWgt(page, e_top_to_bottom, false);
}
} // namespace KALTO
