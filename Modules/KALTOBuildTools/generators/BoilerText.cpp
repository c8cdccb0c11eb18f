/*
 * Prepares the text in two stages. Placeholders with the same value for the whole run are resolved
 * once, on the first textFor(), and the outcome is kept in text; those that depend on the target
 * are resolved on a copy at each call. Calling load() first turns a read failure into a log line
 * and false, whereas textFor() alone lets the exception through to its caller.
 */
#include "Modules/KALTOBuildTools/generators/BoilerText.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"

namespace KALTO
{
void BoilerText::readLines()
{
    File file = boiler_file;
    file.expandEnvironmentalVars();
    Buffer<unsigned char> const data = file.getData();
    // Lines without their line break or a carriage return before it; a final line break is followed by
    // one empty line, and an empty file is one empty line.
    m_lines.clear();
    String line;
    for (unsigned char const byte : data)
    {
        if (byte == '\n')
        {
            if (!line.isEmpty() && line[line.size() - 1] == '\r')
                line.removeRange(line.size() - 1, line.size());
            m_lines.add(line);
            line.clear();
        }
        else
            line.append(static_cast<char>(byte));
    }
    if (!line.isEmpty() && line[line.size() - 1] == '\r')
        line.removeRange(line.size() - 1, line.size());
    m_lines.add(line);
    // Set last, so a read that throws leaves the object unloaded and a later call tries again.
    m_loaded = true;
}

bool BoilerText::load(InfoPipe* log)
{
    if (m_loaded)
        return true;
    try
    {
        File file = boiler_file;
        file.expandEnvironmentalVars();
        if (file.getPath().isEmpty() || file.isDirectory() || !file.exists())
        {
            if (log != nullptr)
                log->addMessage(String("Could not read boiler file: ").append(file.getPath()), 150);
            return false;
        }
        readLines();
        return true;
    }
    catch (Exception const& error)
    {
        if (log != nullptr)
        {
            String message = error.message().translation();
            if (!message.hasSubString(boiler_file.getPath()))
                message.append(" ").append(boiler_file.getPath());
            log->addMessage(message, 150);
        }
        return false;
    }
}

String BoilerText::textFor(File const& target, InfoPipe* log)
{
    // readLines() stores at least one line, even for an empty file, so text holds at least a line
    // break after this block and the block is not entered again.
    if (text.isEmpty())
    {
        if (!m_loaded)
            readLines();
        if (log != nullptr)
            log->addMessage("Reading Boiler:", 10);
        String const authors = ApplicationResource::username.get();
        for (String line : m_lines)
        {
            if (log != nullptr)
                log->addMessage(String("  ").append(line), 10);
            line.replace(String("[included_in_api]"), String("True"));
            line.replace(String("[authors]"), authors);
            text.append(line).append('\n');
        }
    }
    // The copy keeps [file_name] and [library] in text for the next target. For
    // Mesh/Headers/Part.h they become Part and Mesh.
    String result = text;
    result.replace(String("[file_name]"), target.getPath(File::NAME));
    result.replace(String("[library]"), target.getParentDirectory().getParentDirectory().getFolderName());
    return result;
}
} // namespace KALTO
