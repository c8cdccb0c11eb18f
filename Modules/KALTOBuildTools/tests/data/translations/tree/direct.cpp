// Initializes one namespace-scope constant from a translated literal.
auto const text = _t("Text in the root");
