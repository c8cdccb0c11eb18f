// Arbitrary bytes as one map tile that a tile module hands to the map image manager: the manager composes the
// requested picture from it on its own thread and stores it, the result arrives exactly once, and a picture it
// names loads back at the requested size; the manager deletes what it stored when it goes.
#include "Base/Text/UUID.h"
#include "Outside/Design/Maps/MercatorImageManager.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>

using namespace KALTO;

namespace
{
/// Composes every request from the one tile it was given.
class TileBytesManager : public MercatorImageManager
{
  public:
    explicit TileBytesManager(QByteArray tile) : m_tile(std::move(tile)) {}
    ~TileBytesManager() override { stopProcessing(); }

  protected:
    MercatorImage compose(MercatorImageRequest const& request) override
    {
        QImage tile;
        if (!tile.loadFromData(m_tile) || tile.isNull())
            return MercatorImage();
        int const width = static_cast<int>(request.size()[0] * devicePixelRatio());
        int const height = static_cast<int>(request.size()[1] * devicePixelRatio());
        QImage const composed = tile.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        String const name = StoreComposedImage(composed);
        if (name.isEmpty())
            return MercatorImage();
        return MercatorImage(
            name, request.region(),
            Vector<2, std::uint32_t>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
    }

  private:
    QByteArray m_tile;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    QByteArray const tile(reinterpret_cast<char const*>(data), static_cast<qsizetype>(size));
    {
        // Tiles are small pictures: a header that asks for more is not decoded here.
        QBuffer buffer;
        buffer.setData(tile);
        buffer.open(QIODevice::ReadOnly);
        QImageReader header(&buffer);
        QSize const claimed = header.size();
        if (claimed.isValid() && std::int64_t(claimed.width()) * claimed.height() > 4000000)
            return 0;
    }
    std::string stored;
    {
        TileBytesManager manager(tile);
        manager.setDevicePixelRatio(size > 0 && (data[0] & 1) ? 2.0 : 1.0);
        Bounds<2, double> const region(Vertex<2, double>(47.0, 8.0), Vertex<2, double>(47.01, 8.02));
        MercatorImageRequest request(DynamicPointer<MercatorTileService>(), region, Vector<2, std::uint32_t>(32u, 24u),
                                     WebMercatorTile::HIGHEST);
        request.setUUID(UUID::CreateUUID());
        std::promise<MercatorImage> arrived;
        std::future<MercatorImage> result = arrived.get_future();
        int calls = 0;
        if (!manager.getImage(request,
                              [&](MercatorImage const& image)
                              {
                                  if (++calls == 1)
                                      arrived.set_value(image);
                              }))
            std::abort();
        MercatorImage const image = result.get();
        if (image.hasImage())
        {
            stored = image.imageName().c_str();
            QImage const loaded(QString::fromStdString(stored));
            int const scale = size > 0 && (data[0] & 1) ? 2 : 1;
            if (loaded.isNull() || loaded.width() != 32 * scale || loaded.height() != 24 * scale)
                std::abort();
        }
        if (calls != 1)
            std::abort();
    }
    if (!stored.empty() && QFile::exists(QString::fromStdString(stored)))
        std::abort();
    return 0;
}
