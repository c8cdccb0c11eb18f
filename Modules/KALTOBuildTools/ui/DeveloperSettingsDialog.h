#pragma once

#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui
{
class DeveloperSettingsDialog;
}

namespace KALTO
{
class Button;
class FileChooserDialog;
class QTModelManager;
class QTResourceListener;
class Scene;

/// The "Developer" page of the settings dialog and of the first-run wizard: the build profile, the Git,
/// Qt and MSBuild paths, "Build KALTO From Source" and the four platform folders. Every field edits its
/// value directly (user options and user environment variables are written at once); the Download and
/// Generate buttons of the folders add a ready-made workflow to the project and open its properties.
///
/// Environment variables are written only through their watchers; a chosen path that no environment
/// variable can hold (a line break) is refused with a message and nothing changes. Pages open from fixed
/// addresses only. User-interface thread only.
class DeveloperSettingsDialog : public QWidget
{
    // For qobject_cast and findChild only: the page has no signals or slots of its own.
    Q_OBJECT

  public:
    DeveloperSettingsDialog(QTModelManager* manager, QWidget* parent);
    ~DeveloperSettingsDialog() override;

    /// The form's widgets (for placement and tests).
    [[nodiscard]] Ui::DeveloperSettingsDialog const& form() const { return *m_form; }
    /// The chooser of the Browse buttons; null before the first browse.
    [[nodiscard]] FileChooserDialog* fileChooser() const { return m_file_chooser; }
    /// The address the Checkout Source workflow clones.
    [[nodiscard]] static String SourceRepository();

  private:
    void init();
    void browse(TranslatedString const& title, Resource<String>* target, Button* button, String const& extension);
    void onFileChosen();
    /// Adds the ready-made workflow of the button and shows it.
    void addCheckoutSource(Button* button);
    void addSingleAction(BuildAction kind, char const* name, Button* button);
    void showReadyMade(Scene const& scene, Button* button);
    void updateSourceRow(bool visible);

    Resource<String>* m_browse_target = nullptr;
    FileChooserDialog* m_file_chooser = nullptr;
    QTModelManager* m_manager;
    std::unique_ptr<Ui::DeveloperSettingsDialog> m_form;
    QTResourceListener* m_source_listener = nullptr;
};
} // namespace KALTO
