/*
 * Checks that a Log keeps its messages in order, passes them on to attached streams together with
 * progress, cancel and input changes, and that log and stream can be taken apart in either order.
 * A recording stream is the observer: its callbacks append to public vectors, which the tests
 * compare after driving the log. The last test does the same work from several threads at once and
 * then counts the messages.
 */
#include "Base/Logging/Log.h"

#include "Base/Logging/LogStream.h"
#include "Base/Text/TranslatedString.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Detaches in its own destructor, while its overrides and vectors still exist. Left to a base
// class destructor, a log could still call in after the vectors were gone.
class RecordingStream : public LogStream
{
  public:
    ~RecordingStream() override { detachFromAllPipes(); }
    void setProgress(float p) override { progress.push_back(p); }
    void addMessage(LogMessage const& m) override { messages.push_back(std::string(m.rawMessage().c_str())); }
    // Counts the batch and leaves the rest to the base class, which hands the messages on one at a
    // time. A replay of three messages thus gives one batch and three entries in messages.
    void addMessages(Buffer<LogMessage> const& all) override
    {
        ++batches;
        LogStream::addMessages(all);
    }
    void allowCancel(bool on) override { cancel.push_back(on); }
    void allowInput(bool on) override { input.push_back(on); }

    std::vector<std::string> messages;
    std::vector<float> progress;
    std::vector<bool> cancel;
    std::vector<bool> input;
    int batches = 0;
};

// Uses the same text as key and as wording, so the tests depend on no translation.
TranslatedString Label(char const* text)
{
    return TranslatedString(String(text), String(text));
}
} // namespace

TEST(LogTest, MessagesReachStreamsAndReplay)
{
    Log log(0);
    log.addMessage("one", 5);
    log.addMessage(String("two"), 50);
    log.addMessage(LogMessage(Time(3), "three", 150));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].logRecordLevel(), 50);

    RecordingStream stream;
    log.addStream(&stream, true);
    log.addStream(&stream, true); // already attached: nothing more
    EXPECT_EQ(stream.batches, 1);
    EXPECT_EQ(stream.messages, (std::vector<std::string>{"one", "two", "three"}));
    // Attaching reports the current progress, which is 1 while no progress guard is held. The
    // single entry also shows that the second addStream sent nothing.
    EXPECT_EQ(stream.progress, std::vector<float>{1.0f});
    EXPECT_EQ(stream.pipes().size(), 1u);

    // The log still stores a message that arrives while the stream is muted, but does not deliver
    // it later: the stream ends with the three replayed texts and "heard".
    stream.setMuted(true);
    log.addMessage("muted", 5);
    stream.setMuted(false);
    log.addMessage("heard", 5);
    EXPECT_EQ(stream.messages.back(), "heard");
    EXPECT_EQ(stream.messages.size(), 4u);
}

TEST(LogTest, ProgressGuardsForwardOnlyChanges)
{
    Log log;
    RecordingStream stream;
    log.addStream(&stream, false);
    unsigned int const id = static_cast<InfoPipe&>(log).addProgressGuard(Label("Compiling"), 0.4995f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].logRecordLevel(), 10);
    EXPECT_TRUE(log[0].isTextForm());
    // Drops the values sent on attaching and on registering the guard, so that only the steps
    // below are counted.
    stream.progress.clear();

    struct Step
    {
        float value;
        bool forwarded;
    };
    float const nan = std::nanf("");
    // The guard starts at 0.4995, so 0.5 is a change of only 0.0005 and is held back, while 0.498
    // is far enough away. The step from 0.9995 to 1 is just as small but goes through, so that
    // streams hear of the end. NaN is sent once, not repeated, and leaving it counts as a change.
    std::vector<Step> const steps = {{0.5f, false}, {0.498f, true}, {0.9995f, true}, {1.0f, true},
                                     {nan, true},   {nan, false},   {0.0f, true}};
    for (Step const& step : steps)
    {
        std::size_t const before = stream.progress.size();
        log.setProgress(id, step.value);
        EXPECT_EQ(stream.progress.size() - before, step.forwarded ? 1u : 0u) << step.value;
    }
    EXPECT_EQ(log.progress(id), 0.0f);
    // Setting an id that is not held creates nothing, and asking for it gives 0.
    log.setProgress(id + 1000, 0.7f); // not held
    EXPECT_EQ(log.progress(id + 1000), 0.0f);

    RecordingStream late;
    log.addStream(&late, false);
    EXPECT_EQ(late.progress, std::vector<float>{0.0f});
    static_cast<InfoPipe&>(log).removeProgressGuard(id);
}

TEST(LogTest, CancelAndInputGuards)
{
    Log log;
    InfoPipe& pipe = log;
    RecordingStream stream;
    log.addStream(&stream, false);
    stream.setMuted(true); // still told about guards

    pipe.requestCancel(); // no guard: lost
    unsigned int const a = pipe.addCancelGuard(Label("a"));
    EXPECT_FALSE(pipe.cancelRequested());
    pipe.requestCancel(a);
    EXPECT_TRUE(pipe.cancelRequested(a));
    pipe.addCancelGuard(Label("a"), a); // re-registering clears the flag
    EXPECT_FALSE(pipe.cancelRequested());
    pipe.removeCancelGuard(a);
    // The table is empty after this removal too, although the id was never held, so the streams
    // are told false a second time.
    pipe.removeCancelGuard(a + 77);
    // The table holds exactly one guard after each registration, so both tell the streams.
    EXPECT_EQ(stream.cancel, (std::vector<bool>{true, true, false, false}));

    unsigned int const in = pipe.addInputGuard(Label("in"));
    String text("typed");
    log.addInput(text);
    String out;
    // getInput appends to out. The first call leaves the input in place, the second takes it away
    // and the third finds nothing, which gives "typed" twice and not three times.
    pipe.getInput(out, in, false);
    pipe.getInput(out, in, true);
    pipe.getInput(out, in, true);
    EXPECT_STREQ(out.c_str(), "typedtyped");
    log.addInput(text, in);
    pipe.clearInput(in);
    out = String();
    pipe.getInput(out, in, true);
    EXPECT_TRUE(out.isEmpty());
    pipe.removeInputGuard(in);
    EXPECT_EQ(stream.input, (std::vector<bool>{true, false}));
}

TEST(LogTest, InsertConcatenateSortAndCopy)
{
    Log log;
    log.addMessage(LogMessage(Time(30), "c", 3));
    log.addMessage(LogMessage(Time(10), "a", 1));
    Buffer<LogMessage> more;
    more.add(LogMessage(Time(20), "b", 2));
    more.add(LogMessage(Time(40), "d", 4));
    // Inserting at index 1 puts b and d between c and a, which gives "cbda".
    log.insertMessages(1, more);
    std::string order;
    for (LogMessage const& m : log)
        order += m.rawMessage().c_str();
    EXPECT_EQ(order, "cbda");
    log.sortMessagesByTime();
    EXPECT_STREQ(log[0].rawMessage().c_str(), "a");
    EXPECT_STREQ(log[3].rawMessage().c_str(), "d");
    log.sortMessagesByPriority();
    EXPECT_EQ(log[0].logRecordLevel(), 1);

    RecordingStream stream;
    log.addStream(&stream, false);
    // The copy takes over the messages and also attaches to the same stream, which then has two
    // pipes. Neither copying nor concatenating counts as new messages, so the stream receives
    // none.
    Log copy(log);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(stream.pipes().size(), 2u);
    copy.concatenate(log);
    EXPECT_EQ(copy.size(), 8u);
    EXPECT_TRUE(stream.messages.empty());
}

TEST(LogTest, StreamAndLogLeaveEachOtherCleanly)
{
    // Allocated by hand so that the test decides who goes first: the log in the block above all
    // else, the stream further down.
    auto* stream = new RecordingStream;
    {
        Log log;
        log.addStream(stream, false);
        EXPECT_EQ(stream->pipes().size(), 1u);
    }
    EXPECT_TRUE(stream->pipes().isEmpty());
    Log log;
    log.addStream(stream, false);
    delete stream;
    log.addMessage("after", 5); // the destroyed stream removed itself
    EXPECT_EQ(log.size(), 1u);
}

TEST(LogTest, ARemovedStreamForgetsTheLog)
{
    RecordingStream stream;
    {
        Log log;
        log.addStream(&stream, false);
        log.removeStream(&stream);
        EXPECT_TRUE(stream.pipes().isEmpty());
        log.addMessage("unheard", 5);
    }
    // The log is gone: the stream's own destruction must not reach it.
    EXPECT_TRUE(stream.messages.empty());
}

TEST(LogTest, ManyThreadsAddAndAttach)
{
    Log log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value because t changes as the loop goes on. The log is
        // captured by reference, which holds only because the threads are joined before it is
        // destroyed.
        threads.emplace_back(
            [&log, t]
            {
                InfoPipe& pipe = log;
                unsigned int const id = pipe.addProgressGuard(Label("work"), 0.0f);
                for (int i = 0; i < 500; ++i)
                {
                    log.addMessage(String("message"), 5);
                    pipe.setProgress(id, i / 500.0f);
                    if (t == 0 && i % 50 == 0)
                    {
                        // Lives for a single pass while other threads keep adding messages, so
                        // removeStream has to end all delivery before the stream is destroyed.
                        RecordingStream stream;
                        log.addStream(&stream, i % 100 == 0);
                        log.removeStream(&stream);
                    }
                }
                pipe.removeProgressGuard(id);
            });
    }
    for (auto& thread : threads)
        thread.join();
    // Each of the four threads adds 500 messages, and each registered progress guard adds one of
    // its own: 2004 in total.
    EXPECT_EQ(log.messages().size(), 4u * 500u + 4u);
}
