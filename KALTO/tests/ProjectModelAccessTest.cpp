/*
 * Exercises the getter and setter that Install puts into the default design settings, and GetModel
 * directly. One test writes a model with a child through the setter and reads it back through the
 * getter. The other asks for a missing and an empty file and expects false. Both run on
 * ProjectTest, whose scratch folder holds the files, and both call Install first.
 */
#include "KALTO/Projects/ProjectModelAccess.h"

#include "Outside/Design/Settings/DesignSettings.h"
#include "ProjectTestSupport.h"

#include <algorithm>

using namespace KALTO;
using namespace KALTO::Testing;

TEST_F(ProjectTest, ModelsRoundTripThroughTheDesignSettings)
{
    ProjectModelAccess::Install();
    DesignSettings::ModelGetter const getter = DesignSettings::defaultSettings().modelGetter();
    DesignSettings::ModelSetter const setter = DesignSettings::defaultSettings().modelSetter();
    // Ends the test here if either is unset, because both are called below.
    ASSERT_TRUE(getter && setter);

    // The design library hands over top-level models.
    Scene holder{TranslatedString("Part")};
    Model part = holder;
    part.createChild().setProperty(DesignProperty::NAME, String("Bolt"));
    std::string const file = path("models/part.kto");
    // The folder is made first, so the write does not depend on the setter creating it.
    File(path("models/").c_str()).create(false);
    ASSERT_TRUE(setter(String(file.c_str()), part));

    Model read;
    ASSERT_TRUE(getter(String(file.c_str()), read));
    // The getter's own lookup is gone by now; the model stays readable.
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.uuid(), part.uuid());
    EXPECT_EQ(std::string(read.getProperty<String>(DesignProperty::NAME).c_str()), "Part");
    ASSERT_EQ(read.getChildren().size(), 1u);
    EXPECT_EQ(std::string(read.getChildren()[0].getProperty<String>(DesignProperty::NAME).c_str()), "Bolt");
}

TEST_F(ProjectTest, AMissingProjectFileIsOneErrorReport)
{
    ProjectModelAccess::Install();
    Model read;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ProjectModelAccess::GetModel(String(path("missing.kto").c_str()), read));
    std::string const errors = testing::internal::GetCapturedStderr();
    std::size_t reports = 0;
    // Each search resumes one character past the last hit, so a second report would make the count
    // 2 and fail the test.
    for (std::size_t at = errors.find("File Exception"); at != std::string::npos;
         at = errors.find("File Exception", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << errors;
    EXPECT_FALSE(read.isValid());

    // A file that is no project: false.
    WriteText(path("empty.kto"), "");
    // Captured only to keep the output quiet; the text is dropped.
    testing::internal::CaptureStderr();
    bool const empty = ProjectModelAccess::GetModel(String(path("empty.kto").c_str()), read);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_FALSE(empty);
}
