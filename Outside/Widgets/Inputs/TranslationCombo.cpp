#include "Outside/Widgets/Inputs/TranslationCombo.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QSignalBlocker>
#include <algorithm>
#include <vector>

namespace KALTO
{
namespace
{
// A translator without a language id (the built-in one) shows the texts as written, in English.
char const* const c_english_id = "en_US";

QString EntryLabel(Translator const& translation)
{
    // Language names are shown as the language writes itself, so they are not translated.
    if (!translation.name().isEmpty())
        return StringStream<QString>::fromString(translation.name());
    if (!translation.id().isEmpty())
        return StringStream<QString>::fromString(translation.id());
    return QStringLiteral("English");
}
} // namespace

TranslationCombo::TranslationCombo(QWidget* parent)
    : QComboBox(parent), m_translations(Translator::GetAvailableTranslations())
{
    // By name, so the order does not depend on the table.
    std::vector<std::pair<QString, QString>> entries;
    for (auto const& [id, translation] : m_translations)
        entries.emplace_back(EntryLabel(translation), StringStream<QString>::fromString(id));
    // The main translation is always offered, also when no settings file of its language was found; the
    // built-in English is the listed English when there is one.
    if (Translator const* const main = Translator::MainTranslator();
        main != nullptr && m_translations.find(main->id()) == m_translations.end() &&
        !(main->id().isEmpty() && m_translations.find(String(c_english_id)) != m_translations.end()))
    {
        m_translations[main->id()] = *main;
        entries.emplace_back(EntryLabel(*main), StringStream<QString>::fromString(main->id()));
    }
    std::sort(entries.begin(), entries.end());
    for (auto const& [name, id] : entries)
        addItem(name, id);
    if (Translator const* const main = Translator::MainTranslator())
        setTranslation(*main);
    connect(this, &QComboBox::activated, this, [this]() { emit edited(); });
}

Translator TranslationCombo::currentTranslation() const
{
    String id;
    StringStream<QString>::toString(currentData().toString(), id);
    auto const found = m_translations.find(id);
    if (found != m_translations.end())
        return found->second;
    Translator const* const main = Translator::MainTranslator();
    return main != nullptr ? *main : Translator();
}

void TranslationCombo::setTranslation(Translator const& translation)
{
    QSignalBlocker const quiet(this);
    int index = findData(StringStream<QString>::fromString(translation.id()));
    if (index < 0 && translation.id().isEmpty())
        index = findData(QString::fromLatin1(c_english_id));
    setCurrentIndex(index);
}
} // namespace KALTO
