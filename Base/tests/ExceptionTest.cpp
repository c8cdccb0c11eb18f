/*
 * Checks what an Exception carries and prints, and how CancelException, TimeFormatException and
 * LibAssert build on it. Texts are read back in English through small helpers, and labels are
 * derived from the English text, so both can be compared with literals. The output tests change an
 * environment variable and capture standard error, and the assertion tests share one static
 * callback. Each of these is process-wide and must be put back before the next test runs.
 */
#include "Base/Errors/Exception.h"

#include "Base/Errors/CancelException.h"
#include "Base/Errors/LibAssert.h"
#include "Base/Errors/TimeFormatException.h"
#include "Base/Text/String.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/ThreadFunctions.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

using namespace KALTO;

namespace
{
std::string text(String const& value)
{
    return std::string(value.c_str(), value.size());
}

// Names the language outright, so the result does not depend on the language in use.
std::string english(TranslatedString value)
{
    return text(value.translation(String("en_US")));
}

// The label is computed from the English text, so equal texts get equal labels and the tests can
// work out the expected one.
TranslatedString translated(char const* englishText)
{
    return TranslatedString(Translator::DefaultLabel(englishText), englishText);
}

/// Turns the debugger output on for one test.
class DebugOutputOn
{
  public:
    DebugOutputOn()
    {
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (char const* previous = std::getenv("KALTO_DEBUG_OUTPUT"))
            m_previous = previous;
        setenv("KALTO_DEBUG_OUTPUT", "1", 1);
    }
    ~DebugOutputOn()
    {
        // An empty optional means the variable was not set before. It is then removed rather than
        // set to empty text, since other code here tests for its mere presence.
        if (m_previous)
            setenv("KALTO_DEBUG_OUTPUT", m_previous->c_str(), 1);
        else
            unsetenv("KALTO_DEBUG_OUTPUT");
    }

  private:
    std::optional<std::string> m_previous;
};

// Returns what make writes to standard error with the debugger output on. An exception must not
// leave make: the capture would stay open, and only one can exist at a time.
template <class Make> std::string debugOutputOf(Make make)
{
    DebugOutputOn const on;
    testing::internal::CaptureStderr();
    make();
    return testing::internal::GetCapturedStderr();
}
} // namespace

// A message given as a plain text pointer would bind to the trace flag.
static_assert(!std::is_constructible_v<Exception, String, char const*>);
// Turning a pointer into bool is a built-in conversion and wins over the user-defined one to
// String. Such a call would compile, lose the message and ask for a stack trace.
static_assert(!std::is_constructible_v<Exception, char const*, char const*>);
static_assert(!std::is_constructible_v<Exception, TranslatedString, char const*>);
// A real bool must still be accepted, so the ban may not take the flag away with it.
static_assert(std::is_constructible_v<Exception, char const*, bool>);

// Without a message or a trace flag the remaining parts are empty and the code is 0.
TEST(Exception, TitleOnly)
{
    Exception const e(String("Plain Failure"));
    EXPECT_EQ(english(e.title()), "Plain Failure");
    EXPECT_TRUE(e.message().isEmpty());
    EXPECT_TRUE(e.category().isEmpty());
    EXPECT_TRUE(e.stackTrace().isEmpty());
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(english(Exception("Literal").title()), "Literal");
}

TEST(Exception, TitleAndMessage)
{
    Exception const e(translated("General Error"), translated("Something failed"), false);
    EXPECT_EQ(english(e.title()), "General Error");
    EXPECT_EQ(e.title().translationID(), Translator::DefaultLabel("General Error"));
    EXPECT_EQ(english(e.message()), "Something failed");
    // A copy has its own message: changing it must leave the original alone.
    Exception changed = e;
    changed.setMessage(translated("Other"));
    EXPECT_EQ(english(changed.message()), "Other");
    EXPECT_EQ(english(e.message()), "Something failed");
}

TEST(Exception, FromStandardException)
{
    Exception const e(std::runtime_error("disk on fire"));
    EXPECT_EQ(english(e.title()), "Native Exception");
    EXPECT_EQ(e.title().translationID(), Translator::DefaultLabel("Native Exception"));
    EXPECT_EQ(english(e.message()), "disk on fire");
    // The text of what() comes from outside and has no label to translate by; only the title has
    // one.
    EXPECT_FALSE(e.message().isTranslatable());
    EXPECT_TRUE(e.stackTrace().isEmpty());
}

TEST(Exception, IdFollowsKindNotMessage)
{
    Exception const a(translated("Load Error"), translated("file one is broken"));
    Exception const b(translated("Load Error"), translated("file two is broken"));
    Exception const c(translated("Save Error"), translated("file one is broken"));
    EXPECT_TRUE(a.id() == b.id());
    EXPECT_FALSE(a.id() == c.id());
    EXPECT_FALSE(a.id() == UUID());
    // Rebuilds the id step by step from the title's label, without the message. A changed recipe
    // fails here even if ids still compare as the checks above expect.
    UUID const expected =
        UUID().appendUUID(0).appendUUID(Translator::DefaultLabel("Load Error").c_str()).appendUUID(String().c_str());
    EXPECT_TRUE(a.id() == expected);
}

TEST(Exception, CopyKeepsThreadNameAndTrace)
{
    // The optional lets the worker build the exception in place and leaves it alive after the
    // thread has ended.
    std::optional<Exception> raised;
    std::thread worker(
        [&raised]
        {
            ThreadFunctions::SetCurrentThreadName(String("Loader"));
            raised.emplace(translated("Worker Error"), true);
        });
    // The join must come before the read below, as nothing else orders the two threads.
    worker.join();
    Exception const copy = *raised;
    // The name is that of the thread that built the exception, not of the one that copies it.
    EXPECT_EQ(text(copy.threadName()), "Loader");
    EXPECT_EQ(text(copy.stackTrace()), text(raised->stackTrace()));
    EXPECT_NE(text(Exception("Here").threadName()), "Loader");
}

// The text is written on construction; nothing is thrown here. A title alone gets no line end,
// while title and message are joined without a separator and end the line: "Title" and "Message"
// give "TitleMessage\n".
TEST(Exception, DebugOutput)
{
    EXPECT_EQ(debugOutputOf([] { Exception e("Plain Failure"); }), "Plain Failure");
    EXPECT_EQ(debugOutputOf([] { Exception e(translated("Title"), translated("Message")); }), "TitleMessage\n");
    EXPECT_EQ(debugOutputOf([] { CancelException e; }), "CanceledCancel Requested\n");
    EXPECT_EQ(debugOutputOf(
                  []
                  {
                      Exception e(translated("Original"));
                      Exception copy = e;
                  }),
              "Original")
        << "a copy writes nothing";
}

TEST(Exception, DebugOutputIsSilentByDefault)
{
    // Captured output would say nothing about the default when the caller has already turned it
    // on.
    if (std::getenv("KALTO_DEBUG_OUTPUT"))
        GTEST_SKIP() << "debug output forced by the environment";
    testing::internal::CaptureStderr();
    Exception e("Quiet");
    std::string const output = testing::internal::GetCapturedStderr();
    // Under a debugger the text appears; otherwise nothing does.
    EXPECT_TRUE(output.empty() || output == "Quiet");
}

TEST(Exception, Cancel)
{
    try
    {
        // Caught as the base type, so the texts must be stored in Exception itself.
        throw CancelException();
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(english(e.title()), "Canceled");
        EXPECT_EQ(english(e.message()), "Cancel Requested");
        EXPECT_TRUE(e.stackTrace().isEmpty());
    }
    CancelException const custom(translated("Stopped by the user"));
    EXPECT_EQ(english(custom.message()), "Stopped by the user");
    EXPECT_EQ(english(custom.title()), "Canceled");
}

TEST(Exception, TimeFormat)
{
    TimeFormatException const at(String("2024-0X"), String("YYYY-MM"), 6);
    EXPECT_EQ(english(at.title()), "Time Format");
    EXPECT_TRUE(at.message().isEmpty());
    EXPECT_EQ(at.position(), 6);
    EXPECT_EQ(text(at.text()), "2024-0X");
    EXPECT_EQ(text(at.format()), "YYYY-MM");
    TimeFormatException const whole(String("x"), String("YYYY"), translated("too short"));
    // Without a given position, position() is -1, which cannot be mistaken for an index into the
    // text.
    EXPECT_EQ(whole.position(), -1);
    EXPECT_EQ(english(whole.message()), "too short");
    // The copy drops the derived part with text, format and position; the title belongs to the
    // base and stays.
    Exception const sliced = whole;
    EXPECT_EQ(english(sliced.title()), "Time Format");
}

TEST(Exception, AssertWithCallback)
{
    int calls = 0;
    // With a callback set, NAssert hands its four arguments over unchanged and then neither throws
    // nor prints.
    LibAssert::s_assert_callback = [&calls](char const* a, char const* b, char const* c, unsigned int line)
    {
        ++calls;
        EXPECT_STREQ(a, "condition");
        EXPECT_STREQ(b, "Title");
        EXPECT_STREQ(c, "Message");
        EXPECT_EQ(line, 42u);
    };
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(LibAssert::NAssert("condition", "Title", "Message", 42));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The stored lambda refers to the local counter, so it must be removed before this function
    // returns. The next test also requires that none is set.
    LibAssert::s_assert_callback = nullptr;
    EXPECT_EQ(calls, 1);
}

TEST(Exception, AssertWithoutCallbackThrows)
{
    ASSERT_FALSE(LibAssert::s_assert_callback);
    testing::internal::CaptureStderr();
    errno = ENOENT;
    try
    {
        LibAssert::NAssert("condition", "Assertion Title", "Assertion Message", 7);
        // This records the failure and goes on, so the capture is still closed below.
        ADD_FAILURE() << "NAssert must throw without a callback";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(english(e.title()), "Assertion Title");
        EXPECT_EQ(english(e.message()), "Assertion Message");
        EXPECT_TRUE(e.stackTrace().isEmpty());
        EXPECT_TRUE(e.category().isEmpty());
    }
    std::string const printed = testing::internal::GetCapturedStderr();
    // A search from the end that may start no later than position 0 is a test for the beginning.
    // What follows the colon is left open.
    EXPECT_EQ(printed.rfind("Assertion Title: ", 0), 0u) << printed;
}
