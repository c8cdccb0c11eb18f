#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
struct Font;

/// A model of type "text": a label whose text object is its first child of type "text_object".
class Text : public Model
{
  public:
    Text() noexcept = default;
    Text(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "text"; }
    /// Block metadata comes with the drawing formats that write it: nothing to read here.
    void readBlockMetaData() const;
    /// The first live child of type "text_object"; empty when there is none.
    [[nodiscard]] Model textObject() const;
    /// Stores the font's family; with stamp, the text is stamped.
    void setFont(Font const& font, bool stamp) const;
    [[nodiscard]] String fontName() const;
    /// Stamps the text, so that views draw it again.
    void update() const;
};
KALTO_RELOCATABLE(Text);
} // namespace KALTO
