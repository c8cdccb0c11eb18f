/*
 * Stores a video's file and its ownership flag as properties of the model and, on request, holds
 * the file's bytes in a process-wide map keyed by the model's id. The bytes belong to the id and
 * not to the handle, so another handle of the same model finds them through videoBytes() until
 * setVideoFile() replaces or drops them.
 */
#include "Outside/Design/Models/VideoModel.h"

#include "Base/Files/File.h"
#include "Base/Text/StringStream.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace KALTO
{
namespace
{
/// Video bytes held in memory, by model id.
struct VideoMemory
{
    std::mutex mutex;
    std::map<std::string, Buffer<std::uint8_t>> bytes;
};

std::string VideoKey(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    return std::string(text.c_str());
}

VideoMemory& TheVideoMemory()
{
    static VideoMemory memory;
    return memory;
}
} // namespace

VideoModel::VideoModel(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

void VideoModel::setVideoFile(File const& file, bool owned, bool in_memory) const
{
    if (!isValid())
        return;
    setProperty(DesignObjectBase::file_cell, file);
    setProperty(owned_cell, owned);
    // The file is read before the lock is taken, so a slow read does not hold up other models'
    // videoBytes().
    Buffer<std::uint8_t> bytes;
    if (in_memory)
    {
        std::ifstream stream(file.getPath().c_str(), std::ios::binary);
        if (stream)
        {
            std::string const data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            bytes.setSize(static_cast<std::uint32_t>(data.size()));
            for (std::uint32_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(data[i]);
        }
    }
    {
        VideoMemory& memory = TheVideoMemory();
        std::lock_guard guard(memory.mutex);
        // Empty covers three cases: bytes not asked for, a file that cannot be opened, and a file
        // of length zero. Each drops what an earlier call stored, so the bytes of a former file do
        // not linger.
        if (bytes.isEmpty())
            memory.bytes.erase(VideoKey(uuid()));
        else
            memory.bytes[VideoKey(uuid())] = std::move(bytes);
    }
    updateModifiedTime(Time::SystemTime());
}

File VideoModel::getVideoFile() const
{
    File file;
    getProperty(DesignObjectBase::file_cell, file);
    return file;
}

bool VideoModel::ownsVideoFile() const
{
    bool owned = false;
    getProperty(owned_cell, owned);
    return owned;
}

File VideoModel::videoCache() const
{
    File folder;
    Project const project{Model(getScene())};
    File const project_file = project.isValid() ? project.currentProjectFile() : File();
    if (!project_file.getPath().isEmpty())
        folder = project_file.isDirectory() ? project_file : project_file.getParentDirectory();
    else
        folder = Project::DefaultTempFolder();
    String path = folder.getPath();
    // An empty folder gets no slash, since that would turn a relative path into one from the root.
    if (!path.isEmpty() && !path.endsWith("/"))
        path.append('/');
    String id;
    StringStream<UUID>::toString(uuid(), id);
    // The extension ends up with exactly one leading dot whether or not getPath() supplies it:
    // "mov" and ".mov" both give ".mov".
    String extension = getVideoFile().getPath(File::EXTENSION);
    if (extension.isEmpty())
        extension = ".mp4";
    else if (!extension.beginsWith("."))
        extension = "." + extension;
    return File(path + "videos/" + id + extension);
}

Buffer<std::uint8_t> VideoModel::videoBytes() const
{
    VideoMemory& memory = TheVideoMemory();
    std::lock_guard guard(memory.mutex);
    // The result is made while the lock is held, because another thread may erase the entry right
    // afterwards.
    auto const found = memory.bytes.find(VideoKey(uuid()));
    return found == memory.bytes.end() ? Buffer<std::uint8_t>() : found->second;
}
} // namespace KALTO
