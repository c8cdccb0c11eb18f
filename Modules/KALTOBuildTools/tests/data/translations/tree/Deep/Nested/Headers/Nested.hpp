// Initializes two constants through different translation helpers, `_to` and `_t`.
auto const text = _to("Nested text");
auto const cased = _t("Open file");
