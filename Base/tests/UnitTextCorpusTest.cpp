// Replays the unit text fuzz corpus inside the test program, so that the sanitizer test run
// (with float-cast-overflow) covers it as well as the libFuzzer replay does.
#include "fuzz/unit_text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

TEST(UnitTextCorpus, ReplaysClean)
{
    // The corpus sits in the source tree, three folders above the test data folder (an absolute path,
    // unlike __FILE__ under a compiler cache that rewrites paths).
    std::filesystem::path const root =
        std::filesystem::path(KALTO_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    std::filesystem::path const corpus = root / "fuzz" / "corpus" / "unit_text";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    unsigned int replayed = 0;
    for (auto const& entry : std::filesystem::directory_iterator(corpus))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        UnitTextFuzz::Run(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
        ++replayed;
    }
    EXPECT_GE(replayed, 10u);
}
