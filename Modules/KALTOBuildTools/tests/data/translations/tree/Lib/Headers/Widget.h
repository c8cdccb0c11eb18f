/*
 * Passes literals through the translation helpers from small methods, covering placeholders,
 * escaped quotes, newlines and backslashes.
 */
#pragma once
// A header with plain calls.
class Widget
{
    void label() { setText(_t("Open File")); }
    void hint() { setToolTip(_tq("Saved [file] to [folder]")); }
    void quoted() { show(_t("Say \"hi\"\n")); }
    // The doubled backslash yields a backslash followed by n, not a line break.
    void escaped() { show(_t("Line\\nBreak")); }
    void drive() { show(_t("C:\\")); show(_t("Not taken")); }
};
