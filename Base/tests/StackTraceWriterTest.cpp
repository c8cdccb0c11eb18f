/*
 * Checks the text of stack traces and the mapping from signals to exception names.
 * StackTraceWriter is one shared instance: capturing a stack or setting frames and a code changes
 * what its later calls report, so each test sets or captures what it reads.
 */
#include "Base/Errors/StackTraceWriter.h"

#include "Base/Errors/Exception.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

TEST(StackTraceWriterTest, CurrentStackHasFrames)
{
    std::string const text = StackTraceWriter::Instance().currentStackText().c_str();
    ASSERT_EQ(text.rfind("  Function: ", 0), 0u) << text;
    // frames() reflects the capture made by currentStackText() above, so the order matters.
    EXPECT_LE(StackTraceWriter::Instance().frames().size(), StackTraceWriter::MaxFrames);
    EXPECT_GE(StackTraceWriter::Instance().frames().size(), 2u);
}

TEST(StackTraceWriterTest, FramesAndReportText)
{
    StackTraceWriter& writer = StackTraceWriter::Instance();
    Buffer<StackTraceWriter::Frame> frames;
    frames.add({String("KALTO::Run()"), String("Run.cpp"), 12});
    frames.add({String(), String(), 0});
    writer.setFrames(frames);
    writer.setExceptionCode(0xC0000094);
    EXPECT_STREQ(writer.reportText().c_str(), ("Exception: EXCEPTION_INT_DIVIDE_BY_ZERO\n" + std::string(66, '-') +
                                               "\n  Function: KALTO::Run()\n    [Source File : Run.cpp]\n"
                                               "    [Source Line : 12]\n  Function: Unknown Function\n")
                                                  .c_str());
    // A code without a name changes only the heading; the dashes still follow it.
    writer.setExceptionCode(0x12345);
    EXPECT_EQ(std::string(writer.reportText().c_str()).rfind("Unknown Exception...\n---", 0), 0u);
}

TEST(StackTraceWriterTest, SignalCodes)
{
    struct Case
    {
        int signal;
        int code;
        // Tells a stack overflow from an ordinary access violation: the first two cases differ in
        // this flag alone.
        bool guard;
        char const* name;
    };
    // SIGFPE also covers integer faults, so signal and code are needed together. A null name means
    // that the signal has no matching exception, as for SIGABRT.
    Case const cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, "EXCEPTION_ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, true, "EXCEPTION_STACK_OVERFLOW"},
        {SIGFPE, FPE_INTDIV, false, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_INTOVF, false, "EXCEPTION_INT_OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, false, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTOVF, false, "EXCEPTION_FLT_OVERFLOW"},
        {SIGFPE, FPE_FLTUND, false, "EXCEPTION_FLT_UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, false, "EXCEPTION_FLT_INEXACT_RESULT"},
        {SIGFPE, FPE_FLTINV, false, "EXCEPTION_FLT_INVALID_OPERATION"},
        {SIGFPE, FPE_FLTSUB, false, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {SIGILL, ILL_ILLOPC, false, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, false, "EXCEPTION_PRIV_INSTRUCTION"},
        {SIGBUS, BUS_ADRALN, false, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, false, "EXCEPTION_IN_PAGE_ERROR"},
        {SIGTRAP, TRAP_BRKPT, false, "EXCEPTION_BREAKPOINT"},
        {SIGABRT, 0, false, nullptr},
    };
    for (Case const& c : cases)
    {
        char const* name = StackTraceWriter::CodeName(StackTraceWriter::CodeOfSignal(c.signal, c.code, c.guard));
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.signal << "/" << c.code;
        else
            EXPECT_EQ(name, nullptr);
    }
}

TEST(StackTraceWriterTest, ExceptionRecordsATrace)
{
    Exception const e(String("Traced"), true);
    // The position argument 0 makes this a test of how the trace begins.
    EXPECT_EQ(std::string(e.stackTrace().c_str()).rfind("  Function: ", 0), 0u);
}
