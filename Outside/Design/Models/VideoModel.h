#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
class File;

/// A handle of a video model: a model of type "video_model" keeping a video file, optionally with the
/// file's bytes held in memory.
class VideoModel : public Model
{
  public:
    VideoModel() noexcept = default;
    /// Turns a valid model into a video model (type "video_model") when it is not one already.
    VideoModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "video_model"; }
    /// Keeps the file (property 21). owned: the file is the model's own copy (its video cache). in_memory:
    /// the file's bytes are read now and held for the model (a file that cannot be read holds none).
    void setVideoFile(File const& file, bool owned, bool in_memory) const;
    [[nodiscard]] File getVideoFile() const;
    [[nodiscard]] bool ownsVideoFile() const;
    /// The file a video of this model moves into: "videos/<id><extension>" in the project's folder (the
    /// project file's folder, or the temporary projects folder for a project without one), the extension of
    /// the current file or ".mp4".
    [[nodiscard]] File videoCache() const;
    /// The bytes held in memory; empty when none are.
    [[nodiscard]] Buffer<std::uint8_t> videoBytes() const;

    /// The cell of the owned flag (outside the numbered range).
    static constexpr unsigned owned_cell = 271;
};
KALTO_RELOCATABLE(VideoModel);
} // namespace KALTO
