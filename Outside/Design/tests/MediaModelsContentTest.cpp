/*
 * Writes small media files into a scratch folder and checks what image and video models make of
 * them. The image test follows one PNG through the image store to the rectangle and material built
 * from it, then feeds in text under a PNG name to see the failed call undone. The video test needs
 * a project folder first, because the expected cache path is built from it, and then sets the same
 * clip three times with different flags.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Models/VideoModel.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

TEST(MediaModelsContent, ImageFileEntersTheStoreAndBecomesATexturedRectangleOfItsAspect)
{
    ScratchFolder folder;
    std::string const path = folder.path() + "wide.png";
    // Twice as wide as high, so the rectangle below is expected to be 40 / 20 = 2.0 wide at a
    // height of 1.0.
    QImage picture(40, 20, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));

    Scene scene{TranslatedString("Images")};
    ImageModel const image(scene.createChild());
    image.setImageFile(File(path.c_str()));
    ASSERT_FALSE(image.getImage().isEmpty());
    EXPECT_TRUE(ImageFactory::DefaultFactory().hasImage(image.getImage()));
    EXPECT_EQ(image.getFile().getPath(), String(path.c_str()));
    ASSERT_TRUE(image.createGeometry());
    Geometry const rectangle = image.getGeometry();
    ASSERT_TRUE(rectangle.isValid());
    EXPECT_EQ(rectangle.vertexCount(), 4u);
    // Two triangles of three indices over four shared corners.
    EXPECT_EQ(rectangle.checkedIndices().size(), 6u);
    Bounds<3, double> const bounds = rectangle.getBounds();
    EXPECT_DOUBLE_EQ(bounds.maximum()[0] - bounds.minimum()[0], 2.0);
    EXPECT_DOUBLE_EQ(bounds.maximum()[1] - bounds.minimum()[1], 1.0);
    // Centred on the model's origin: placed at a point, the picture's middle is there and it turns about it.
    for (unsigned axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(bounds.minimum()[axis] + bounds.maximum()[axis], 0.0) << axis;
    Material const material = image.getRootMaterial(PrimitiveProperty::SOLID);
    EXPECT_EQ(material.getUVMode(UVType::DIFFUSE), Material::UVMode::IMAGE);
    EXPECT_EQ(material.getUVImage(UVType::DIFFUSE), image.getImage());
    // Made again, the rectangle replaces the first.
    ASSERT_TRUE(image.createGeometry());
    // Depth 0 takes the model's own geometries, so a leftover first rectangle would make this 2.
    EXPECT_EQ(image.getGeometryDescendents(true, 0).size(), 1u);

    // A file that is no picture throws and leaves the model as it was.
    std::string const broken = folder.path() + "broken.png";
    KALTO::Testing::WriteText(broken, "not a picture");
    String const before = image.getImage();
    EXPECT_THROW(image.setImageFile(File(broken.c_str())), Exception);
    EXPECT_EQ(image.getFile().getPath(), String(path.c_str()));
    EXPECT_EQ(image.getImage(), before);
    // Without an image set, creation answers false instead of throwing.
    EXPECT_FALSE(ImageModel(scene.createChild()).createGeometry());
}

TEST(MediaModelsContent, VideoModelKeepsItsFileCacheAndBytes)
{
    ScratchFolder folder;
    Scene scene{TranslatedString("Videos")};
    Project const project(scene);
    // The cache path hangs on this folder: "survey/" becomes "survey/videos/", followed by the
    // model's id and the clip's extension.
    project.setProperty(DesignObjectBase::file_cell, File((folder.path() + "survey/").c_str()));
    VideoModel const video(scene.createChild());
    EXPECT_TRUE(video.isOfType(VideoModel::TypeName()));
    std::string const path = folder.path() + "clip.avi";
    KALTO::Testing::WriteText(path, "frames");
    // With the last flag false the model holds no bytes of the clip; with it true, as in the next
    // call, it holds the file's content.
    video.setVideoFile(File(path.c_str()), false, false);
    File const cache = video.videoCache();
    String id;
    StringStream<UUID>::toString(video.uuid(), id);
    EXPECT_EQ(cache.getPath(), String((folder.path() + "survey/videos/").c_str()) + id + ".avi");
    EXPECT_TRUE(video.videoBytes().isEmpty());
    video.setVideoFile(File(path.c_str()), true, true);
    EXPECT_TRUE(video.ownsVideoFile());
    // "frames" is six characters long.
    EXPECT_EQ(video.videoBytes().size(), 6u);
    // Setting the file again without bytes must also drop those held from the call before.
    video.setVideoFile(File(path.c_str()), true, false);
    EXPECT_TRUE(video.videoBytes().isEmpty());
}
