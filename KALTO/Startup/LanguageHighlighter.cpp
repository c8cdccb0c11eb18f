/*
 * Colours a translation text block by block: the constructor fills the rule list, and each block
 * is then run through it in order. The square-bracket rule is added last, so "[<a>]" ends up
 * wholly magenta.
 */
#include "KALTO/Startup/LanguageHighlighter.h"

namespace KALTO
{
LanguageHighlighter::LanguageHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    QTextCharFormat angle;
    angle.setForeground(QBrush(Qt::darkBlue, Qt::SolidPattern));
    angle.setFontWeight(700);
    // The lazy group stops at the first closing bracket, so "<a> b <c>" gives two matches and
    // leaves "b" plain.
    addRule(QRegularExpression(QStringLiteral("\\<(.*?)\\>")), angle);
    QTextCharFormat placeholder;
    placeholder.setFontWeight(700);
    placeholder.setForeground(QBrush(Qt::darkMagenta, Qt::SolidPattern));
    addRule(QRegularExpression(QStringLiteral("\\[(.*?)\\]")), placeholder);
}

LanguageHighlighter::~LanguageHighlighter() = default;

void LanguageHighlighter::addRule(QRegularExpression const& pattern, QTextCharFormat const& format)
{
    highlighting_rules.push_back({pattern, format});
}

void LanguageHighlighter::highlightBlock(QString const& text)
{
    for (HighlightingRule const& rule : highlighting_rules)
    {
        if (!rule.pattern.isValid())
            continue;
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext())
        {
            QRegularExpressionMatch const match = matches.next();
            // A pattern such as "x*" can match an empty stretch, which has nothing to colour.
            if (match.capturedLength() > 0)
                setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                          rule.format);
        }
    }
}
} // namespace KALTO
