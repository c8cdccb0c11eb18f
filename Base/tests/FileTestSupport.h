/*
 * Gives the tests a disposable folder on disk, plain helpers to write, read and probe files, and
 * an in-memory InfoPipe that stands in for a log. ScratchFolder ties the folder to its own
 * lifetime, so a test keeps the object alive as long as it uses paths below it. RecordingPipe
 * keeps guard state in maps keyed by guard id, where adding a guard makes an entry and removing it
 * erases the entry, and it writes messages, progress values and removals to one list in call
 * order.
 */
#pragma once
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KALTO::Testing
{
/// A fresh folder under the system temporary folder, removed with everything in it at the end.
class ScratchFolder
{
  public:
    ScratchFolder(char const* base = nullptr)
    {
        // mkdtemp needs the six X at the end and overwrites them in place, so pattern holds the
        // real folder name afterwards.
        std::string pattern = std::string(base ? base : TempBase()) + "/kalto-test-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        m_path = pattern + "/";
    }
    ~ScratchFolder()
    {
        // Permissions come back first because rm cannot empty a folder that a test has made
        // unwritable. The semicolon makes the shell's exit status that of rm alone.
        std::string const command = "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "' 2>/dev/null";
        // A log of the code under test may still write its last line while the folder goes: try again shortly.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (std::system(command.c_str()) == 0)
                return;
            usleep(50000);
        }
        ADD_FAILURE() << "could not remove " << m_path;
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    /// The folder path, ending with '/'.
    std::string const& path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + name; }

  private:
    static char const* TempBase()
    {
        char const* tmp = getenv("TMPDIR");
        // An empty or relative TMPDIR is passed over, which keeps this default absolute even if a
        // test changes the working folder.
        return tmp && tmp[0] == '/' ? tmp : "/tmp";
    }
    std::string m_path;
};

inline void WriteText(std::string const& path, std::string const& text)
{
    // Replaces earlier content and writes the bytes unchanged. The parent folder has to exist,
    // since a stream creates only the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(std::string const& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

/// Number of entries in a folder whose name ends with ".tmp" (left-over temporaries).
inline int CountTemporaries(std::string const& folder)
{
    std::string const command = "find '" + folder + "' -name '*.tmp' | grep -q .";
    return std::system(command.c_str()) == 0 ? 1 : 0;
}
/// Records every call that reaches it, as a log would receive them.
class RecordingPipe : public InfoPipe
{
  public:
    std::vector<std::string> calls;
    std::map<unsigned int, float> progress_values;
    std::map<unsigned int, bool> cancels;
    std::map<unsigned int, std::string> inputs;
    /// Requests a cancel of every guard once a progress between 0 and 1 (exclusive) is reported.
    bool cancel_on_progress = false;

    void addMessage(TranslatedString const& text, unsigned char level) override
    {
        note(std::string("message ") + text.englishTranslation().c_str(), level);
    }
    void addMessage(char const* const text, unsigned char level) override { note(std::string("text ") + text, level); }
    void addMessage(String const& text, unsigned char level) override
    {
        note(std::string("string ") + text.c_str(), level);
    }
    void addMessage(LogMessage const&) override { note("log message", 0); }
    bool cancelRequested(unsigned int id) const override { return cancels.count(id) && cancels.at(id); }
    bool cancelRequested() const override
    {
        for (auto const& [id, flag] : cancels)
            if (flag)
                return true;
        return false;
    }
    void requestCancel(unsigned int id) override
    {
        if (cancels.count(id))
            cancels[id] = true;
    }
    void requestCancel() override
    {
        for (auto& [id, flag] : cancels)
            flag = true;
    }
    float progress(unsigned int id) const override { return progress_values.count(id) ? progress_values.at(id) : 0.0f; }
    void addInput(String& text) override
    {
        for (auto& [id, buffer] : inputs)
            buffer += text.c_str();
    }
    void addInput(String& text, unsigned int id) override
    {
        if (inputs.count(id))
            inputs[id] += text.c_str();
    }
    void addProgressGuard(TranslatedString const&, unsigned int id, float start) override
    {
        progress_values[id] = start;
    }
    unsigned int addProgressGuard(TranslatedString const& label, float start) override
    {
        // Goes through the overload with a given id, which stores the start without a note; the
        // note here reads, for 0.5, "add progress 0.500000".
        unsigned int const id = NewGuardID();
        addProgressGuard(label, id, start);
        note("add progress " + std::to_string(start), 0);
        return id;
    }
    void removeProgressGuard(unsigned int id) override
    {
        progress_values.erase(id);
        note("remove progress", 0);
    }
    void setProgress(unsigned int id, float value) override
    {
        // A value for an id without a guard is not stored, yet the call is still noted below.
        if (progress_values.count(id))
            progress_values[id] = value;
        // The ends 0 and 1 do not trigger the cancel, nor does NaN, for which both comparisons are
        // false.
        if (cancel_on_progress && value > 0.0f && value < 1.0f)
            requestCancel();
        note(std::isnan(value) ? std::string("set NaN") : "set " + std::to_string(value), 0);
    }
    void addCancelGuard(TranslatedString const&, unsigned int id) override { cancels[id] = false; }
    unsigned int addCancelGuard(TranslatedString const& label) override
    {
        unsigned int const id = NewGuardID();
        addCancelGuard(label, id);
        return id;
    }
    void removeCancelGuard(unsigned int id) override
    {
        cancels.erase(id);
        note("remove cancel", 0);
    }
    void addInputGuard(TranslatedString const&, unsigned int id) override { inputs[id]; }
    unsigned int addInputGuard(TranslatedString const& label) override
    {
        unsigned int const id = NewGuardID();
        addInputGuard(label, id);
        return id;
    }
    void removeInputGuard(unsigned int id) override
    {
        inputs.erase(id);
        note("remove input", 0);
    }
    void getInput(String& text, unsigned int id, bool clear) override
    {
        if (!inputs.count(id))
            return;
        // Appends to what the caller's text already holds; with clear the guard stays but its
        // buffer starts empty.
        text.append(inputs[id].c_str());
        if (clear)
            inputs[id].clear();
    }
    void clearInput(unsigned int id) override { inputs[id].clear(); }

  private:
    void note(std::string text, unsigned char level)
    {
        // Level 0 leaves no suffix; "text hi" at level 2 is stored as "text hi @2".
        calls.push_back(level ? text + " @" + std::to_string(level) : text);
    }
};
} // namespace KALTO::Testing
