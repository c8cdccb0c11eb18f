#pragma once

#include "Base/Text/UUID.h"
#include "Outside/Design/Images/ImageData.h"
#include "Outside/Widgets/Icons/PixmapResolver.h"

#include <QImage>
#include <QPixmap>

namespace KALTO
{
/// Pixmaps of two kinds of names for the icon manager: image ids of the scene's image store, and paths
/// of project files (".kto") whose embedded preview icon becomes the pixmap. Project files are outside
/// input: their icon is read by the project reader into a store of its own that is dropped afterwards,
/// and any failure gives a null pixmap. Also converts between Qt images and the image store (8-bit RGBA,
/// rows packed).
class DesignPixmapResolver : public PixmapResolver
{
  public:
    /// The image store has an image of that id, or the name ends with ".kto" (any case).
    [[nodiscard]] bool canPotentiallyResolve(String const& name) const override;
    /// The pixmap of the name (resolvePixmap) entered under the name; false for a null pixmap.
    bool resolve(String const& name, QIcon::Mode mode, QSize size, Dictionary<String, QPixmap>& pixmaps) override;
    /// The text of Uuid().
    [[nodiscard]] String id() const override;

    /// The image store's image of that id; else the icon of the project file at that path: the pixmap
    /// the cache holds under the icon's id, else the icon itself. Null in every other case. Mode and size
    /// are not used; the cache is only read.
    [[nodiscard]] QPixmap resolvePixmap(String const& name, QIcon::Mode mode, QSize size,
                                        Dictionary<String, QPixmap> const& cache) const;

    /// The resolver's identifier, the same in every run.
    [[nodiscard]] static UUID Uuid();

    /// Stores the image's pixels, as 8-bit RGBA, in the process's image store under the id (replacing).
    static void SaveToImageFactory(String const& image_id, QImage const& image);
    /// SaveToImageFactory, then the stored image's data.
    [[nodiscard]] static ImageData Convert(String const& image_id, QImage const& image);
    /// An RGBA image of the data's size holding its bytes (at most width × height × 4 of them); a null
    /// image when the size is empty or Qt cannot allocate it.
    [[nodiscard]] static QImage Convert(ImageData const& data);
};
} // namespace KALTO
