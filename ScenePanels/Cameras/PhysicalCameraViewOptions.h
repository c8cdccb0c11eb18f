#pragma once

#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/ProtectedOption.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
/// The options of the live camera views (group "Camera Settings") and the project's screenshot and video
/// folders, as static members that exist as soon as the library is loaded. The live camera view derives
/// from this class, so they are reached through its name as well. All of them, and the steps recorder's
/// option, are defined in one source file in a fixed order, so no start-up order between files arises.
/// The server password is a ProtectedOption: settings files hold it only in protected form, logs never.
class PhysicalCameraViewOptions
{
  public:
    /// The group "Camera Settings".
    [[nodiscard]] static TranslatedString const& Group();

    /// Rotation added to every live camera picture.
    static ApplicationOption<Angle<double>> default_camera_angle_offset;
    /// Address of the camera server a live camera view connects to.
    static ApplicationOption<String> default_camera_server_location;
    /// Password for that server.
    static ProtectedOption default_camera_server_password;
    static ApplicationOption<std::uint32_t> default_output_bitrate;
    /// Id of the video codec of recordings; empty: the back end's choice.
    static ApplicationOption<String> default_output_codec;
    /// Extension of recording files, with its leading dot.
    static ApplicationOption<String> default_output_extension;
    /// Frames per second of recordings.
    static ApplicationOption<std::uint32_t> default_output_fps;
    /// Id of the container format of recordings.
    static ApplicationOption<String> default_output_mux;
    /// Screenshot folder of the open project (empty before a project is open); not stored.
    static Resource<File> default_screenshot_folder;
    /// Video folder of the open project (empty before a project is open); not stored.
    static Resource<File> default_video_folder;
    /// A recorded or imported video is also stored inside the project file.
    static ApplicationOption<bool> write_video_to_memory;
};
} // namespace KALTO
