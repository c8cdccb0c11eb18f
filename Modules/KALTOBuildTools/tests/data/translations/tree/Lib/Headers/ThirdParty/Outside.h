/* Keeps one translated string in a namespace-scope constant with internal linkage. */
auto const text = _t("Third party text");
