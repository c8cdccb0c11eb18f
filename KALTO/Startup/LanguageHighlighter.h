#pragma once
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

namespace KALTO
{
/// Marks angle-bracket tokens (dark blue, bold) and square-bracket placeholders (dark magenta, bold) in a
/// translation text, and optionally the current search. Rules apply in list order; a later rule's format
/// replaces an earlier one where their matches overlap.
class LanguageHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

  public:
    struct HighlightingRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    /// A highlighter on the document, owned by it.
    explicit LanguageHighlighter(QTextDocument* document);
    ~LanguageHighlighter() override;

    /// Appends a rule (an invalid pattern matches nothing).
    void addRule(QRegularExpression const& pattern, QTextCharFormat const& format);
    [[nodiscard]] std::vector<HighlightingRule> const& rules() const { return highlighting_rules; }

  protected:
    void highlightBlock(QString const& text) override;

  private:
    std::vector<HighlightingRule> highlighting_rules;
};
} // namespace KALTO
