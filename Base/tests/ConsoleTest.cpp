/*
 * Captures standard output and compares the progress bar and log messages byte for byte. The last
 * drawn progress is static state shared by all streams, so it is reset around each test, and the
 * order of calls within a test matters.
 */
#include "Base/Logging/STDOutputStream.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
// Expects equals below 70 when the arrow is set. Progress 0.5 fills 0.5 * 70 = 35 cells, with the
// arrow in the next.
std::string Bar(int equals, bool arrow, int percent)
{
    std::string cells(70, ' ');
    for (int i = 0; i < equals; ++i)
        cells[i] = '=';
    if (arrow)
        cells[equals] = '>';
    return "\r[" + cells + "]" + std::to_string(percent) + " %";
}

std::string const Complete = "\r[=============================[complete]===============================] 100%\n";
std::string const Erase = "\r" + std::string(79, ' ') + "\r";

class ConsoleTest : public ::testing::Test
{
  protected:
    void SetUp() override { STDOutputStream::ResetLastDrawnProgress(); }
    void TearDown() override { STDOutputStream::ResetLastDrawnProgress(); }

    template <class F> std::string Capture(F&& f)
    {
        // Flushing before and after keeps earlier buffered output out of the capture and this
        // call's output in it.
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    STDOutputStream stream;
};
} // namespace

TEST_F(ConsoleTest, ProgressBar)
{
    // Completion prints nothing when no bar is open, and the same holds after a bar has been
    // completed.
    EXPECT_EQ(Capture([&] { stream.setProgress(1.0f); }), "");
    EXPECT_EQ(Capture([&] { stream.setProgress(0.5f); }), Bar(35, true, 50));
    // Still 50 percent and 35 cells, so nothing is redrawn.
    EXPECT_EQ(Capture([&] { stream.setProgress(0.505f); }), "");
    // 0.52f is slightly below 0.52: trunc(x * 100) in double precision gives 51.
    EXPECT_EQ(Capture([&] { stream.setProgress(0.52f); }), Bar(36, true, 51));
    EXPECT_EQ(Capture([&] { stream.setProgress(1.0f); }), Complete);
    EXPECT_EQ(Capture([&] { stream.setProgress(1.0f); }), "");
    EXPECT_EQ(Capture([&] { stream.setProgress(0.005f); }), Bar(0, true, 0));
    // NaN closes an open bar just as 1.0 does.
    EXPECT_EQ(Capture([&] { stream.setProgress(std::nanf("")); }), Complete);
    EXPECT_EQ(Capture([&] { stream.setProgress(std::nanf("")); }), "");
}

TEST_F(ConsoleTest, MessagesAndBarShareTheConsole)
{
    // Of 200 characters the first 90 and last 95 survive around the dots; 179 characters pass
    // unchanged.
    std::string const long_text = std::string(90, 'a') + std::string(15, 'b') + std::string(95, 'c');
    EXPECT_EQ(Capture([&] { stream.addMessage(LogMessage(long_text.c_str(), 5)); }),
              std::string(90, 'a') + "..." + std::string(95, 'c') + "\n");
    std::string const exact(179, 'x');
    EXPECT_EQ(Capture([&] { stream.addMessage(LogMessage(exact.c_str(), 5)); }), exact + "\n");
    EXPECT_EQ(Capture([&] { stream.addMessage(LogMessage("~Foo() failed", 5)); }), "~Foo() failed\n");

    // The captured text is dropped; the call only opens a bar for the message to erase and redraw.
    Capture([&] { stream.setProgress(0.5f); });
    EXPECT_EQ(Capture([&] { stream.addMessage(LogMessage("hello", 5)); }), Erase + "hello\n" + Bar(35, true, 50));
    EXPECT_FLOAT_EQ(STDOutputStream::LastDrawnProgress(), 0.5f);
}
