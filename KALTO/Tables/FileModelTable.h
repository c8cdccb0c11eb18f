#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/Tables/DesignPropertyTable.h"

#include <QPointer>

namespace KALTO
{
class Button;
class FileChooserDialog;
class QTDesignObject;

/// The file models of the project (objects that stand for an attached file), by name, with "Add New":
/// each file chosen becomes a new file model. Bound to a parent object, the table lists and makes only the
/// parent's direct file-model children, without a search line; unbound, it lists every file model. The
/// chooser keeps its state in "past_files.ini" of the user settings folder. New rows come with the model
/// manager's announcements. User-interface thread only.
class FileModelTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    explicit FileModelTable(QWidget* parent);
    FileModelTable(QTModelManager* manager, QWidget* parent);

    void setModelManager(QTModelManager* manager) override;
    /// Binds the table to the parent and takes its model manager; an empty pointer unbinds it (every
    /// file model, the search shown) and keeps the manager.
    void setFileModelParent(DynamicPointer<QTDesignObject> const& parent);
    [[nodiscard]] DynamicPointer<QTDesignObject> const& fileModelParent() const { return m_parent; }
    /// The file chooser; null before the first "Add New".
    [[nodiscard]] FileChooserDialog* fileChooser() const { return m_file_chooser; }

  protected:
    void onAddNew(Button* button);
    void setupFileTable();

  private:
    /// Makes one file model per chosen file, in order, then hides the chooser.
    void addChosenFiles(QPointer<Button> const& origin);

    DynamicPointer<QTDesignObject> m_parent;
    FileChooserDialog* m_file_chooser = nullptr;
};
} // namespace KALTO
