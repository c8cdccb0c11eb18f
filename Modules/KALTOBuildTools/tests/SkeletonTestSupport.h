#pragma once
#include "Base/tests/FileTestSupport.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KALTO::Testing
{
/// A log that keeps each message with its level, and may ask for a cancel when a message starting with a
/// given text arrives.
class MessageLog : public RecordingPipe
{
  public:
    std::vector<std::pair<std::string, int>> lines;
    std::string cancel_on;

    void addMessage(String const& text, unsigned char level) override { take(text.c_str(), level); }
    void addMessage(char const* const text, unsigned char level) override { take(text, level); }
    void addMessage(TranslatedString const& text, unsigned char level) override
    {
        take(text.englishTranslation().c_str(), level);
    }

    /// The texts of the messages of one level, in order.
    std::vector<std::string> at(int level) const
    {
        std::vector<std::string> texts;
        for (auto const& [text, lvl] : lines)
            if (lvl == level)
                texts.push_back(text);
        return texts;
    }
    /// Whether any message contains the text.
    bool has(std::string const& part) const
    {
        for (auto const& line : lines)
            if (line.first.find(part) != std::string::npos)
                return true;
        return false;
    }

  private:
    void take(std::string const& text, int level)
    {
        lines.emplace_back(text, level);
        if (!cancel_on.empty() && text.rfind(cancel_on, 0) == 0)
            cancels[0] = true;
    }
};

/// Every file below the folder: its path relative to the folder, then its bytes.
inline std::map<std::string, std::string> ReadTree(std::string const& folder)
{
    std::map<std::string, std::string> tree;
    std::string const command = "cd '" + folder + "' 2>/dev/null && find . -type f -o -type l";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return tree;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (name.rfind("./", 0) == 0)
            name.erase(0, 2);
        tree[name] = ReadText(folder + name);
    }
    pclose(pipe);
    return tree;
}

/// Runs a shell command; its exit status and its standard output (and error).
inline std::pair<int, std::string> RunCommand(std::string const& command)
{
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, output};
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int const status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
} // namespace KALTO::Testing
