/*
 * Closes the open project or ends the application, with a save question on the paths where edits
 * may be pending. Closing goes from closeAll through saveThenContinue to clearAll, while a
 * requested exit becomes a timed call to exit(), which runs the clean-up steps and then closes the
 * application. Answers, timers and saves report back later, so their callbacks hold a QPointer to
 * the window manager and test it before going on. The m_is_exiting flag is shared with the Save As
 * code: it blocks further exit requests and makes the next project save end in exit().
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <QCloseEvent>
#include <QTimer>
#include <cstdio>
#include <exception>

namespace KALTO
{
namespace
{
// Shared by the close and the exit question, so both show the same text under one translation key.
TranslatedString SaveChangesQuestion()
{
    return TranslatedString("exit_dialog_save_changes",
                            "Do you want to save changes?\nAll unsaved edits will be lost.");
}

TranslatedString Label(String const& english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

} // namespace

// --- The one protected save of the flows -----------------------------------------------------------

void WindowManager::saveThenContinue(PopupInfo const& popup, bool with_completion,
                                     std::function<void()> const& continuation)
{
    // Tries a direct save first and turns to Save As only for a project without a place of its
    // own. With no model manager or file manager the continuation does not run, so a caller's
    // clean-up is not reached without a save.
    ProjectFileManager* files = m_model_manager != nullptr ? m_model_manager->projectFileManager() : nullptr;
    if (files == nullptr)
        return;
    SaveOptions options;
    options.popup = popup;
    options.save_now = true;
    // On true the continuation runs right here, before this method returns; the posted route
    // further down is only for Save As.
    if (files->userSaveProject(options))
    {
        continuation();
        return;
    }
    // Not written. A project that has a place of its own failed to write: it stays open as it is.
    Project const project(m_model_manager->activeProjectModel());
    // True when the project file is not on disk or the project is temporary. For a project kept at
    // /p/a.kto whose write failed, exists() is true and isTemp() is false, so this is false and no
    // Save As opens.
    bool const never_saved = !files->projectFile().exists() || (project.isValid() && project.isTemp());
    if (!never_saved)
        return;
    SaveOptions save_as;
    save_as.popup = popup;
    if (with_completion)
    {
        // Told on the writing thread once the chosen target is on disk: the flow goes on here.
        QPointer<WindowManager> guard(this);
        save_as.on_saved = [guard, continuation](bool saved, File const&)
        {
            if (!saved)
                return;
            // The guard is tested again inside the posted call, because the window manager can be
            // destroyed between the posting and the run.
            QTTools::postToThread(
                [guard, continuation]()
                {
                    if (!guard.isNull())
                        continuation();
                },
                static_cast<QObject*>(guard.data()));
        };
    }
    // Without with_completion, as closeAll calls it, on_saved stays unset: Save As then ends the
    // flow and the continuation is not run.
    files->userSaveProject(save_as);
}

// --- Close ------------------------------------------------------------------------------------------

void WindowManager::closeAll(PopupInfo const& popup)
{
    if (m_model_manager == nullptr || !m_model_manager->hasBeenModified())
    {
        clearAll();
        return;
    }
    // The answer arrives through a callback, by which time the window manager may be gone; the
    // QPointer turns null in that case, where a captured this would dangle.
    QPointer<WindowManager> guard(this);
    QTTools::ShowMessageBox(
        Label("Close Project"), SaveChangesQuestion(),
        QFlags<QTTools::StandardButton>(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
        [guard](QTTools::StandardButton answer, PopupInfo placement)
        {
            if (guard.isNull())
                return;
            // Cancel matches neither branch, so the project stays open with its edits.
            if (answer == QMessageBox::Save)
                guard->saveThenContinue(placement, false,
                                        [guard]()
                                        {
                                            if (!guard.isNull())
                                                guard->clearAll();
                                        });
            else if (answer == QMessageBox::Discard)
                guard->clearAll();
        },
        popup);
}

// --- Exit requests ----------------------------------------------------------------------------------

std::function<void()> WindowManager::delayedExit()
{
    // The returned function only starts a timer, so exit() runs from the event loop 100 ms later,
    // after the handler that asked for it has returned. The window manager is the timer's context
    // object, so Qt drops the call if that object is destroyed first.
    QPointer<WindowManager> guard(this);
    return [guard]()
    {
        if (guard.isNull())
            return;
        QTimer::singleShot(100, guard.data(),
                           [guard]()
                           {
                               if (!guard.isNull())
                                   guard->exit(false, Buffer<String>{"--relaunch"});
                           });
    };
}

void WindowManager::requestExit(PopupInfo const& popup)
{
    if (m_is_exiting)
        return;
    requestExitWithFunction(delayedExit(), popup);
}

void WindowManager::requestExit(QCloseEvent* event, PopupInfo const& popup)
{
    if (m_is_exiting)
        return;
    requestExitWithFunction(delayedExit(), popup);
    // Ignoring the event keeps the window open until the timer fires. It can safely follow the
    // request, because delayedExit has only scheduled exit() at this point.
    if (event != nullptr)
        event->ignore();
}

void WindowManager::requestExitWithFunction(std::function<void()> exit_function, PopupInfo const&)
{
    if (exit_function)
        exit_function();
}

void WindowManager::askToSaveThenExit(std::function<void()> exit_function, PopupInfo const& popup)
{
    if (m_model_manager == nullptr || !m_model_manager->hasBeenModified())
    {
        if (exit_function)
            exit_function();
        return;
    }
    PopupInfo placement = popup;
    QRect const rect = placement.rect();
    // An empty rectangle has its right edge left of its left edge: a default QRect has left 0 and
    // right -1. The question is then placed at a 20 by 20 square in the window's top right corner;
    // for a window 800 wide, that is local x 780, mapped to the screen.
    if (rect.left() > rect.right() || rect.top() > rect.bottom())
    {
        if (QWidget* window = mainWindow())
            placement.setRect(QRect(window->mapToGlobal(QPoint(window->width() - 20, 0)), QSize(20, 20)));
    }
    TranslatedString title("exit_dialog_title", "Exit [app name]");
    title.replace("[app name]", ApplicationResource::application_name.get());
    QPointer<WindowManager> guard(this);
    QTTools::ShowMessageBox(
        title, "exit_1", SaveChangesQuestion(),
        QFlags<QTTools::StandardButton>(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
        [guard, exit_function](QTTools::StandardButton answer, PopupInfo answer_popup)
        {
            if (guard.isNull())
                return;
            if (answer == QMessageBox::Discard)
            {
                if (exit_function)
                    exit_function();
                return;
            }
            if (answer != QMessageBox::Save)
                return;
            WindowManager* self = guard.data();
            // The save runs in the thread's job, while exit_function and the Save As dialog are
            // posted back to the window manager's thread, since Qt widgets may be used only on the
            // GUI thread.
            self->startExitThread(
                [self, guard, exit_function, answer_popup]()
                {
                    ProjectFileManager* files = self->m_model_manager->projectFileManager();
                    SaveOptions options;
                    options.popup = answer_popup;
                    options.save_now = true;
                    bool const saved = files != nullptr && files->userSaveProject(options);
                    if (saved)
                    {
                        QTTools::postToThread(
                            [guard, exit_function]()
                            {
                                if (!guard.isNull() && exit_function)
                                    exit_function();
                            },
                            static_cast<QObject*>(self));
                        return;
                    }
                    QTTools::postToThread(
                        [guard, answer_popup]()
                        {
                            if (guard.isNull())
                                return;
                            // Must be set before Save As opens: saveProjectTo reads it once a
                            // target is chosen, and then writes the project and exits instead of
                            // making an ordinary save.
                            guard->m_is_exiting = true;
                            guard->saveProjectAs(answer_popup);
                        },
                        static_cast<QObject*>(self));
                });
        },
        placement);
}

// --- The end ----------------------------------------------------------------------------------------

void WindowManager::RunExitStep(char const* step, std::function<void()> const& job)
{
    // No exception leaves this method, so a failing step cannot keep the later ones from running.
    // A step "unit settings" that throws with the text "disk full" is logged as: Exit step "unit
    // settings" failed: disk full. Without a log the line goes to stderr.
    try
    {
        job();
        return;
    }
    catch (std::exception const& error)
    {
        String const line = String("Exit step \"") + step + "\" failed: " + error.what();
        if (InfoPipe* log = QTTools::log())
            log->addMessage(line, 100);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    catch (...)
    {
        // Reached by thrown objects that do not derive from std::exception, which carry no text to
        // report.
        String const line = String("Exit step \"") + step + "\" failed";
        if (InfoPipe* log = QTTools::log())
            log->addMessage(line, 100);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void WindowManager::baseExitSteps(bool, Buffer<String> const&)
{
    // Each job has its own RunExitStep, so a new step should be added the same way and not share a
    // job with another: a throw skips the rest of its own job.
    RunExitStep("main window callback",
                [this]()
                {
                    if (m_main_window_callback)
                        m_main_window_callback(nullptr);
                });
    RunExitStep("steps recorder", []() { StepsRecorder::DefaultInstance().end(); });
    RunExitStep("user settings", []() { ApplicationResource::SaveUserOptions(true); });
    RunExitStep("design settings", []() { DesignSettings::defaultSettings().saveINIOptions(false); });
    RunExitStep("unit settings", []() { UnitManager::DefaultManager().saveINIOptions(false); });
    RunExitStep("unsaved project folder",
                [this]()
                {
                    if (m_model_manager != nullptr && m_model_manager->projectFileManager() != nullptr)
                        m_model_manager->projectFileManager()->discardUnsavedFolder();
                });
}

void WindowManager::exit(bool relaunch, Buffer<String> const& arguments)
{
    // The steps come first because they still use the model manager and the settings, which must
    // be written before the application closes.
    baseExitSteps(relaunch, arguments);
    closeApplication(relaunch, arguments);
}
} // namespace KALTO
