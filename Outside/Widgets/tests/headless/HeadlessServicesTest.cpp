// The services without any Qt application object.
#include "Base/Errors/Exception.h"
#include "Base/Settings/Resource.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/Startup/WidgetInitialization.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::LinePipe;

namespace
{
/// Sends the standard error output to a file for the life of the object.
class StderrCapture
{
  public:
    StderrCapture()
    {
        m_file = m_folder / "stderr.txt";
        int const descriptor = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The original output is duplicated before it is replaced, since this copy is the only way
        // back. After the switch the file's own descriptor can be closed, because standard error
        // refers to the same open file.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(descriptor, STDERR_FILENO);
        ::close(descriptor);
    }
    // The destructor body runs before the members are destroyed, so standard error leaves the file
    // before the scratch folder goes.
    ~StderrCapture() { restore(); }
    std::string text()
    {
        // Reading ends the capture: later output goes to the original target, and a second call
        // only reads the file again.
        restore();
        return KALTO::Testing::ReadText(m_file);
    }

  private:
    void restore()
    {
        // A negative value means there is nothing to put back, so the destructor does no harm
        // after text() has been called.
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    KALTO::Testing::ScratchFolder m_folder;
    std::string m_file;
    int m_saved = -1;
};

Exception NumberedError(int i)
{
    // For i = 2 the title is "Worker 2 failed" and the text is 200 times 'c'. A long run of one
    // letter per worker shows at once if two lines are mixed.
    return Exception(TranslatedString(("Worker " + std::to_string(i) + " failed").c_str()),
                     TranslatedString(std::string(200, char('a' + i)).c_str()));
}
} // namespace

TEST(HeadlessTest, ThereIsNoApplicationObject)
{
    // The other tests here rely on this, so the check stops at once if an application object
    // exists.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(QTErrorDialog::IsHeadless());
    EXPECT_EQ(KALTOProxyStyle::GlobalStyle(), nullptr);
    EXPECT_EQ(WidgetOptions::DefaultSystemWidgetMode(), e_desktop);
}

TEST(HeadlessTest, PostedJobsWaitAndRunInOrderAtService)
{
    std::vector<int> order;
    std::thread worker(
        [&order]
        {
            for (int i = 0; i < 50; ++i)
                QTTools::postToThread([&order, i] { order.push_back(i); });
        });
    worker.join();
    // Posted after the join, so it must come after the worker's 50 jobs. The explicit null target
    // has to share the same queue.
    QTTools::postToThread([&order] { order.push_back(50); }, nullptr);
    // The jobs only wait until now. They run on this thread during the service, so the vector
    // needs no lock.
    EXPECT_TRUE(order.empty());
    QTTools::ServiceQT();
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(order[i], i);
    // A job that fails does not stop the others.
    QTTools::postToThread([] { throw Exception("Job failed"); });
    bool after = false;
    QTTools::postToThread([&after] { after = true; });
    // The capture starts after posting and before the service, because the failure is written
    // while the jobs run.
    StderrCapture capture;
    QTTools::ServiceQT();
    EXPECT_TRUE(after);
    // The exception has a title only, so nothing stands between the separator and the line end.
    EXPECT_EQ(capture.text(), "Job failed: \n");
}

TEST(HeadlessTest, EightThreadsReportingAtOnceLeaveEightWholeLinesOnThePipe)
{
    LinePipe pipe;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &pipe] { QTErrorDialog::CreateErrorDialog(NumberedError(i), &pipe); });
    for (std::thread& thread : threads)
        thread.join();
    auto const lines = pipe.lines();
    // All threads are joined by now, so a missing line is lost and not merely late.
    ASSERT_EQ(lines.size(), 8u);
    std::vector<bool> seen(8, false);
    for (auto const& line : lines)
    {
        EXPECT_EQ(line.level, 150);
        // "Worker " takes 7 characters, so index 7 holds the digit: '3' - '0' gives 3.
        int const i = line.text[7] - '0';
        // A garbled line could give any number here, so the range is checked before it is used as
        // an index.
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 8);
        EXPECT_EQ(line.text, "Worker " + std::to_string(i) + " failed: " + std::string(200, char('a' + i)));
        seen[i] = true;
    }
    // The count alone would miss a line written twice in place of another: with worker 3 twice and
    // worker 5 missing there are still eight lines, but seen[5] stays false.
    EXPECT_EQ(seen, std::vector<bool>(8, true));
}

TEST(HeadlessTest, EightThreadsReportingAtOnceLeaveEightWholeLinesOnStandardError)
{
    StderrCapture capture;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { QTErrorDialog::CreateErrorDialog(NumberedError(i), nullptr); });
    for (std::thread& thread : threads)
        thread.join();
    std::istringstream text(capture.text());
    std::vector<bool> seen(8, false);
    int count = 0;
    for (std::string line; std::getline(text, line); ++count)
    {
        // Index 7 is read next, so a shorter fragment has to stop the test first.
        ASSERT_GE(line.size(), 8u);
        int const i = line[7] - '0';
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 8);
        EXPECT_EQ(line, "Worker " + std::to_string(i) + " failed: " + std::string(200, char('a' + i)));
        seen[i] = true;
    }
    // A line torn in two would raise the count, and two lines run together would lower it.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(seen, std::vector<bool>(8, true));
}

TEST(HeadlessTest, IconsAreNull)
{
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("star").isNull());
    // No pixmap can exist without a GUI application: refused instead of aborting.
    EXPECT_THROW((void)QTIconManager::LocalPixmapResource("star", QSize(16, 16)), Exception);
    EXPECT_FALSE(QTIconManager::SetWindowIcon("star"));
    bool answered = false;
    bool null_icon = false;
    QTIconManager::GetIconResource("star",
                                   [&](QIcon const& icon)
                                   {
                                       answered = true;
                                       null_icon = icon.isNull();
                                   });
    bool pixmap_handed = false;
    QTIconManager::GetPixmapResource("star", QSize(8, 8), [&](QPixmap const&) { pixmap_handed = true; });
    // The callbacks refer to locals of this test, so they are run here, before the results are
    // checked.
    QTTools::ServiceQT();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(null_icon);
    // The two requests differ: the icon callback is answered with a null icon, while the pixmap
    // callback is not called at all.
    EXPECT_FALSE(pixmap_handed);
}

TEST(HeadlessTest, AListenerRunsAtOnceOnTheNotifyingThread)
{
    Resource<int> value(0);
    int calls = 0;
    {
        // The inner scope ends the listener's life while the resource lives on.
        QTResourceListener listener([&calls] { ++calls; });
        value.addListener(&listener, true);
        value.set(1);
        std::thread([&value] { value.set(2); }).join();
        // Two changes give two calls, so attaching the listener made none. The second change came
        // from another thread and needed no ServiceQT to arrive.
        EXPECT_EQ(calls, 2);
    }
    // Gone with its destructor: no longer attached.
    EXPECT_EQ(value.listenerCount(), 0u);
    value.set(3);
    EXPECT_EQ(calls, 2);
}

namespace
{
/// Makes the application with no display named anywhere; exits 0 when it draws off screen, Qt left the
/// program's own arguments and a job posted before the application ran in its event loop.
[[noreturn]] void StartWithoutDisplay()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // This variable would choose the platform by itself, so it is cleared along with the two
    // display names.
    unsetenv("QT_QPA_PLATFORM");
    char program[] = "kalto";
    char option[] = "--open";
    char* argv[] = {program, option, nullptr};
    // Static, so the lambda can reach it without a capture.
    static bool posted_job_ran = false;
    QTTools::postToThread([] { posted_job_ran = true; });
    WidgetInitialization setup(2, argv);
    KALTOApplication* application = setup.initializeApplication();
    // One pass of the event loop has to be enough for the job posted before the application
    // existed.
    QCoreApplication::processEvents();
    // The null check comes first: with no application the remaining tests are skipped and the exit
    // code is 1.
    bool const offscreen = application != nullptr && QGuiApplication::platformName() == "offscreen" &&
                           QCoreApplication::arguments() == QStringList({"kalto", "--open"}) && posted_job_ran;
    // Ends the process at once, without destructors or exit handlers, so their outcome cannot
    // change the code.
    std::_Exit(offscreen ? 0 : 1);
}
} // namespace

// The child's exit code is the whole verdict: 0 when every condition held, 1 otherwise.
TEST(HeadlessStartupTest, WithoutADisplayTheApplicationDrawsOffscreen)
{
    // In a child process: the application object made there must not reach this program.
    EXPECT_EXIT(StartWithoutDisplay(), ::testing::ExitedWithCode(0), "");
}
