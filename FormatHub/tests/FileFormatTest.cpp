/*
 * Checks that a FileFormat is recognised by the id made from a text, whatever else is set on it,
 * and that file requests keep their own file and format when they are held together in a Buffer.
 */
#include "FormatHub/Formats/FileFormat.h"

#include "Base/Containers/Buffer.h"
#include "FormatHub/Formats/FileRequest.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(FileFormatTest, IdsFromTextAreStableAndNameTheFormat)
{
    FileFormat points;
    points.name = TranslatedString("Points ASCII");
    points.id = UUID::CreateUUID("ASCII");
    points.extension = ".csv";
    points.read_supported = true;
    FileFormat renamed = points;
    renamed.name = TranslatedString("Delimited Points");
    renamed.extension = ".txt";
    // The same format: the ids are equal, whatever the names and extensions.
    EXPECT_EQ(renamed.id, points.id);
    EXPECT_EQ(UUID::CreateUUID("ASCII"), points.id);
    // Without this check a CreateUUID that gave the same id for every text would pass the two
    // comparisons above.
    EXPECT_NE(UUID::CreateUUID("KTO"), points.id);
}

TEST(FileFormatTest, AFormatFromAnIdAloneIsEmpty)
{
    FileFormat const bare(UUID::CreateUUID("ASCII"));
    EXPECT_TRUE(bare.name.isEmpty());
    EXPECT_TRUE(bare.description.isEmpty());
    EXPECT_TRUE(bare.extension.isEmpty());
    EXPECT_TRUE(bare.icon.isEmpty());
    EXPECT_FALSE(bare.read_supported || bare.write_supported || bare.uses_template);
    EXPECT_EQ(bare.id, UUID::CreateUUID("ASCII"));
}

TEST(FileRequestTest, RequestsKeepTheFileAndItsFormatInBuffers)
{
    Buffer<FileRequest> requests;
    for (char const* path : {"/tmp/a.csv", "/tmp/b.kto", "/tmp/c.txt"})
    {
        FileRequest request;
        request.file = File(path);
        // The path doubles as the id text, so the three requests have different ids and a mixed-up
        // entry shows in the checks below.
        request.format = FileFormat(UUID::CreateUUID(path));
        request.format.extension = File(path).getPath(File::EXTENSION);
        requests.add(request);
    }
    // ASSERT ends the test here, before the indexing below could go past the end.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].file.getPath(), String("/tmp/b.kto"));
    EXPECT_EQ(requests[1].format.extension, String(".kto"));
    EXPECT_EQ(requests[2].format.id, UUID::CreateUUID("/tmp/c.txt"));
}
