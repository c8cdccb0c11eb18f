/*
 * Looks up the fixed facts about a build action kind by position: the numeric value of the kind is
 * the index of its row. Nothing is searched and the kind stored in a row is not compared, so the
 * row order must follow the enumeration exactly. The data is constant and the lookup changes
 * nothing, so threads can share both without a lock.
 */
#include "Modules/KALTOBuildTools/engine/BuildActionTable.h"

namespace KALTO::BuildActionTable
{
// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source file. A new kind needs its row at the same position as its
// enumerator, before invalid, or the later kinds would get their neighbour's row. Only
// generate_api and build_shaders need the source tree. An empty last text means no failure
// keywords.
Row const Rows[] = {
    {BuildAction::workflow, "workflow", "Workflow", "Workflow", "edit_tree", false, ""},
    {BuildAction::index_loop, "index_loop", "Index Loop", "Workflow", "split", false, ""},
    {BuildAction::variable_loop, "variable_loop", "Variable Loop", "Workflow",
     "edit_tree+s:0.7+ox:0.3+oy:0.3+alt+rename", false, ""},
    {BuildAction::file_loop, "file_loop", "File Loop", "Files", "split", false, ""},
    {BuildAction::git_action, "git_action", "Git Action", "GIT", "download", false, "fatal:"},
    {BuildAction::git_clone, "git_clone", "Git Clone", "GIT", "download", false, "fatal:"},
    {BuildAction::set_variable, "set_variable", "Set Variable", "Workflow", "rename", false, ""},
    {BuildAction::visual_studio_action, "visual_studio_action", "VS Action", "Build", "visual_studio", false,
     "FAILED."},
    {BuildAction::qt_creator_action, "qt_creator_action", "QT Creator", "Build", "Images/qt_logo", false, ""},
    {BuildAction::setup_composer, "setup_composer", "MSI Maker", "Build", "laptop", false, ""},
    {BuildAction::run, "run", "Run", "Workflow", "play", false, ""},
    {BuildAction::process_files, "process_files", "Process Files", "Files", "open+shadow+s:0.7+ox:0.3+oy:0.3+alt+play",
     false, ""},
    {BuildAction::list_files, "list_files", "List Files", "Files", "list+shadow+s:0.7+ox:0.3+oy:0.3+alt+open", false,
     ""},
    {BuildAction::run_file, "run_file", "File Operation", "Files", "play", false, ""},
    {BuildAction::copy_files, "copy_files", "Copy Files", "Files", "open+shadow+s:0.7+ox:0.3+oy:0.3+alt+copy", false,
     ""},
    {BuildAction::move_files, "move_files", "Move Files", "Files", "open+shadow+s:0.7+ox:0.3+oy:0.3+alt+move", false,
     ""},
    {BuildAction::generate_api, "generate_api", "Generate API", "KALTO", "insert_column", true, ""},
    {BuildAction::download_api, "download_api", "Download API", "KALTO", "download", false, ""},
    {BuildAction::generate_out, "generate_out", "Generate Out", "KALTO", "edit_properties", false, ""},
    {BuildAction::generate_easy_include, "generate_easy_include", "Make Includes", "KALTO", "plus", false, ""},
    {BuildAction::collect_statistics, "collect_statistics", "Code Stats", "Build", "information", false, ""},
    {BuildAction::zip, "zip", "Zip", "Files", "save_zip", false, ""},
    {BuildAction::unzip, "unzip", "Unzip", "Files", "ungroup+shadow+s:0.7+ox:0.3+oy:0.3+alt+open", false, ""},
    {BuildAction::delete_files, "delete_files", "Delete Files", "Files", "open+shadow+s:0.7+ox:0.3+oy:0.3+alt+delete",
     false, ""},
    {BuildAction::build_shaders, "build_shaders", "Build Shaders", "KALTO", "edit_image", true, ""},
    {BuildAction::create_module, "create_module", "Create Module", "KALTO", "new_window", false, ""},
    {BuildAction::create_factory, "create_factory", "Create Factory", "KALTO",
     "export+shadow+s:0.7+ox:0.3+oy:0.3+alt+plus", false, ""},
    {BuildAction::translate, "translate", "Translate", "KALTO", "bold", false, ""},
    {BuildAction::play_sound, "play_sound", "Play Sound", "Workflow", "sound", false, ""},
    {BuildAction::text_to_speech, "text_to_speech", "Text-To-Speech", "Workflow", "sound", false, ""},
    {BuildAction::stop_process, "stop_process", "Stop Process", "Workflow", "stop", false, ""},
    {BuildAction::log_message, "log_message", "Log Message", "Workflow", "log", false, ""},
    {BuildAction::exit_software, "exit_software", "Exit Software", "Workflow", "close_highlight", false, ""},
    {BuildAction::invalid, "invalid", "Invalid", "", "", false, ""},
};

// Catches a forgotten or surplus row when compiling: with 34 rows, invalid must have the value 33.
// Two swapped rows still pass, since only the number is compared.
static_assert(sizeof(Rows) / sizeof(Rows[0]) == Count, "one row per kind");

// The result points into the static table, so it stays valid for the whole run and the caller must
// not free it. Asking for invalid gives its own row, not null.
Row const* Find(BuildAction kind) noexcept
{
    // As unsigned, a negative value would become a very large index, so the one upper bound test
    // below covers both ends.
    auto const index = static_cast<unsigned>(kind);
    // With a Count of 34, index 33 gives the last row and 34 gives null.
    return index < Count ? &Rows[index] : nullptr;
}
} // namespace KALTO::BuildActionTable
