/*
 * Gives a model command its identity, texts and key reaction, with the object itself as its option
 * page. The texts share one helper that derives the label from the English wording. Asking for the
 * hint also writes to the selection controller, so that call is more than a plain read.
 */
#include "KALTO/Editors/ScaleCommandWidget.h"

#include "Base/Settings/KeyEvent.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Selection/SelectionController.h"

namespace KALTO
{
namespace
{
TranslatedString ScaleCommandText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// The widget part starts without a Qt parent, so no parent widget deletes it at this stage.
ScaleCommandWidget::ScaleCommandWidget(QTModelManager* manager)
    : QtModelFunction(ScaleCommandText("Scale"), "resize", UUID::CreateUUID("Scale Command")), QWidget(nullptr),
      m_manager(manager)
{
}

ScaleCommandWidget::~ScaleCommandWidget() = default;

TranslatedString ScaleCommandWidget::group() const
{
    return ScaleCommandText("Selection");
}

TranslatedString ScaleCommandWidget::hint() const
{
    TranslatedString const text = ScaleCommandText("Scale");
    // Without a manager or a selection controller the text is still returned.
    if (m_manager != nullptr)
        if (DynamicPointer<SelectionController> const selection = m_manager->selectionController())
            selection->defaultHint(text);
    return text;
}

TranslatedString ScaleCommandWidget::expandedHint() const
{
    return TranslatedString("surfacing_expanded_hint",
                            "To Scale:\n1) Select a line on the surface to use as a reference.\n2) Choose one of "
                            "the below surfacing options\n3) Fill in any details\n4) Finish by Clicking Surface or "
                            "the Enter Key");
}

bool ScaleCommandWidget::processKeyEvent(KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    // The press of the same key yields false.
    return event.key == PlusKey && event.eventType == KeyEvent::RELEASED;
}
} // namespace KALTO
