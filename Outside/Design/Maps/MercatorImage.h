#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Types/AerialImageMode.h"

#include <cstdint>

namespace KALTO
{
/// Web Mercator map tiles.
class WebMercatorTile
{
  public:
    /// Pixel density classes of tiles; HIGHEST is the densest.
    enum DPI : std::uint8_t
    {
        LOW = 0,
        MEDIUM = 1,
        HIGH = 2,
        HIGHEST = 3,
    };
};

/// A source of map tiles of one kind of imagery.
class MercatorTileService
{
  public:
    MercatorTileService(AerialImageMode mode, String name) : m_mode(mode), m_name(std::move(name)) {}
    virtual ~MercatorTileService() = default;

    [[nodiscard]] AerialImageMode mode() const noexcept { return m_mode; }
    [[nodiscard]] String const& name() const noexcept { return m_name; }

  private:
    AerialImageMode m_mode;
    String m_name;
};

/// What to compose: a (latitude, longitude) region in degrees from a tile service, at a size in logical
/// pixels. Requests with the same UUID stand for one consumer: a newer one replaces a pending older one.
class MercatorImageRequest
{
  public:
    MercatorImageRequest() = default;
    MercatorImageRequest(DynamicPointer<MercatorTileService> service, Bounds<2, double> const& region,
                         Vector<2, std::uint32_t> const& size, WebMercatorTile::DPI dpi)
        : m_service(std::move(service)), m_region(region), m_size(size), m_dpi(dpi)
    {
    }

    [[nodiscard]] UUID getUUID() const noexcept { return m_uuid; }
    void setUUID(UUID const& id) noexcept { m_uuid = id; }
    /// Whether only whole tiles are wanted; recorded for the tile module.
    void setWholeTiles(bool whole) noexcept { m_whole_tiles = whole; }
    [[nodiscard]] bool wholeTiles() const noexcept { return m_whole_tiles; }

    [[nodiscard]] DynamicPointer<MercatorTileService> const& service() const noexcept { return m_service; }
    [[nodiscard]] Bounds<2, double> const& region() const noexcept { return m_region; }
    [[nodiscard]] Vector<2, std::uint32_t> const& size() const noexcept { return m_size; }
    [[nodiscard]] WebMercatorTile::DPI dpi() const noexcept { return m_dpi; }

  private:
    DynamicPointer<MercatorTileService> m_service;
    Bounds<2, double> m_region;
    Vector<2, std::uint32_t> m_size{0u, 0u};
    WebMercatorTile::DPI m_dpi = WebMercatorTile::LOW;
    UUID m_uuid;
    bool m_whole_tiles = false;
};

/// A composed map image: the file name the icon manager loads it by, the region it shows and its pixel size.
/// Without a name no image could be made.
class MercatorImage
{
  public:
    MercatorImage() = default;
    MercatorImage(String name, Bounds<2, double> const& region, Vector<2, std::uint32_t> const& size)
        : m_name(std::move(name)), m_region(region), m_size(size)
    {
    }

    [[nodiscard]] bool hasImage() const noexcept { return !m_name.isEmpty(); }
    [[nodiscard]] String const& imageName() const noexcept { return m_name; }
    [[nodiscard]] Bounds<2, double> const& region() const noexcept { return m_region; }
    [[nodiscard]] Vector<2, std::uint32_t> const& size() const noexcept { return m_size; }

  private:
    String m_name;
    Bounds<2, double> m_region;
    Vector<2, std::uint32_t> m_size{0u, 0u};
};
} // namespace KALTO
