// Keeps one translated string in a constant local to this translation unit.
auto const text = _t("Library text");
