#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Logging/TextBlock.h"
#include "Outside/Design/Geometry/TextConstructor.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "text": a label whose text object is its first child of type "text_object". The text, its
/// font and layout live in the text model's cells; update() rebuilds the text object's geometry (a concave
/// polygon geometry: glyph outlines as rings of primitive 0, filled as primitive 1) through a
/// TextConstructor. A handle may carry a constructor to share (a paint engine keeps one per font); without
/// one, or when the stored font differs from the carried constructor's, update() makes one for the stored font.
/// The setters change cells only (the stamp flag also stamps the text): call update() to see them. A font
/// set with the stamp flag is the exception: a text that has a text object is rebuilt at once.
class Text : public Model
{
  public:
    Text() noexcept = default;
    Text(Model const& model) : Model(model) {}
    /// With a constructor shared with other texts; a text without a stored font takes the constructor's. A
    /// plain model (type "model") becomes a text.
    Text(Model const& model, DynamicPointer<TextConstructor> const& constructor);
    /// With a constructor of its own for the font (in the scene frame); otherwise as above.
    Text(Model const& model, Font const& font);

    [[nodiscard]] static String TypeName() { return "text"; }
    /// Cells of the text model (outside the numbered range).
    static constexpr unsigned text_cell = 320;
    static constexpr unsigned font_form_cell = 321;
    static constexpr unsigned alignment_cell = 322;
    static constexpr unsigned insertion_alignment_cell = 323;
    static constexpr unsigned constrained_width_cell = 324;
    static constexpr unsigned constrained_height_cell = 325;
    static constexpr unsigned cursor_cell = 326;
    /// Property numbers the camera switches set (booleans of the property table).
    static constexpr unsigned listed_in_choosers_property = 20;
    static constexpr unsigned camera_bound_property = 28;

    /// Block metadata comes with the drawing formats that write it: nothing to read here.
    void readBlockMetaData() const;
    /// The first live child of type "text_object"; empty when there is none.
    [[nodiscard]] Model textObject() const;

    // --- Content ---------------------------------------------------------------------------------------
    /// Stores the font (its family also as the font name); with stamp, the text is stamped and, when it has a
    /// text object, rebuilt.
    void setFont(Font const& font, bool stamp) const;
    [[nodiscard]] String fontName() const;
    /// The stored font; without one, the carried constructor's, else a default font.
    [[nodiscard]] Font font() const;
    /// Stores the text ("\n" breaks lines).
    void setText(String const& text, bool stamp) const;
    /// Stores the runs' texts joined (each run's own font is not kept: a text has one font).
    void setText(Buffer<TextBlock> const& runs, bool stamp) const;
    [[nodiscard]] String plainText() const;

    // --- Layout ----------------------------------------------------------------------------------------
    /// The box the text is held to (NaN: not held in that direction); see TextLayoutOptions.
    void setConstrainedSize(double width, double height) const;
    /// TextAlignment bits of the lines in the box, and of the box point at the text's origin.
    void setAlignment(std::uint32_t alignment, bool stamp) const;
    void setInsertionAlignment(std::uint32_t alignment, bool stamp) const;
    /// The cursor's place in the text (UTF-16 units, a line break counting one); all bits set: no cursor.
    void setCursor(std::uint32_t position) const;
    [[nodiscard]] TextLayoutOptions layoutOptions() const;

    // --- Camera binding --------------------------------------------------------------------------------
    /// Scaling with distance: bit 7 of the text object's parent-matrix flags; the text object's property 28
    /// becomes the opposite, and the text model's properties 20 and 28 tell (as not / as is) whether the
    /// object faces the camera or scales.
    void setScaleToCamera(bool on) const;
    /// Facing the camera: bit 5 of the text object's parent-matrix flags; the text object's properties 20 and
    /// 28 tell (as not / as is) whether it faces the camera or scales.
    void setFaceCamera(bool on) const;

    /// Rebuilds the text object's geometry from the cells (making the text object and its geometry when
    /// missing) and stamps the text. Where no outlines can be made (no GUI application to read fonts) the
    /// geometry is left as it is.
    void update() const;

  private:
    /// The text object, made when missing.
    [[nodiscard]] Model ensureTextObject() const;
    void storeFontOnce(Font const& font) const;

    mutable DynamicPointer<TextConstructor> m_constructor;
};
KALTO_RELOCATABLE(Text);
} // namespace KALTO
