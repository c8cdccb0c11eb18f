#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// One command of an action's command list: a program text and its arguments. The program "CALL" (any
/// letter case) means that the first argument is the program to run; a whole batch line may stand as the
/// program with no arguments.
///
/// `separate` marks a list whose arguments go to the program one by one, as they stand (paths and
/// addresses stay whole); without it the runner joins the arguments into one text and splits that text
/// the way a started program would read its command line.
struct BuildCommand
{
    String program;
    Buffer<String> arguments;
    bool separate = false;

    BuildCommand() = default;
    explicit BuildCommand(String program_text) : program(std::move(program_text)) {}
    BuildCommand(String program_text, Buffer<String> argument_list)
        : program(std::move(program_text)), arguments(std::move(argument_list))
    {
    }

    /// The command as one line: each part made safe for a command line, joined by blanks.
    [[nodiscard]] String commandLine() const;
    /// Whether the program is "CALL" in any letter case.
    [[nodiscard]] bool isCall() const;
};

KALTO_RELOCATABLE(BuildCommand);
} // namespace KALTO
