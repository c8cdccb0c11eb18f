/*
 * Checks the reading and writing of INI files, as text and in a binary form, between disk and
 * typed variables. INIObject binders refer to the test's variables; the factory takes over the
 * binders, fills them when it reads and asks them for their values when it writes, and in text
 * files keeps keys without a binder as managed options. The variables must therefore live as long
 * as the factory uses them. Later tests damage files, make saves fail and count temporaries to
 * show that an old file survives, and the last ones cover change notices, text forms of single
 * types and the log.
 */
#include "Base/Settings/INIFactory.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "FileTestSupport.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

File FileAt(ScratchFolder const& folder, std::string const& name)
{
    return File(S(folder / name));
}

class Counter : public ResourceListener
{
  public:
    void onValueChanged() override { ++calls; }
    int calls = 0;
};

// Throws when asked for its text, as a binder whose value cannot be written.
class Failing : public INIOption
{
  public:
    void setFromINIString(String&) override {}
    String toINIString() const override { throw Exception(String("cannot write")); }
    void writeBinary(std::FILE*) const override { throw Exception(String("cannot write")); }
    void setFromBinary(unsigned char const*, std::uint32_t) override {}
    INIOption* clone() const override { return new Failing(); }
};

// Reports its own destruction through a counter kept by the test, to show when the factory deletes
// a binder it has been given.
class Destroyed : public INIOption
{
  public:
    explicit Destroyed(int& count) : m_count(count) {}
    ~Destroyed() override { ++m_count; }
    void setFromINIString(String&) override {}
    String toINIString() const override { return String(); }
    void writeBinary(std::FILE*) const override {}
    void setFromBinary(unsigned char const*, std::uint32_t) override {}
    INIOption* clone() const override { return new Destroyed(m_count); }

  private:
    int& m_count;
};
} // namespace

TEST(INIFactoryTest, EscapesRoundTrip)
{
    struct Case
    {
        std::string value;
        std::string escaped;
    };
    // The backslash is escaped as well as the special characters: backslash and n as two
    // characters become backslash, backslash, n, which does not read back as a line feed. An
    // equals sign becomes \e, because a bare one would end the key or the value.
    Case const cases[] = {
        {"a=b", "a\\eb"},   {"\\n", "\\\\n"}, {"x\ty\nz", "x\\ty\\nz"}, {"\b\f\r", "\\b\\f\\r"}, {"\\\\e", "\\\\\\\\e"},
        {"plain", "plain"}, {"", ""},
    };
    for (Case const& c : cases)
    {
        String text = S(c.value);
        INIFactory::ConvertToINIString(text);
        EXPECT_EQ(text, S(c.escaped)) << c.value;
        INIFactory::ConvertFromINIString(text);
        EXPECT_EQ(text, S(c.value)) << c.value;
    }
    // Old files: a backslash before any other character stays, and so does a raw carriage return.
    String odd = S("a\\qb\\");
    // The backslash at the very end has no character after it and must be kept without reading
    // past the text.
    INIFactory::ConvertFromINIString(odd);
    EXPECT_EQ(odd, S("a\\qb\\"));
    String raw = S("a\rb");
    INIFactory::ConvertFromINIString(raw);
    EXPECT_EQ(raw, S("a\rb"));
}

TEST(INIFactoryTest, ReadsTheLinesOfATextFile)
{
    ScratchFolder folder;
    // The byte order mark is a literal of its own because a hex escape takes in as many hex digits
    // as follow, and the f of first is one.
    WriteText(folder / "s.ini", "\xEF\xBB\xBF"
                                "first=1\n"
                                "  spaced key \t=  kept  \r\n"
                                "two=a=b\n"
                                "; comment=x\n"
                                ";end\n"
                                "=novalue\n"
                                "\n"
                                "[Section]\n"
                                "nokey\n"
                                "empty=\n"
                                "bound_empty=\n"
                                "dup=one\n"
                                "dup=two\n"
                                "dup=\n"
                                "escaped=a\\eb\\\\n\n"
                                ";end_file and more\n"
                                "after=1\n");
    String bound_empty("default");
    String escaped;
    INIFactory factory;
    factory.addINIOption("bound_empty", new INIFactory::INIObject<String>(bound_empty));
    factory.addINIOption("escaped", new INIFactory::INIObject<String>(escaped));
    File file = FileAt(folder, "s.ini");
    factory.readAsciiFile(file);

    EXPECT_EQ(factory.getOption("first", "?"), S("1"));
    // White space around a key is trimmed but kept in the value, where just the carriage return of
    // the line end goes.
    EXPECT_EQ(factory.getOption("spaced key", "?"), S("  kept  "));
    // A bare equals sign ends the value: two=a=b gives a. A longer value has to be written with
    // \e.
    EXPECT_EQ(factory.getOption("two", "?"), S("a"));
    EXPECT_EQ(factory.getOption("[Section]", "?"), S(""));
    EXPECT_EQ(factory.getOption("nokey", "?"), S(""));
    EXPECT_EQ(factory.getOption("empty", "?"), S(""));
    // The later line replaces the earlier one, except that the empty third line leaves two in
    // place.
    EXPECT_EQ(factory.getOption("dup", "?"), S("two"));
    EXPECT_EQ(bound_empty, S("default"));
    EXPECT_EQ(escaped, S("a=b\\n"));
    EXPECT_FALSE(factory.hasOption(String("; comment")));
    EXPECT_FALSE(factory.hasOption(String("after")));
    // The seven are first, spaced key, two, [Section], nokey, empty and dup. The two bound keys,
    // the comments and the line without a key are not among them.
    EXPECT_EQ(factory.extraOptions().size(), 7u);
}

TEST(INIFactoryTest, AKeyThatBeginsWithAByteOrderMarkReadsBackAsItself)
{
    ScratchFolder folder;
    std::string const mark = "\xEF\xBB\xBF";
    // Reading strips one mark from the start of the file. The other three belong to the first key,
    // so two separate keys come out.
    WriteText(folder / "s.ini", mark + mark + mark + mark + "key=v\nkey=v\n");
    File file = FileAt(folder, "s.ini");
    auto first = std::make_unique<INIFactory>();
    first->readAsciiFile(file);
    Dictionary<String, String> const expected = first->extraOptions();
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_TRUE(first->hasOption(S(mark + mark + mark + "key")));
    std::string written;
    for (int round = 0; round < 4; ++round)
    {
        // If the first key itself begins with a mark, the writer must put an extra one in front
        // for the next reader to strip; otherwise a mark would be lost in each round.
        first->writeToAsciiFile(file, false);
        if (round > 0)
        {
            EXPECT_EQ(ReadText(folder / "s.ini"), written) << round;
        }
        written = ReadText(folder / "s.ini");
        auto next = std::make_unique<INIFactory>();
        next->readAsciiFile(file);
        Dictionary<String, String> const options = next->extraOptions();
        ASSERT_EQ(options.size(), expected.size()) << round;
        for (auto const& [label, value] : expected)
        {
            auto found = options.find(label);
            ASSERT_NE(found, options.end()) << round;
            EXPECT_EQ(found->second, value);
        }
        first = std::move(next);
    }
    // In either place, first line or later, the marked key keeps its marks.
    INIFactory ordered;
    String a("1");
    String b("2");
    ordered.addINIOption(S(mark + "a"), new INIFactory::INIObject<String>(a));
    ordered.addINIOption("b", new INIFactory::INIObject<String>(b));
    ordered.writeToAsciiFile(file, false);
    // Two marks in the file: one for the reader to strip and one that is part of the key.
    EXPECT_EQ(ReadText(folder / "s.ini"), mark + mark + "a=1\nb=2\n");
    INIFactory reread;
    reread.readAsciiFile(file);
    EXPECT_EQ(reread.getOption(S(mark + "a"), "?"), S("1"));
}

TEST(INIFactoryTest, WritesInInsertionOrderAndKeepsUnclaimedKeys)
{
    ScratchFolder folder;
    WriteText(folder / "s.ini", "zeta=z\nb=from file\nalpha=a\\ex\n");
    String b("mine");
    bool flag = true;
    INIFactory factory;
    factory.addINIOption("b", new INIFactory::INIObject<String>(b));
    factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag));
    int destroyed = 0;
    factory.addINIOption("b", new Destroyed(destroyed)); // rebinding keeps the place
    EXPECT_EQ(destroyed, 0);
    factory.addINIOption("b", new INIFactory::INIObject<String>(b));
    EXPECT_EQ(destroyed, 1); // the replaced binder is gone
    File file = FileAt(folder, "s.ini");
    factory.readAsciiFile(file);
    EXPECT_EQ(b, S("from file"));
    factory.writeToAsciiFile(file, false);
    // Bound options come first in the order of binding, then the unclaimed keys in file order.
    // flag had no line in the file and keeps true, written as T, and the equals sign in alpha is
    // escaped again.
    EXPECT_EQ(ReadText(folder / "s.ini"), "b=from file\nflag=T\nzeta=z\nalpha=a\\ex\n");
    factory.writeToAsciiFile(file, true);
    EXPECT_EQ(ReadText(folder / "s.ini"), "b=from file\nflag=T\nzeta=z\nalpha=a\\ex\n;end_file\n");
    EXPECT_EQ(Testing::CountTemporaries(folder.path()), 0);

    // A bound value's text is escaped; a managed one is given as stored.
    b = S("x=y");
    EXPECT_EQ(factory.getOption("b", ""), S("x\\ey"));
    EXPECT_EQ(factory.getOption("alpha", ""), S("a=x"));
    // The last argument permits overwriting: the first call replaces a=x, the second finds the key
    // held and returns false.
    EXPECT_TRUE(factory.addManagedOption("alpha", "new", true));
    EXPECT_FALSE(factory.addManagedOption("alpha", "ignored", false));
    EXPECT_EQ(factory.getOption("alpha", ""), S("new"));
    factory.clear();
    EXPECT_FALSE(factory.hasOption(String("b")));
    // clear dropped bound and managed options alike, and saving does not merge with what the file
    // held, so an empty file results.
    factory.writeToAsciiFile(file, false);
    EXPECT_EQ(ReadText(folder / "s.ini"), "");
}

TEST(INIFactoryTest, HashLabelsWriteAndFillTheirBinders)
{
    ScratchFolder folder;
    String hello("Hello");
    String world("World");
    INIFactory writer;
    writer.setUseHashLabels(true);
    writer.addINIOption("hello", new INIFactory::INIObject<String>(hello));
    writer.addINIOption("world", new INIFactory::INIObject<String>(world));
    File file = FileAt(folder, "en.hash");
    writer.writeToAsciiFile(file, false);
    std::string const expected =
        std::to_string(String("hello").hash()) + "=Hello\n" + std::to_string(String("world").hash()) + "=World\n";
    EXPECT_EQ(ReadText(folder / "en.hash"), expected);

    // One line matches a binder, and world has none. 123 matches no binder and is kept under its
    // digits, and so is the number of 23 digits, which exceeds the 64 bits of a hash, about
    // 1.8e19.
    WriteText(folder / "de.hash",
              std::to_string(String("hello").hash()) + "=Hallo\n" + "123=unbound\n99999999999999999999999=too long\n");
    String hallo;
    String untouched("x");
    INIFactory reader;
    reader.setUseHashLabels(true);
    reader.addINIOption("hello", new INIFactory::INIObject<String>(hallo));
    reader.addINIOption("world", new INIFactory::INIObject<String>(untouched));
    File de = FileAt(folder, "de.hash");
    reader.readAsciiFile(de);
    EXPECT_EQ(hallo, S("Hallo"));
    EXPECT_EQ(untouched, S("x"));
    EXPECT_EQ(reader.getOption("123", ""), S("unbound"));
    EXPECT_TRUE(reader.hasOption(String("99999999999999999999999")));
}

TEST(INIFactoryTest, BinaryFormRoundTrips)
{
    ScratchFolder folder;
    String text("a\\b=c\n\td");
    bool flag = true;
    Time when(1'000'000'000'000ull);
    Angle<double> angle(16384.0);
    KeyEvent key(83, 2, 0);
    String secret("s");
    {
        INIFactory factory;
        factory.addINIOption("text", new INIFactory::INIObject<String>(text));
        factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag));
        factory.addINIOption("when", new INIFactory::INIObject<Time>(when));
        factory.addINIOption("angle", new INIFactory::INIObject<Angle<double>>(angle));
        factory.addINIOption("key", new INIFactory::INIObject<KeyEvent>(key));
        File file = FileAt(folder, "s.inib");
        factory.writeToBinaryFile(file);
    }
    std::string const bytes = ReadText(folder / "s.inib");
    ASSERT_GE(bytes.size(), 4u);
    // The file begins with the number of records, low byte first: five options were bound.
    EXPECT_EQ(bytes[0], 5);

    String text2;
    bool flag2 = false;
    Time when2;
    Angle<double> angle2;
    KeyEvent key2;
    INIFactory factory;
    factory.addINIOption("text", new INIFactory::INIObject<String>(text2));
    factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag2));
    factory.addINIOption("angle", new INIFactory::INIObject<Angle<double>>(angle2));
    factory.addINIOption("key", new INIFactory::INIObject<KeyEvent>(key2));
    // "when" unbound: its record is passed over.
    File file = FileAt(folder, "s.inib");
    factory.readBinaryFile(file);
    EXPECT_EQ(text2, text);
    EXPECT_TRUE(flag2);
    EXPECT_EQ(angle2.value(), 16384.0);
    EXPECT_EQ(key2, key);
    EXPECT_FALSE(when2.isValid());
    // Unlike the text reader, the binary one does not keep the unclaimed record, which carries a
    // hash and no label.
    EXPECT_TRUE(factory.extraOptions().empty());
}

TEST(INIFactoryTest, DamagedBinaryFilesKeepWhatWasReadBefore)
{
    ScratchFolder folder;
    // Builds a record by hand: eight bytes of label hash and four of value length, both low byte
    // first, then the value itself. The cast to char keeps the lowest eight bits of the shifted
    // number.
    auto record = [](std::string const& label, std::string const& value)
    {
        std::uint64_t const hash = String(label.c_str()).hash();
        std::string out;
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>(hash >> (8 * i));
        std::uint32_t const length = static_cast<std::uint32_t>(value.size());
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(length >> (8 * i));
        return out + value;
    };
    auto Bytes = [](double value)
    {
        std::string out(8, '\0');
        std::memcpy(out.data(), &value, 8);
        return out;
    };
    // The length is given because the zero bytes would otherwise end the string after the first
    // byte. Three records are announced but two follow, so reading must also cope with the file
    // ending early.
    std::string const count3("\x03\0\0\0", 4);
    std::string const long_text(5000, 'x');
    struct Case
    {
        std::string bytes;
        char const* text;
        double number;
    };
    // A whole number record is 8 + 4 + 8 = 20 bytes; cut to 17 it keeps the 12 byte head and five
    // bytes of the value. The values start and 1 are those set before reading, so finding them
    // again means that the record was not applied.
    Case const cases[] = {
        {count3 + record("text", long_text) + record("number", Bytes(9.0)), long_text.c_str(), 9},
        {count3 + record("text", "ok") + record("number", Bytes(5.0).substr(0, 4)), "ok", 1},  // short record ignored
        {count3 + record("text", "ok") + record("number", Bytes(5.0) + "x"), "ok", 1},         // over-long ignored
        {count3 + record("text", "ok") + record("number", Bytes(5.0)).substr(0, 17), "ok", 1}, // truncated
        {std::string("\xFF\xFF\xFF\xFF", 4) + record("text", "ok"), "ok", 1},                  // count beyond the file
        {std::string("\x01\0", 2), "start", 1},                                                // ends inside the count
        {std::string("\0\0\0\0", 4) + record("text", "ok"), "start", 1},                       // count 0
    };
    for (Case const& c : cases)
    {
        WriteText(folder / "d.inib", c.bytes);
        String text("start");
        Angle<double> number(1.0);
        INIFactory factory;
        factory.addINIOption("text", new INIFactory::INIObject<String>(text));
        factory.addINIOption("number", new INIFactory::INIObject<Angle<double>>(number));
        File file = FileAt(folder, "d.inib");
        factory.readBinaryFile(file);
        EXPECT_EQ(text, String(c.text));
        EXPECT_EQ(number.value(), c.number);
    }
}

TEST(INIFactoryTest, AFailedSaveLeavesTheOldFile)
{
    ScratchFolder folder;
    std::string const old_text = "kept=1\n";
    WriteText(folder / "s.ini", old_text);
    File file = FileAt(folder, "s.ini");

    String value("v");
    {
        INIFactory factory;
        factory.addINIOption("a", new INIFactory::INIObject<String>(value));
        factory.addINIOption("bad", new Failing());
        EXPECT_THROW(factory.writeToAsciiFile(file, false), Exception);
        EXPECT_THROW(factory.writeToBinaryFile(file), Exception);
    }
    // The exception must leave the target's old bytes and no temporary beside it; the other kinds
    // of failure below are held to the same.
    EXPECT_EQ(ReadText(folder / "s.ini"), old_text);
    EXPECT_EQ(Testing::CountTemporaries(folder.path()), 0);

    // Syncing fails.
    Platform::SetSyncHook([](int) { return 5; });
    {
        INIFactory factory;
        factory.addINIOption("a", new INIFactory::INIObject<String>(value));
        // A failed sync counts as a failed save although the text was written, since it may not
        // have reached the disk.
        EXPECT_THROW(factory.writeToAsciiFile(file, false), FileException);
    }
    // The hook applies to the whole process; left in place it would make later saves fail too.
    Platform::SetSyncHook(nullptr);
    EXPECT_EQ(ReadText(folder / "s.ini"), old_text);
    EXPECT_EQ(Testing::CountTemporaries(folder.path()), 0);

    // Writes fail part-way: the file size limit cuts the text short.
    String big(200000u, 'x');
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that the factory can turn into an exception.
    auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The soft limit alone is lowered, so an unprivileged process may raise it again afterwards.
    // 4096 bytes are far fewer than the 200000 of the value.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        INIFactory factory;
        factory.addINIOption("big", new INIFactory::INIObject<String>(big));
        EXPECT_THROW(factory.writeToAsciiFile(file, false), FileException);
        EXPECT_THROW(factory.writeToBinaryFile(file), FileException);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(ReadText(folder / "s.ini"), old_text);
    EXPECT_EQ(Testing::CountTemporaries(folder.path()), 0);
}

TEST(INIFactoryTest, AMissingFileIsAnInvalidFile)
{
    ScratchFolder folder;
    File file = FileAt(folder, "missing.ini");
    INIFactory factory;
    try
    {
        factory.readAsciiFile(file);
        FAIL() << "no exception";
    }
    catch (FileException const& error)
    {
        EXPECT_EQ(error.type(), FileException::INVALID_FILE);
        EXPECT_TRUE(error.message().translation().hasSubString("does not exist"));
        EXPECT_TRUE(error.message().translation().hasSubString(file.getPath()));
    }
    EXPECT_THROW(factory.readBinaryFile(file), FileException);
}

TEST(INIFactoryTest, ObservableBindersTellOnlyOfChanges)
{
    ScratchFolder folder;
    // Equal to the text in the file, so reading it is no change; the flag going from false to true
    // is the one call counted.
    Resource<String> name(String("same"));
    Resource<bool> flag(false);
    Counter counter;
    name.addListener(&counter, true);
    flag.addListener(&counter, true);
    WriteText(folder / "s.ini", "name=same\nflag=true\n");
    INIFactory factory;
    INIOption* binder = new INIFactory::INIObject<String>(name);
    factory.addINIOption("name", binder);
    factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag));
    File file = FileAt(folder, "s.ini");
    factory.readAsciiFile(file);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(flag.get());

    // A clone refers to the same resource as its original, so setting through it changes name and
    // calls the listener; deleting it leaves the resource intact.
    INIOption* copy = binder->clone();
    String text("other");
    copy->setFromINIString(text);
    delete copy;
    EXPECT_EQ(name.get(), String("other"));
    EXPECT_EQ(counter.calls, 2);
    // counter is destroyed before the resources, which were declared first, so they must let go of
    // its address now.
    name.removeListener(&counter);
    flag.removeListener(&counter);
}

TEST(INIFactoryTest, TypedTextForms)
{
    bool flag = false;
    INIFactory::INIObject<bool> flags(flag);
    for (char const* text : {"t", "True", "1", "T"})
    {
        flag = false;
        String value(text);
        flags.setFromINIString(value);
        EXPECT_TRUE(flag) << text;
    }
    // Text not recognised as true counts as false; x is no error.
    for (char const* text : {"f", "no", "0", "x"})
    {
        flag = true;
        String value(text);
        flags.setFromINIString(value);
        EXPECT_FALSE(flag) << text;
    }
    Angle<double> angle(16384.0);
    INIFactory::INIObject<Angle<double>> angles(angle);
    // A full turn is 65536 units: 16384 / 65536 * 360 = 90 degrees, and 45 degrees come back as
    // 8192 units.
    EXPECT_EQ(angles.toINIString(), String("90"));
    String degrees("45");
    angles.setFromINIString(degrees);
    EXPECT_EQ(angle.value(), 8192.0);

    KeyEvent key(1, 1, 1);
    INIFactory::INIObject<KeyEvent> keys(key);
    String single("65");
    keys.setFromINIString(single);
    EXPECT_EQ(key, KeyEvent()); // not a stored key: the all-zero event

    char c = 'x';
    INIFactory::INIObject<char> chars(c);
    // Backslash, e and q decode to =q, and the first character is taken. The other way round, the
    // equals sign is escaped on output.
    String equals("\\eq");
    chars.setFromINIString(equals);
    EXPECT_EQ(c, '=');
    EXPECT_EQ(chars.toINIString(), String("\\e"));
}

TEST(INIFactoryTest, LogShowsSecretsMasked)
{
    String user("me");
    String password("hunter2");
    INIFactory factory;
    factory.addINIOption("user", new INIFactory::INIObject<String>(user));
    INIOption* secret = new INIFactory::INIObject<String>(password);
    secret->setSecret(true);
    factory.addINIOption("password", secret);
    Testing::RecordingPipe pipe;
    factory.writeToLog("Settings", &pipe, 5);
    ASSERT_EQ(pipe.calls.size(), 3u);
    // The title goes out at level 2 and the options, indented by two blanks, at the 5 passed in.
    EXPECT_EQ(pipe.calls[0], "string Settings @2");
    EXPECT_EQ(pipe.calls[1], "string   user = me @5");
    EXPECT_EQ(pipe.calls[2], "string   password = **** @5");
}

TEST(INIFactoryTest, LogShowsTranslatedTextsInWords)
{
    TranslatedString author("author", "Author");
    // Braces in an ordinary String are not taken for a translation ID and come out unchanged,
    // while author shows its text without the ID.
    String plain("{not a key} ~Foo()");
    INIFactory factory;
    factory.addINIOption("author_label", new INIFactory::INIObject<TranslatedString>(author));
    factory.addINIOption("note", new INIFactory::INIObject<String>(plain));
    Testing::RecordingPipe pipe;
    factory.writeToLog("Settings", &pipe, 5);
    ASSERT_EQ(pipe.calls.size(), 3u);
    EXPECT_EQ(pipe.calls[1], "string   author_label = Author @5");
    EXPECT_EQ(pipe.calls[2], "string   note = {not a key} ~Foo() @5");
}
