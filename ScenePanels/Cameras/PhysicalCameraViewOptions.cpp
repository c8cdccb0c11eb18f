// Every option of this library, in one file: they are made in this order when the library loads, before
// the user settings file is read, and destroyed in reverse order when it unloads.
#include "ScenePanels/Cameras/PhysicalCameraViewOptions.h"

#include "Base/Text/Translator.h"
#include "ScenePanels/Support/StepsRecorder.h"

namespace KALTO
{
namespace
{
// Makes an option label from its English text: DefaultLabel derives the translation label from
// that same text, so changing the wording here also changes what is handed over for the lookup.
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

TranslatedString const& PhysicalCameraViewOptions::Group()
{
    // Built on the first call, which the first option below makes while its arguments are
    // evaluated. The group is therefore complete before that option and is destroyed after it.
    static TranslatedString const group = Text("Camera Settings");
    return group;
}

ApplicationOption<Angle<double>>
    PhysicalCameraViewOptions::default_camera_angle_offset(Group(), Text("Camera Angle Offset"), Angle<double>(0.0));
ApplicationOption<String>
    PhysicalCameraViewOptions::default_camera_server_location(Group(), Text("Default Server Location"), String());
ProtectedOption PhysicalCameraViewOptions::default_camera_server_password(Group(), Text("Default Server Password"),
                                                                          String());
ApplicationOption<std::uint32_t> PhysicalCameraViewOptions::default_output_bitrate(Group(), Text("Output Bitrate"),
                                                                                   2000u);
ApplicationOption<String> PhysicalCameraViewOptions::default_output_codec(Group(), Text("Output Codec"), String());
ApplicationOption<String> PhysicalCameraViewOptions::default_output_extension(Group(), Text("Default Extension"),
                                                                              String(".mp4"));
ApplicationOption<std::uint32_t> PhysicalCameraViewOptions::default_output_fps(Group(), Text("Output Frame Rate"), 15u);
ApplicationOption<String> PhysicalCameraViewOptions::default_output_mux(Group(), Text("Output Mux"), String());
// Unlike the options around it, a Resource gets neither group nor name here, just an empty File as
// its starting value.
Resource<File> PhysicalCameraViewOptions::default_screenshot_folder{File()};
Resource<File> PhysicalCameraViewOptions::default_video_folder{File()};
ApplicationOption<bool> PhysicalCameraViewOptions::write_video_to_memory(Group(), Text("Backup to KTO"), true);
// A member of another class with a group of its own. It is defined here so that its place in the
// construction order is fixed: last to be made, first to be destroyed.
ApplicationOption<bool> StepsRecorder::default_launch_recorder(Text("Steps Recorder"), Text("Default Launch"), false);
} // namespace KALTO
