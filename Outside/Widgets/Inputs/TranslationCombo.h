#pragma once

#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Base/Text/Translator.h"

#include <QComboBox>

namespace KALTO
{
/// Lists the available translations by name with the main translator's language selected. A language
/// without a name shows its id; the built-in one (no id) shows "English" and is the listed English when
/// there is one. A user's pick emits edited; setTranslation emits nothing. User-interface thread only.
class TranslationCombo : public QComboBox
{
    Q_OBJECT

  public:
    explicit TranslationCombo(QWidget* parent = nullptr);

    /// The translation shown; the main translator's when none of the list is selected.
    [[nodiscard]] Translator currentTranslation() const;
    /// Selects the translation of the same language id (the built-in one: the listed English); nothing
    /// when it is not listed.
    void setTranslation(Translator const& translation);

  signals:
    void edited();

  private:
    Dictionary<String, Translator> m_translations;
};
} // namespace KALTO
