#pragma once
#include "Base/Files/File.h"

#include <cstdint>

namespace KALTO
{
class INIFactory;
class InfoPipe;
class String;

/// The base of an object that keeps its settings in an INI file of its own. The deriving class binds its
/// values in getINI(); each read, save or log builds a fresh factory for that one call.
class INIInterface
{
  public:
    INIInterface();
    explicit INIInterface(File const& default_file);
    INIInterface(INIInterface const& other);
    INIInterface& operator=(INIInterface const& other);
    virtual ~INIInterface();

    /// Logs the bound settings under a title; secret values show as "****".
    virtual void writeToLog(String const& title, InfoPipe* pipe, std::uint8_t level);
    /// The same under the default file's name.
    virtual void writeToLog(InfoPipe* pipe, std::uint8_t level);
    /// Binds the object's settings to the factory.
    virtual void getINI(INIFactory& factory) = 0;
    /// Reads the file, or its binary twin (the path with "b" appended) when only that exists. False when
    /// neither exists or reading fails; values read before a failure keep their new values.
    virtual bool readINIOptions(File& file);
    virtual bool readINIOptions();
    /// Called after a successful read.
    virtual void finishReadingINI(INIFactory& factory);
    /// Called before getINI on every read, save and log.
    virtual void prepareForINI(INIFactory& factory);
    /// Writes the text form, replacing the file only when complete; false on any failure, and the old file
    /// then stays as it was.
    virtual bool saveINIOptions(File& file, bool flag);
    /// False without writing when no default file is set.
    virtual bool saveINIOptions(bool flag);

    void setDefaultINIFile(File const& file) { m_default_file = file; }
    File const& defaultINIFile() const { return m_default_file; }

  protected:
    File m_default_file;
};
} // namespace KALTO
