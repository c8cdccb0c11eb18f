#include "Outside/Widgets/Inputs/TranslationCombo.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QSignalBlocker>
#include <algorithm>
#include <vector>

namespace KALTO
{
TranslationCombo::TranslationCombo(QWidget* parent)
    : QComboBox(parent), m_translations(Translator::GetAvailableTranslations())
{
    // By name, so the order does not depend on the table.
    std::vector<std::pair<QString, QString>> entries;
    for (auto const& [id, translation] : m_translations)
        entries.emplace_back(StringStream<QString>::fromString(translation.name().isEmpty() ? id : translation.name()),
                             StringStream<QString>::fromString(id));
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
    setCurrentIndex(findData(StringStream<QString>::fromString(translation.id())));
}
} // namespace KALTO
