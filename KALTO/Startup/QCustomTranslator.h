#pragma once

#include <QTranslator>

namespace KALTO
{
class Translator;

/// Answers Qt's translation requests (forms, tr calls) from the main translator, so that Qt's texts and
/// the program's own follow one language. One instance per process, never destroyed.
class QCustomTranslator : public QTranslator
{
    Q_OBJECT

  public:
    /// The single instance, made on the first call (any thread).
    [[nodiscard]] static QCustomTranslator* Instance();
    ~QCustomTranslator() override;

    /// The main translator's text for id DefaultLabel(DefaultLabel(context) + "_" + DefaultLabel(source))
    /// with the source as English text; disambiguation and count are not used. Any thread.
    [[nodiscard]] QString translate(char const* context, char const* source, char const* disambiguation = nullptr,
                                    int count = -1) const override;
    /// Never empty: Qt sends its language-change event only for a translator that is not empty.
    [[nodiscard]] bool isEmpty() const override;

    /// The main translator takes over the chosen language and saves its settings; then the bridge is
    /// taken out of Qt's chain and put back at its front, so that Qt tells every widget of the change.
    /// User-interface thread.
    static void SwitchLanguage(Translator const& chosen);

  private:
    QCustomTranslator();
};
} // namespace KALTO
