#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/INIOption.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
class File;
class InfoPipe;
class Scanner;

/// Reads and writes one settings file: lines of a key, "=" and a value with backslash escapes, no sections
/// and no quoting, lines beginning with ";" are comments; and a binary twin of records keyed by label hash.
/// Labels are bound to typed binders (INIObject); keys of a file that no binder claims are kept as managed
/// options and written back. Lines are written in the order in which labels were added, then keys read
/// from a file in file order. A save never leaves a half-written file: the new file replaces the old one
/// only when it is complete.
class INIFactory
{
  public:
    template <class T> class INIObject;

    INIFactory();
    INIFactory(INIFactory&& other) noexcept;
    INIFactory(INIFactory const&) = delete;
    INIFactory& operator=(INIFactory const&) = delete;
    /// Takes the other's tables and label order in place of its own (whose binders are destroyed), with
    /// the delimiter and preserve order, as the move constructor does.
    INIFactory& operator=(INIFactory&& other) noexcept;
    virtual ~INIFactory();

    /// Binds the label; the factory owns the binder. A label bound before keeps its place and its old
    /// binder is destroyed.
    void addINIOption(String const& label, INIOption* option);
    /// Binds the label to a value the factory keeps itself. An existing managed value is replaced only
    /// when replace is true; the result says whether the value was set.
    bool addManagedOption(String const& label, String const& value, bool replace);

    bool hasOption(String const& label) const;
    bool hasOption(std::uint64_t label_hash) const;
    /// A managed value as stored; else a bound value's escaped INI text; else the fallback.
    String getOption(String const& label, String const& fallback) const;
    /// A copy of every managed option.
    Dictionary<String, String> extraOptions() const;
    Dictionary<String, String*> const& extraOptionsRef() const { return m_managed; }

    /// Destroys every binder and managed value; the modes and the delimiter stay.
    void clear();

    void setDelimiter(char delimiter) { m_delimiter = delimiter; }
    char delimiter() const { return m_delimiter; }
    bool preserveOrder() const { return m_preserve_order; }
    /// Kept for callers that ask for the order: lines are always written in insertion order.
    void setPreserveOrder(bool preserve) { m_preserve_order = preserve; }
    /// Keys are written as label hashes; on reading, a key of decimal digits is taken as a label hash.
    void setUseHashLabels(bool use) { m_use_hash_labels = use; }
    bool useHashLabels() const { return m_use_hash_labels; }

    static std::uint64_t LabelHash(String const& label) { return label.hash(); }

    /// Escapes a value for the text form: backslash, backspace, form feed, line feed, tab, carriage return
    /// and "=" become backslash sequences.
    static void ConvertToINIString(String& text);
    /// Undoes the escapes in one left-to-right pass; a backslash before any other character stays.
    static void ConvertFromINIString(String& text);

    /// Reads key and value lines from a scanner, line by line.
    void read(Scanner& scanner);
    /// Reads key and value lines from text.
    void readText(char const* text, std::size_t size);
    /// Reads a text file; any failure is raised as an invalid-file FileException with the cause's message.
    void readAsciiFile(File& file);
    /// Writes the text form (with end marker, a last line ";end_file"). A file the caller opened is written
    /// in place and left open; otherwise the file is replaced when complete. Failures raise FileException.
    void writeToAsciiFile(File& file, bool end_marker);
    /// Reads the binary form; records of unbound hashes are passed over, and reading stops at a record
    /// that the file does not hold whole.
    void readBinaryFile(File& file);
    /// Writes the binary form, replacing the file when complete as the text form does.
    void writeToBinaryFile(File& file);
    /// The title at level 2, then "  label = value" per option at the given level; secrets as "****".
    void writeToLog(String const& title, InfoPipe* pipe, std::uint8_t level) const;

  private:
    void readLine(String const& line, bool& stop);
    INIOption* bindExtraOption(String const& label);
    String textForm(bool end_marker) const;
    Buffer<unsigned char> binaryForm() const;
    static void WriteOut(File& file, unsigned char const* data, std::size_t size, bool binary);

    Dictionary<String, INIOption*> m_options;
    Dictionary<std::uint64_t, INIOption*> m_hash_index;
    Dictionary<String, String*> m_managed;
    Buffer<String> m_order;
    char m_delimiter = '=';
    bool m_preserve_order = false;
    bool m_use_hash_labels = false;
};
} // namespace KALTO
