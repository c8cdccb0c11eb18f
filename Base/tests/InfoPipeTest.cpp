/*
 * Checks how log handles and guard wrappers talk to an InfoPipe, using a RecordingPipe that notes
 * calls as lines of text. A LogPtr passes calls on to its pipe, or answers with fixed defaults
 * when it has none. ProgressInfo, CancelInfo and InputInfoPipe register a guard when constructed,
 * hold its id and remove it when destroyed, so the scopes in the tests decide when guards
 * disappear.
 */
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/tests/FileTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::RecordingPipe;

namespace
{
TranslatedString NoLabel()
{
    return TranslatedString(String("work"), String("Work"));
}
} // namespace

TEST(InfoPipe, AnEmptyLogPtrForwardsNothingAndAnswersTheDefaults)
{
    LogPtr log;
    EXPECT_FALSE(log.isValid());
    EXPECT_EQ(log.progress(5), 1.0f);
    EXPECT_FALSE(log.cancelRequested());
    EXPECT_FALSE(log.cancelRequested(3));
    // 0xFFFFFFFF is the id that stands for no guard; the wrappers further down report it too when
    // they have no pipe.
    EXPECT_EQ(log.addCancelGuard(NoLabel()), 0xFFFFFFFFu);
    EXPECT_EQ(log.addProgressGuard(NoLabel(), 0.5f), 0xFFFFFFFFu);
    EXPECT_EQ(log.addInputGuard(NoLabel()), 0xFFFFFFFFu);
    String text("kept");
    log.getInput(text, 1, true);
    log.addMessage("ignored", 5);
    EXPECT_EQ(text, "kept");
}

TEST(InfoPipe, LogPtrForwardsEveryCallToItsPipe)
{
    RecordingPipe pipe;
    LogPtr log(&pipe);
    LogPtr copy = log;
    EXPECT_EQ(copy.pipe(), &pipe);
    copy.addMessage("plain", 5);
    copy.addMessage(String("text"), 50);
    unsigned int const id = copy.addCancelGuard(NoLabel());
    EXPECT_FALSE(copy.cancelRequested(id));
    copy.requestCancel(id);
    // Asked without an id, the pipe also reports a cancel that was requested for a single guard.
    EXPECT_TRUE(copy.cancelRequested());
    EXPECT_EQ(copy.progress(9999), 0.0f); // an id the pipe does not know
    EXPECT_EQ(pipe.calls[0], "text plain @5");
    EXPECT_EQ(pipe.calls[1], "string text @50");
}

TEST(InfoPipe, GuardWrappersRegisterAndRemoveTheirGuards)
{
    RecordingPipe pipe;
    unsigned int progress_id = 0;
    {
        ProgressInfo progress(NoLabel(), &pipe, 0.25f);
        progress_id = progress.id();
        EXPECT_EQ(pipe.progress(progress_id), 0.25f);
        progress.setProgress(0.5f);
        progress.setProgressUnknown();
        EXPECT_TRUE(std::isnan(pipe.progress(progress_id)));
        CancelInfo cancel(NoLabel(), LogPtr(&pipe));
        EXPECT_NE(cancel.id(), progress_id); // one counter for every kind of guard
        EXPECT_FALSE(cancel.cancelRequested(cancel.id()));
        pipe.requestCancel();
        EXPECT_TRUE(cancel.cancelRequested(cancel.id()));
    }
    EXPECT_TRUE(pipe.progress_values.empty());
    EXPECT_TRUE(pipe.cancels.empty());
    // Locals are destroyed in reverse order, so the cancel guard goes first. ProgressInfo then
    // sets 1.0 before it removes its guard, even though the progress was unknown until then.
    // Adding the cancel guard leaves no line in this list.
    std::vector<std::string> const expected = {"add progress 0.250000", "set 0.500000", "set NaN",
                                               "remove cancel",         "set 1.000000", "remove progress"};
    EXPECT_EQ(pipe.calls, expected);
}

// Two pieces of work on the program's one pipe: stopping one leaves the other running, while a cancel of the
// whole pipe (the person's Cancel in the log) still reaches both.
TEST(InfoPipe, ACancelGuardAnswersAndCancelsForItsOwnWorkOnly)
{
    RecordingPipe pipe;
    CancelInfo save(NoLabel(), LogPtr(&pipe));
    CancelInfo read(NoLabel(), LogPtr(&pipe));
    save.requestCancel();
    // CancelInfo asks about its own guard here, so the request made through save does not show in
    // read.
    EXPECT_TRUE(save.cancelRequested());
    EXPECT_FALSE(read.cancelRequested());
    pipe.requestCancel();
    EXPECT_TRUE(read.cancelRequested());
    // Without a guard of its own a sink speaks for the pipe.
    CancelInfo unguarded(&pipe);
    EXPECT_TRUE(unguarded.cancelRequested());
}

TEST(InfoPipe, GuardWrappersWithoutAPipeMakeNoCalls)
{
    ProgressInfo progress(NoLabel(), static_cast<InfoPipe*>(nullptr), 0.0f);
    CancelInfo cancel(NoLabel(), LogPtr());
    InputInfoPipe input(NoLabel(), nullptr);
    EXPECT_EQ(progress.id(), 0xFFFFFFFFu);
    EXPECT_EQ(cancel.id(), 0xFFFFFFFFu);
    EXPECT_EQ(input.id(), 0xFFFFFFFFu);
    progress.setProgress(0.5f);
    EXPECT_FALSE(cancel.cancelRequested());
    EXPECT_TRUE(input.getInput().isEmpty());
}

TEST(InfoPipe, TypedInputIsReturnedOnce)
{
    RecordingPipe pipe;
    {
        InputInfoPipe input(NoLabel(), &pipe);
        String typed("yes\n");
        pipe.addInput(typed);
        EXPECT_EQ(input.getInput(), "yes\n");
        // The first call took the text out of the pipe, so a second call finds nothing.
        EXPECT_TRUE(input.getInput().isEmpty());
    }
    EXPECT_TRUE(pipe.inputs.empty());
}

TEST(InfoPipe, GuardIdsAreUniqueAcrossPipes)
{
    RecordingPipe a;
    RecordingPipe b;
    unsigned int const first = LogPtr(&a).addCancelGuard(NoLabel());
    unsigned int const second = LogPtr(&b).addCancelGuard(NoLabel());
    EXPECT_NE(first, second);
    // Each pipe has one guard, yet the ids differ and grow, so the numbering is shared and not
    // kept per pipe.
    EXPECT_GT(second, first);
}
