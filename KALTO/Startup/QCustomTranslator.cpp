/*
 * Turns a text that Qt asks for into an id and lets TranslatedString look it up. A language switch
 * changes the main translator first and then reinstalls the bridge, which makes Qt ask again.
 */
#include "KALTO/Startup/QCustomTranslator.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QCoreApplication>

namespace KALTO
{
QCustomTranslator::QCustomTranslator() : QTranslator(nullptr) {}

QCustomTranslator::~QCustomTranslator() = default;

QCustomTranslator* QCustomTranslator::Instance()
{
    // Never destroyed: Qt may ask it for texts until the very end of the process.
    static QCustomTranslator* const instance = new QCustomTranslator;
    return instance;
}

QString QCustomTranslator::translate(char const* context, char const* source, char const*, int) const
{
    // Null pointers become empty texts before a String is built from them, so a request without
    // context or source still yields an id.
    String const english(source != nullptr ? source : "");
    String const context_text(context != nullptr ? context : "");
    String const id = Translator::DefaultLabel(Translator::DefaultLabel(context_text) + String("_") +
                                               Translator::DefaultLabel(english));
    TranslatedString const text(id, english);
    return StringStream<QString>::fromString(text.translation());
}

bool QCustomTranslator::isEmpty() const
{
    return false;
}

void QCustomTranslator::SwitchLanguage(Translator const& chosen)
{
    Translator* const main = Translator::MainTranslator();
    // The copy must precede the reinstall below: installTranslator sends the language-change
    // event, and widgets that answer it by fetching their texts again would otherwise get the old
    // language.
    main->copyFrom(chosen, true);
    main->saveINIOptions(false);
    QCustomTranslator* const bridge = Instance();
    QCoreApplication::removeTranslator(bridge);
    QCoreApplication::installTranslator(bridge);
}
} // namespace KALTO
