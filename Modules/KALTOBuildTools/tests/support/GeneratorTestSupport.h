#pragma once
#include "Base/Logging/Log.h"
#include "Base/Text/TranslatedString.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace KALTO::Testing
{
using Messages = std::vector<std::pair<std::string, int>>;

/// The messages of a log as (text, level), with every occurrence of `root` written as "<root>".
inline Messages MessagesOf(Log const& log, std::string const& root = std::string())
{
    Messages messages;
    for (unsigned int i = 0; i < log.size(); ++i)
    {
        std::string text(log[i].rawMessage().c_str(), log[i].rawMessage().size());
        if (!root.empty())
            for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
                text.replace(at, root.size(), "<root>");
        messages.emplace_back(text, log[i].logRecordLevel());
    }
    return messages;
}

/// Whether a message of the level contains the text.
inline bool HasMessage(Log const& log, std::string const& part, int level)
{
    for (auto const& [text, at] : MessagesOf(log))
        if (at == level && text.find(part) != std::string::npos)
            return true;
    return false;
}

/// Asks the run that reports to the log to stop, as the Cancel button does (through a guard of its own).
inline void RequestCancel(Log& log)
{
    InfoPipe& pipe = log;
    pipe.requestCancel(pipe.addCancelGuard(TranslatedString(String("run"))));
}

/// Copies a fixture tree of the test data into a folder (which it creates).
inline void CopyFixture(std::string const& relative, std::string const& to)
{
    std::filesystem::create_directories(to);
    std::filesystem::copy(std::string(KALTO_TEST_DATA_DIR) + "/" + relative, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

/// Every regular file below a folder, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(std::string const& folder)
{
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() || entry.is_symlink())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace KALTO::Testing
