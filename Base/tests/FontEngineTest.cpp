#include "Base/Fonts/FontEngine.h"

#include "FontTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string Try(std::string const& name)
{
    return Std(FontEngineProbe::TryFontName(Str(name)).toDisplayString());
}

std::string BestFit(std::string const& family, bool bold = false, bool italic = false)
{
    Font font;
    font.family = Str(family);
    font.bold = bold;
    font.italic = italic;
    return Std(FontEngine::FindBestFitFontFile(font).toDisplayString());
}
} // namespace

using FontFiles = FontSandbox;

TEST_F(FontFiles, ResourceCandidatesInOrder)
{
    // Files are added from the weakest candidate to the strongest, so each new one must win over
    // those already there: user folder before const folder, and in each the plain name before the
    // dashed one.
    std::string const dashed_const = put("const/Fonts/Open-Sans.ttf");
    EXPECT_EQ(Try("Open Sans"), dashed_const);
    std::string const plain_const = put("const/Fonts/Open Sans.ttf");
    EXPECT_EQ(Try("Open Sans"), plain_const);
    std::string const dashed_user = put("user/Fonts/Open-Sans.ttf");
    EXPECT_EQ(Try("Open Sans"), dashed_user);
    std::string const plain_user = put("user/Fonts/Open Sans.ttf");
    EXPECT_EQ(Try("Open Sans"), plain_user);
    EXPECT_EQ(Try("nothing"), "");
}

TEST_F(FontFiles, NamesArePathsOnlyInsideFontFolders)
{
    std::string const inside = put("system/deep/Inside.ttf");
    std::string const outside = put("outside/Out.ttf");
    EXPECT_EQ(Try(inside), inside);
    EXPECT_EQ(Try(outside), "");
    EXPECT_EQ(Try("/etc/passwd"), "");
    // The text starts with a font folder, but the dots lead out of it.
    EXPECT_EQ(Try(dir / "system/../outside/Out.ttf"), "");
    // A name with path characters makes no Fonts/ candidate either.
    put("user/x.ttf");
    EXPECT_EQ(Try("../x"), "");

    // A file in the working folder is no font.
    std::string const previous = std::filesystem::current_path();
    std::filesystem::current_path(dir / "outside/");
    EXPECT_EQ(Try("Out.ttf"), "");
    std::filesystem::current_path(previous);

    // A registered name is never taken as a path.
    FontEngine::SetFontFile(Str(inside), File("Missing.ttf"), 0);
    // The file named by the path exists, so getting the missing one proves that the registration
    // is asked first.
    EXPECT_EQ(Try(inside), dir / "system/Missing.ttf");
}

TEST_F(FontFiles, OverlongNamesAreNotFound)
{
    // 5000 characters exceed both the 255 bytes that common Linux file systems allow for a file
    // name and the path limit of 4096.
    std::string const huge(5000, 'a');
    EXPECT_EQ(Try(huge), "");
    EXPECT_EQ(Try(huge + " bold"), "");
    std::string const fallback = put("const/Fonts/arial.ttf");
    EXPECT_EQ(BestFit(huge, true, true), fallback);
    FontEngine::SetFontFile(String("long"), File(Str("/" + std::string(4000, 'b'))), 0);
    Platform::SystemFonts::SetFolders({"/" + std::string(4000, 'c') + "/"});
    EXPECT_EQ(Try("long"), "");
}

TEST_F(FontFiles, RegisteredFiles)
{
    std::string const real = put("registered/Real.ttf");
    FontEngine::SetFontFile(String("real"), File(Str(real)), 3);
    EXPECT_TRUE(FontEngine::HasFontFile(String("real")));
    EXPECT_FALSE(FontEngine::HasFontFile(String("Real")));
    EXPECT_EQ(Try("real"), real);

    // A bare registered name is looked for in the system font folders, ignoring case, else named
    // inside the first of them unchecked.
    std::string const indexed = put("system/truetype/vendor/DejaVuSans.ttf");
    FontEngine::SetFontFile(String("dejavu"), File("dejavusans.TTF"), 0);
    EXPECT_EQ(Try("dejavu"), indexed);
    FontEngine::SetFontFile(String("ghost"), File("Ghost.ttf"), 0);
    EXPECT_EQ(Try("ghost"), dir / "system/Ghost.ttf");

    // Names are looked up lower-cased, so an upper-case registration is never reached.
    FontEngine::SetFontFile(String("Upper"), File(Str(real)), 0);
    put("const/Fonts/arial.ttf");
    // "Upper" is looked up as "upper", finds no registration and ends at arial, while "REAL"
    // becomes "real" and hits.
    EXPECT_EQ(BestFit("Upper"), dir / "const/Fonts/arial.ttf");
    EXPECT_EQ(BestFit("REAL"), real);
}

TEST_F(FontFiles, PullFromFolder)
{
    std::string const a = put("pack/Alpha.ttf");
    std::string const b = put("pack/beta.otf");
    std::string const c = put("pack/notes.txt");
    FontEngine::PullFontFromFolder(File(Str(dir / "missing/")));
    EXPECT_FALSE(FontEngine::HasFontFile(String("Alpha")));
    FontEngine::PullFontFromFolder(File(Str(dir / "pack/")));
    // A font is registered under its file name without the extension, and the extension is not
    // checked: notes.txt counts too.
    EXPECT_EQ(Try("Alpha"), a);
    EXPECT_EQ(Try("beta"), b);
    EXPECT_EQ(Try("notes"), c);
}

TEST_F(FontFiles, BestFitVariants)
{
    std::string const regular = put("user/Fonts/sans.ttf");
    std::string const bold = put("user/Fonts/sans bold.ttf");
    std::string const bold_italic = put("user/Fonts/sans bold italic.ttf");
    std::string const serif_bold = put("user/Fonts/serifbold.ttf");
    struct Case
    {
        char const* family;
        bool bold;
        bool italic;
        std::string expected;
    };
    // Italic alone falls back to the regular file, as there is no "sans italic". "SerifBOLD" with
    // bold has no "serifbold bold" file and settles for serifbold.ttf.
    Case const cases[] = {
        {"Sans", false, false, regular},        {"SANS", true, false, bold},
        {"Sans", true, true, bold_italic},      {"Sans", false, true, regular},
        {"SerifBOLD", true, false, serif_bold},
    };
    for (Case const& c : cases)
        EXPECT_EQ(BestFit(c.family, c.bold, c.italic), c.expected) << c.family << c.bold << c.italic;
}

TEST_F(FontFiles, FallbackFamily)
{
    EXPECT_EQ(BestFit("Nowhere"), "");
    std::string const liberation = put("system/liberation2/LiberationSans-Regular.ttf");
    // Without arial in the resources, Liberation Sans from the system folders stands in; an arial
    // added later takes precedence.
    EXPECT_EQ(BestFit("Nowhere"), liberation);
    std::string const arial = put("const/Fonts/arial.ttf");
    EXPECT_EQ(BestFit("Nowhere"), arial);
}

TEST_F(FontFiles, GetFileKeepsWhatItFinds)
{
    Font font;
    font.family = String("Later");
    EXPECT_TRUE(font.getFile().toDisplayString().isEmpty());
    // The empty result was not kept, so the file is found now; once found, the path stays even
    // after the file is gone, and a copy carries it along.
    std::string const later = put("user/Fonts/later.ttf");
    EXPECT_EQ(Std(font.getFile().toDisplayString()), later);
    std::filesystem::remove(later);
    EXPECT_EQ(Std(font.getFile().toDisplayString()), later);
    Font const copy = font;
    EXPECT_EQ(Std(copy.file.toDisplayString()), later);
}

TEST_F(FontFiles, InstalledSystemFontStandsInForArial)
{
    // The system's own font folders, as the program finds them.
    Platform::SystemFonts::SetFolders({});
    // Needs Liberation Sans installed on the machine that runs the test.
    std::string const found = BestFit("No Such Family Anywhere");
    EXPECT_EQ(std::filesystem::path(found).filename(), "LiberationSans-Regular.ttf") << found;
    EXPECT_TRUE(std::filesystem::exists(found));
}
