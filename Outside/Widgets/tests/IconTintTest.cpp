// Tinted icons: lightness mapped onto three colours, cached per identifying text; cropping pictures.
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "WidgetsTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// "tint:" names: one row of black, mid grey, white and a transparent pixel.
class TintTestResolver : public PixmapResolver
{
  public:
    // Only the prefix is checked, so "tint:row" is claimed here while "no_such_icon_here" is left
    // to other resolvers and can stay null.
    bool canPotentiallyResolve(String const& name) const override { return name.beginsWith(String("tint:")); }
    bool resolve(String const& name, QIcon::Mode, QSize, Dictionary<String, QPixmap>& pixmaps) override
    {
        // The 4 x 1 size matches the size the test asks the icon for, so each checked pixel is a
        // source pixel and not a blend of neighbours.
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0, 0, 0, 255));
        image.setPixel(1, 0, qRgba(128, 128, 128, 200));
        image.setPixel(2, 0, qRgba(255, 255, 255, 255));
        image.setPixel(3, 0, qRgba(0, 0, 0, 0));
        pixmaps[name] = QPixmap::fromImage(image);
        return true;
    }
    String id() const override { return "tint test"; }
};

// Allows each colour channel to be off by 3, which leaves room for rounding in the tint and in the
// pixmap conversions. The alpha must match exactly because tinting may change the colour only,
// never the coverage.
void ExpectNearColor(QRgb pixel, int r, int g, int b, int a)
{
    EXPECT_NEAR(qRed(pixel), r, 3);
    EXPECT_NEAR(qGreen(pixel), g, 3);
    EXPECT_NEAR(qBlue(pixel), b, 3);
    EXPECT_EQ(qAlpha(pixel), a);
}
} // namespace

TEST(IconTintTest, DarkMidAndLightTakeTheirColoursAndTintsAreCachedByIdentifyingText)
{
    // Static because the manager is handed the address and the test never takes the resolver back,
    // so the object has to outlive this test.
    static TintTestResolver resolver;
    QTIconManager::AddResolver(&resolver);
    IconThemeSettings settings;
    settings.theme_name = "Layer:red";
    settings.follow_colors = true;
    // The order is middle, dark, light. As the checks below show, black takes the second colour
    // (blue), mid grey the first (red) and white the third (green).
    settings.colors = {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0)};

    QIcon const tinted = QTIconManager::GetIconResourceBlocking("tint:row", settings, QIcon::Normal);
    ASSERT_FALSE(tinted.isNull());
    // Converted to a fixed format so that the pixels are read the same way whatever format the
    // platform's pixmap hands back.
    QImage const image = tinted.pixmap(QSize(4, 1)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(4, 1));
    ExpectNearColor(image.pixel(0, 0), 0, 0, 255, 255);
    ExpectNearColor(image.pixel(1, 0), 255, 0, 0, 200);
    ExpectNearColor(image.pixel(2, 0), 0, 255, 0, 255);
    // Only the alpha is checked, since a fully transparent pixel has no visible colour.
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 0);

    // Equal settings: the cached icon; a new identifying text: a new tint.
    EXPECT_EQ(QTIconManager::GetIconResourceBlocking("tint:row", settings, QIcon::Normal).cacheKey(),
              tinted.cacheKey());
    IconThemeSettings other = settings;
    other.theme_name = "Layer:white";
    other.colors = {RGBColor(255, 255, 255), RGBColor(0, 0, 0), RGBColor(255, 255, 255)};
    QIcon const white = QTIconManager::GetIconResourceBlocking("tint:row", other, QIcon::Normal);
    EXPECT_NE(white.cacheKey(), tinted.cacheKey());
    // Mid grey takes the first colour, now white, and keeps its alpha of 200.
    ExpectNearColor(white.pixmap(QSize(4, 1)).toImage().convertToFormat(QImage::Format_ARGB32).pixel(1, 0), 255, 255,
                    255, 200);

    // Without the colour flag the plain icon; an unknown name stays null; asked later, answered later.
    IconThemeSettings plain = settings;
    plain.follow_colors = false;
    QImage const untinted = QTIconManager::GetIconResourceBlocking("tint:row", plain).pixmap(QSize(4, 1)).toImage();
    ExpectNearColor(untinted.pixel(0, 0), 0, 0, 0, 255);
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("no_such_icon_here", settings).isNull());
    // The icon is already cached at this point, yet the callback must not run inside the call. The
    // flag is still false right after it and turns true only once events are pumped. The lambda
    // refers to locals, so the test waits for the answer before it ends.
    bool answered = false;
    QTIconManager::GetIconResource("tint:row", settings, QIcon::Normal,
                                   [&](QIcon const& icon)
                                   {
                                       answered = true;
                                       EXPECT_EQ(icon.cacheKey(), tinted.cacheKey());
                                   });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(Testing::PumpUntil([&] { return answered; }));
    EXPECT_EQ(QTIconManager::EffectiveIconTheme().colors.size(), 3u);
}

TEST(IconTintTest, AutoCropCutsToThePictureWithTheMargin)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // A fully transparent image has no picture to cut to and keeps its size.
    EXPECT_EQ(QTIconManager::AutoCrop(image, 2, false).size(), QSize(20, 10));
    // The two opaque pixels span x 5 to 8 and y 4 to 5, a picture of 4 x 2. A margin of 1 on each
    // side makes it 6 x 4, and the pixel from (5, 4) lands at (1, 1).
    image.setPixel(5, 4, qRgba(1, 2, 3, 255));
    image.setPixel(8, 5, qRgba(1, 2, 3, 255));
    QImage const cut = QTIconManager::AutoCrop(image, 1, false);
    EXPECT_EQ(cut.size(), QSize(6, 4));
    EXPECT_EQ(cut.pixel(1, 1), qRgba(1, 2, 3, 255));
    // A margin past the edge stops at the picture.
    EXPECT_EQ(QTIconManager::AutoCrop(image, 50, false).size(), QSize(20, 10));
    // The last argument asks for a square result. The picture alone is 4 x 2, so equal sides
    // cannot come from the crop itself.
    QImage const square = QTIconManager::AutoCrop(image, 0, true);
    EXPECT_EQ(square.width(), square.height());
}
