/*
 * Implements one method that sends translated texts with ids, placeholders and split literals to
 * the widget's setters and reports.
 */
#include "Widget.h"

void Widget::again()
{
    setText(_t("Open File"));
    report(_td("file_saved", "Saved [file], done"));
    report(_tdq("no_comma_here",
                "Text on the next line"));
    // Adjacent literals join before the call, so the helper receives the single text "A long text
    // that goes on over two lines".
    report(_t("A long text that goes "
              "on over two lines"));
    title(utf8("ignored") + _ti("Fixed [count] items"));
    report(_td("", "An empty id adds nothing"));
}
