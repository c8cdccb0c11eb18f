#pragma once
// Shared pieces of the start-up dialog tests: a sandbox of program folders, answering message boxes by
// clicking their buttons, and screenshots.
#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace KALTO::Testing
{
inline String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

/// User and program resources in a scratch folder for the life of the object; the shipped resources
/// folder is left alone unless asked for, so the program's own pictures and texts stay found.
class StartupSandbox
{
  public:
    explicit StartupSandbox(bool own_const_resources = false) : m_own_const(own_const_resources)
    {
        FileResource::SetPathToUserDynamicResources(File(S(m_folder / "user/")));
        File(S(m_folder / "user/application_settings/")).create();
        if (m_own_const)
        {
            FileResource::setPathToConstResources(File(S(m_folder / "const/")));
            File(S(m_folder / "const/Translations/")).create();
        }
    }
    ~StartupSandbox()
    {
        FileResource::SetPathToUserDynamicResources(File());
        if (m_own_const)
            FileResource::setPathToConstResources(File());
    }
    StartupSandbox(StartupSandbox const&) = delete;
    StartupSandbox& operator=(StartupSandbox const&) = delete;

    [[nodiscard]] std::string path(std::string const& name) const { return m_folder / name; }

  private:
    ScratchFolder m_folder;
    bool m_own_const;
};

/// Message boxes are real windows on the offscreen platform while this lives.
struct ShownBoxes
{
    ShownBoxes() { QTErrorDialog::SetForceGuiForTesting(true); }
    ~ShownBoxes() { QTErrorDialog::SetForceGuiForTesting(false); }
    ShownBoxes(ShownBoxes const&) = delete;
    ShownBoxes& operator=(ShownBoxes const&) = delete;
};

inline QMessageBox* OpenBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

/// Waits for the open box and clicks its button of that text; false when there is none.
inline bool AnswerBox(QString const& button_text)
{
    if (!PumpUntil([] { return OpenBox() != nullptr; }, 5000))
        return false;
    QMessageBox* const box = OpenBox();
    for (QAbstractButton* button : box->buttons())
    {
        if (button->text().remove(QLatin1Char('&')) == button_text)
        {
            QTest::mouseClick(button, Qt::LeftButton);
            PumpUntil([] { return OpenBox() == nullptr; }, 5000);
            PumpFor(20);
            return true;
        }
    }
    return false;
}

/// Writes the widget's picture into build/<preset>/screenshots/; true when written.
inline bool Screenshot(QWidget& widget, char const* name)
{
#ifdef KALTO_SCREENSHOT_DIR
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    return widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
#else
    (void)widget;
    (void)name;
    return true;
#endif
}

/// An xdg-open first on PATH that records its arguments, one line per call.
class DesktopStub
{
  public:
    explicit DesktopStub(StartupSandbox const& sandbox)
        : m_bin(sandbox.path("stub_bin/")), m_log(sandbox.path("xdg_open.log")), m_old_path(getenv("PATH"))
    {
        File(S(m_bin)).create();
        WriteText(m_bin + "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + m_log + "'\n");
        chmod((m_bin + "xdg-open").c_str(), 0755);
        // gdbus answers as if there were no file manager service.
        WriteText(m_bin + "gdbus", "#!/bin/sh\nexit 1\n");
        chmod((m_bin + "gdbus").c_str(), 0755);
        setenv("PATH", (m_bin.substr(0, m_bin.size() - 1) + ":" + m_old_path).c_str(), 1);
    }
    ~DesktopStub() { setenv("PATH", m_old_path.c_str(), 1); }
    [[nodiscard]] std::string calls() const { return ReadText(m_log); }

  private:
    std::string m_bin;
    std::string m_log;
    std::string m_old_path;
};

template <class T> T* Find(QWidget& root, char const* name)
{
    return root.findChild<T*>(QLatin1String(name));
}
} // namespace KALTO::Testing
