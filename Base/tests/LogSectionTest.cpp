/*
 * Writes trees of log managers to a scratch file, reads them back into other managers and compares
 * logs, nested managers and texts; hand-made bytes cover damaged input. The fixture's file starts
 * with an eight byte offset to the string table, followed by the section and then the table, and
 * its write and read methods must agree on that layout. Expected and restored logs are both
 * reduced to tuples of time, level and text. The separators that reading adds are checked and
 * stripped before the comparison.
 */
#include "Base/Compression/CompressionMode.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Logging/AsciiWriteThread.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Text/TranslatedString.h"
#include "FileTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
using Entry = std::tuple<std::uint64_t, int, std::string>; // time, level, text

/// Logs given to managers stay the caller's: these live until the end of the test program.
Log* MakeLog(std::vector<Entry> const& entries)
{
    // Holding the logs through unique_ptr keeps the returned pointers valid when the vector grows,
    // since only the owners move.
    static std::vector<std::unique_ptr<Log>> kept;
    Log* log = kept.emplace_back(std::make_unique<Log>(0)).get();
    // The text ends up as a C string, so it is cut at its first zero byte: the eight bytes "cut",
    // zero, "here" are logged as "cut". Expected values have to be shortened in the same way.
    for (auto const& [time, level, text] : entries)
        log->addMessage(
            LogMessage(Time(time), String(text.data(), static_cast<unsigned int>(text.size())).c_str(), level));
    return log;
}

// Gives an empty list for a null pipe as well as for one that is not a Log, so a missing log
// appears as a failed comparison and not as a crash.
std::vector<Entry> EntriesOf(InfoPipe* pipe)
{
    std::vector<Entry> entries;
    auto* log = dynamic_cast<Log*>(pipe);
    if (log == nullptr)
        return entries;
    for (LogMessage const& m : log->messages())
        entries.emplace_back(m.recordTime().time(), m.logRecordLevel(), m.rawMessage().c_str());
    return entries;
}

/// The entries between the separator pairs that reading puts around each section's messages.
std::vector<Entry> WithoutSeparators(std::vector<Entry> entries, int pairs = 1)
{
    // Both the level 2 and this exact text of 100 dashes must match, so other messages of level 2
    // are kept.
    std::string const separator(100, '-');
    std::vector<Entry> kept;
    int seen = 0;
    for (Entry const& e : entries)
    {
        if (std::get<1>(e) == 2 && std::get<2>(e) == separator)
            ++seen;
        else
            kept.push_back(e);
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one. Since pairs is at least 1 in these tests, an empty list
    // fails here too.
    EXPECT_EQ(seen, 2 * pairs);
    if (!entries.empty())
    {
        EXPECT_EQ(std::get<2>(entries.front()), separator);
        EXPECT_EQ(std::get<2>(entries.back()), separator);
    }
    return kept;
}

// GoogleTest builds a new fixture for each test, so each has its own scratch folder, and write and
// read share nothing but the file at path().
class LogSectionTest : public ::testing::Test
{
  protected:
    std::string path() const { return m_dir / "section.bin"; }

    /// Writes the manager's section (and, for the string modes, the string table after it).
    std::string write(LogManager& manager, unsigned char minimum, int mode)
    {
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(false);
        // Reserves the eight bytes of the table offset, which is known only after the section has
        // been written and is filled in at the end.
        file.write<std::uint64_t>(0);
        manager.writeToFile(file, minimum, static_cast<CompressionMode>(mode));
        // The position right after the section is where the string table starts, so it has to be
        // taken before the table is written.
        std::uint64_t const table = file.position();
        file.writeStringData(static_cast<CompressionMode>(mode));
        file.seek(0);
        file.write<std::uint64_t>(table);
        file.close();
        return ReadText(path());
    }

    // Follows the offset to the string table and loads it before the section, the reverse of their
    // order in the file. With times above 1 the same section is merged into the manager again.
    void read(LogManager& manager, int times = 1)
    {
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(true);
        file.seek(file.read<std::uint64_t>());
        file.readStringData(true);
        for (int i = 0; i < times; ++i)
        {
            // Skips the eight byte offset, so each round starts at the section's first byte.
            file.seek(8);
            manager.readFromFile(file);
        }
        file.close();
    }

    ScratchFolder m_dir;
};
} // namespace

TEST_F(LogSectionTest, AnEmptyManagerWritesSevenZeroCounts)
{
    LogManager manager;
    BinaryFile file{File(path().c_str())};
    file.cachedOpen(false);
    manager.writeToFile(file, 0, CompressionMode::DEFAULT_COMPRESSION);
    file.close();
    // Seven counts of four bytes each make 28 zero bytes.
    EXPECT_EQ(ReadText(path()), std::string(28, '\0'));

    BinaryFile reader{File(path().c_str())};
    reader.cachedOpen(true);
    // Reading has to consume exactly what was written: no log appears and the reader stands at the
    // end of the file.
    manager.readFromFile(reader);
    EXPECT_TRUE(manager.logs().empty());
    EXPECT_TRUE(reader.isFinished());
}

TEST_F(LogSectionTest, LogsAndNestedManagersRoundTrip)
{
    std::vector<Entry> const build = {{1000, 5, "configure"},
                                      {2000, 1, "debug detail"},
                                      {3000, 50, "warning"},
                                      {4000, 150, std::string("cut\0here", 8)},
                                      {5000, 250, "\033[1;31mred\033[0m"}};
    std::vector<Entry> const quiet = {{10, 1, "only debug"}, {11, 2, "separator"}};
    std::vector<Entry> const zip = {{7000, 10, "packing"}, {8000, 5, "done"}};
    for (int mode : {0, 1, 3, 5})
    {
        SCOPED_TRACE(mode);
        // The managers hold plain pointers to one another. As locals are destroyed in reverse
        // order, manager goes first, before the tools and idle it points to.
        LogManager tools, idle, manager;
        tools.addLog(String("zip"), MakeLog(zip));
        manager.addLog(String("build"), MakeLog(build));
        manager.addLog(String("quiet"), MakeLog(quiet));
        manager.addLog(String("tools"), &tools);
        manager.addLog(String("idle"), &idle);
        // The minimum of 5 drops "debug detail" at level 1 and keeps the levels 5, 50, 150 and
        // 250, so four entries of build are expected back. The same limit applies inside the
        // nested manager, where the levels 10 and 5 both stay.
        write(manager, 5, mode);

        LogManager restored;
        read(restored);
        EXPECT_EQ(restored.logs().size(), 3u); // "quiet" kept no message and is not written
        EXPECT_FALSE(restored.hasLog(String("quiet")));
        std::vector<Entry> expected;
        for (Entry const& e : build)
        {
            if (std::get<1>(e) >= 5)
                expected.emplace_back(std::get<0>(e), std::get<1>(e), std::get<2>(e).c_str()); // up to a zero
        }
        EXPECT_EQ(WithoutSeparators(EntriesOf(restored.getLog(String("build")))), expected);
        auto* nested = dynamic_cast<LogManager*>(restored.getLog(String("tools")));
        // Fatal, because the next line goes through the pointer.
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(WithoutSeparators(EntriesOf(nested->getLog(String("zip")))), zip);
        auto* empty = dynamic_cast<LogManager*>(restored.getLog(String("idle")));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->logs().empty());

        // A second reading appends the messages again, with a new pair of separators.
        read(restored);
        std::vector<Entry> twice = expected;
        twice.insert(twice.end(), expected.begin(), expected.end());
        EXPECT_EQ(WithoutSeparators(EntriesOf(restored.getLog(String("build"))), 2), twice);
    }
}

TEST_F(LogSectionTest, ANestedSectionUnderALogsNameIsReadPast)
{
    LogManager tools, manager;
    // The nested section comes with a message of its own, so there are real bytes to step over
    // before "after" can be read correctly.
    tools.addLog(String("zip"), MakeLog({{1, 5, "zipped"}}));
    manager.addLog(String("tools"), &tools);
    manager.addLog(String("after"), MakeLog({{2, 5, "kept"}}));
    write(manager, 0, 1);

    LogManager restored;
    Log* log = MakeLog({{3, 5, "a log, not a manager"}});
    restored.addLog(String("tools"), log);
    read(restored);
    EXPECT_EQ(restored.getLog(String("tools")), log);
    // Still one message: neither the nested texts nor a pair of separators may be added to the log
    // that happens to have the name.
    EXPECT_EQ(log->size(), 1u);
    EXPECT_EQ(WithoutSeparators(EntriesOf(restored.getLog(String("after")))), (std::vector<Entry>{{2, 5, "kept"}}));
}

TEST_F(LogSectionTest, ReadTranslatedTextsAreShownAndWrittenInWordsWithTheirValues)
{
    // One placeholder is filled with another translated string and one with a plain value, so
    // words have to be resolved at both levels before the text can be shown after reading.
    TranslatedString reading("start_read_message", "[reading_or_saving] [file]");
    reading.replace("[reading_or_saving]", TranslatedString("reading", "Reading"));
    reading.replace("[file]", String("site.kto"));
    TranslatedString finished("kto_finish_read_message", "Finished reading [num_of_models] model(s)");
    finished.replace("[num_of_models]", String("3"));
    Log* log = MakeLog({});
    log->addMessage(reading, 10);
    log->addMessage(finished, 5);
    // Plain texts stay as they are, also where a text form would read them otherwise.
    for (char const* plain : {"~Foo() ended", "{\"key\": 1}", "{a b} c", "{}", "plain ~[x]~y"})
        log->addMessage(String(plain), 5);
    LogManager manager;
    manager.addLog(String("UI"), log);
    write(manager, 0, 1);

    LogManager restored;
    read(restored);
    auto* const read_log = dynamic_cast<Log*>(restored.getLog(String("UI")));
    ASSERT_NE(read_log, nullptr);
    std::vector<std::string> shown;
    std::vector<std::string> lines;
    for (LogMessage const& message : read_log->messages())
    {
        // Leaves out the separators that reading adds; the messages of this test use only the
        // levels 5 and 10.
        if (message.logRecordLevel() == 2)
            continue;
        shown.emplace_back(message.displayText().c_str());
        String line;
        AsciiWriteThread::AppendLine(line, message);
        std::string const text(line.c_str());
        // Takes what follows the last tab of the line, so none of the texts in this test may
        // contain a tab themselves. The line break that AppendLine puts at the end stays and is
        // expected below.
        lines.push_back(text.substr(text.rfind('\t') + 1));
    }
    std::vector<std::string> const expected = {
        "Reading site.kto", "Finished reading 3 model(s)", "~Foo() ended", "{\"key\": 1}", "{a b} c", "{}",
        "plain ~[x]~y"};
    EXPECT_EQ(shown, expected);
    std::vector<std::string> expected_lines;
    for (std::string const& text : expected)
        expected_lines.push_back(text + "\n");
    EXPECT_EQ(lines, expected_lines);
}

TEST_F(LogSectionTest, DamagedSectionsAndDeepNestingThrow)
{
    // Builds one block as it lies in the file: the count, the size in bytes, one zero byte and the
    // payload. The size includes the zero byte, so a count of 1 with payload "n" gives the size 2
    // and takes 4 + 4 + 1 + 1 = 10 bytes.
    auto record = [](std::uint32_t count, std::string const& payload)
    {
        std::string bytes(reinterpret_cast<char const*>(&count), 4);
        std::uint32_t const size = static_cast<std::uint32_t>(payload.size()) + 1;
        return bytes + std::string(reinterpret_cast<char const*>(&size), 4) + '\0' + payload;
    };
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char const*>(&v), 4); };
    // An empty block is just its zero count, with no size or payload after it, which is why an
    // empty section takes only 28 bytes.
    std::string const zero(4, '\0');
    // One name "n" with the given count, and no messages at all.
    auto level = [&](std::uint32_t count)
    { return record(1, u32(1)) + record(1, "n") + record(1, u32(count)) + zero + zero + zero + zero; };
    // The count 0xFFFFFFFF marks the name as a nested manager whose section comes next. A depth of
    // 2 therefore gives two such levels one after the other, closed by the 28 zero bytes of an
    // empty manager.
    auto nested = [&](int depth)
    {
        std::string bytes;
        for (int i = 0; i < depth; ++i)
            bytes += level(0xFFFFFFFFu);
        return bytes + std::string(28, '\0');
    };
    struct Case
    {
        char const* what;
        std::string bytes;
        bool throws;
    };
    // The two nesting rows sit on either side of LogManager::MaxNesting, so they move along when
    // the limit is changed. The last row announces a nested section and then ends.
    std::vector<Case> const cases = {
        {"a count asking for messages that are not there", level(1), true},
        {"more counts than names", zero + zero + record(1, u32(0)) + zero + zero + zero + zero, true},
        {"nested as deep as allowed", nested(LogManager::MaxNesting), false},
        {"nested one level deeper", nested(LogManager::MaxNesting + 1), true},
        {"cut short", level(0xFFFFFFFFu), true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // These bytes have no table offset in front, so reading starts at the beginning of the
        // file and not at byte 8.
        WriteText(path(), c.bytes);
        LogManager manager;
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(true);
        if (!c.throws)
        {
            EXPECT_NO_THROW(manager.readFromFile(file));
            continue;
        }
        // Written out instead of using EXPECT_THROW, because the type stored in the exception is
        // checked as well.
        try
        {
            manager.readFromFile(file);
            ADD_FAILURE() << "no exception";
        }
        catch (FileException const& e)
        {
            EXPECT_EQ(e.type(), FileException::INVALID_FILE);
        }
        // Picks rows by their description: the first two contain "count", the others do not.
        // Rewording a row can therefore switch this check on or off.
        if (std::string(c.what).find("count") != std::string::npos)
        {
            EXPECT_TRUE(manager.logs().empty()); // a damaged level merges nothing
        }
    }

    // Managers that hold each other cannot be written.
    LogManager a, b;
    a.addLog(String("b"), &b);
    b.addLog(String("a"), &a);
    BinaryFile file{File(path().c_str())};
    file.cachedOpen(false);
    // Following the logs would lead from a to b and back to a without end, so writing has to give
    // up by itself. Any type derived from Exception satisfies the check.
    EXPECT_THROW(a.writeToFile(file, 0, CompressionMode::NO_COMPRESSION), Exception);
}
