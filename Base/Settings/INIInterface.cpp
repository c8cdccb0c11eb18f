/*
 * Loads, saves and logs an object's settings through an INIFactory that lives for one call, so no
 * binder outlasts the call that made it. Each factory gets prepareForINI and then getINI before
 * anything is read or written, because only labels bound by then can be filled or written as typed
 * values. finishReadingINI comes last and is skipped when the read throws. Reading and saving turn
 * an Exception into false, while logging lets it pass to the caller.
 */
#include "Base/Settings/INIInterface.h"

#include "Base/Errors/Exception.h"
#include "Base/Settings/INIFactory.h"

namespace KALTO
{
INIInterface::INIInterface() = default;
INIInterface::INIInterface(File const& default_file) : m_default_file(default_file) {}
INIInterface::INIInterface(INIInterface const& other) : m_default_file(other.m_default_file) {}

INIInterface& INIInterface::operator=(INIInterface const& other)
{
    m_default_file = other.m_default_file;
    return *this;
}

INIInterface::~INIInterface() = default;

void INIInterface::writeToLog(String const& title, InfoPipe* pipe, std::uint8_t level)
{
    INIFactory factory;
    prepareForINI(factory);
    getINI(factory);
    factory.writeToLog(title, pipe, level);
}

void INIInterface::writeToLog(InfoPipe* pipe, std::uint8_t level)
{
    writeToLog(m_default_file.getPath(File::NAME), pipe, level);
}

bool INIInterface::readINIOptions(File& file)
{
    try
    {
        if (file.exists())
        {
            INIFactory factory;
            prepareForINI(factory);
            getINI(factory);
            factory.readAsciiFile(file);
            finishReadingINI(factory);
            return true;
        }
        // The text file wins when both exist: this point is reached only without it. For "a.ini"
        // the twin is "a.inib".
        File twin(file.getPath() + String("b"));
        if (twin.exists())
        {
            INIFactory factory;
            prepareForINI(factory);
            getINI(factory);
            factory.readBinaryFile(twin);
            finishReadingINI(factory);
            return true;
        }
    }
    catch (Exception const&)
    {
    }
    return false;
}

bool INIInterface::readINIOptions()
{
    return readINIOptions(m_default_file);
}

void INIInterface::finishReadingINI(INIFactory&) {}

void INIInterface::prepareForINI(INIFactory&) {}

bool INIInterface::saveINIOptions(File& file, bool)
{
    try
    {
        INIFactory factory;
        prepareForINI(factory);
        getINI(factory);
        // The false leaves out the closing ";end_file" line.
        factory.writeToAsciiFile(file, false);
        return true;
    }
    catch (Exception const&)
    {
        return false;
    }
}

bool INIInterface::saveINIOptions(bool flag)
{
    if (m_default_file.getPath().isEmpty())
        return false;
    return saveINIOptions(m_default_file, flag);
}
} // namespace KALTO
