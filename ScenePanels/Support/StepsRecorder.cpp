#include "ScenePanels/Support/StepsRecorder.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

namespace KALTO
{
namespace
{
// The recorder program of the system it was made for. It is only named in the error: handed to the
// launcher here it would be looked up relative to the current folder.
constexpr char const* RecorderProgram = "C:/Windows/System32/psr.exe";

[[noreturn]] void ThrowNoRecorder(String const& arguments)
{
    TranslatedString message(String("start_app_error"),
                             String("Unable to start program [application] with args [arguments]. Error: [error_msg]"));
    message.replace(String("[application]"), String(RecorderProgram));
    message.replace(String("[arguments]"), arguments);
    message.replace(String("[error_msg]"), String("No steps recorder is available on this system"));
    throw Exception(TranslatedString(String("startup_error"), String("Startup Error")), message, true);
}
} // namespace

StepsRecorder& StepsRecorder::DefaultInstance()
{
    static StepsRecorder recorder;
    return recorder;
}

String StepsRecorder::StartArguments(File const& output)
{
    String arguments("/start /output \"");
    arguments.append(output.getPath());
    arguments.append("\" /gui 0");
    return arguments;
}

File StepsRecorder::DefaultOutputFile()
{
    String path = FileAndFolderOptions::default_log_path.value.get();
    path.append(Time::SystemTime().toString(true, String("YY_MM_DD_HH_mm_ss")));
    path.append(".zip");
    return File(path);
}

void StepsRecorder::begin(File const& output)
{
    end();
    ThrowNoRecorder(StartArguments(output));
}

void StepsRecorder::begin()
{
    begin(DefaultOutputFile());
}

void StepsRecorder::end()
{
    // Nothing can be running: begin() never starts the recorder on this system.
    if (!running)
        return;
    running = false;
}
} // namespace KALTO
