#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
struct Font;

/// A model of type "station": a surveyed point instruments are set up on. Made from a model it takes the
/// model as it is (no text child is made).
class StationModel : public Model
{
  public:
    StationModel() noexcept = default;
    StationModel(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "station"; }
    /// Stores the font's family as the label font; stamps the station.
    void setFont(Font const& font) const;
    [[nodiscard]] String fontName() const;
    /// Visuals are drawn elsewhere: nothing is cached here to invalidate.
    void invalidateVisuals(void const* lock) const;
    /// The station's state is current in every version this library reads: nothing changes.
    void ensureModelFormat() const;
};
KALTO_RELOCATABLE(StationModel);
} // namespace KALTO
