/*
 * Fills a table with file models and turns files picked in a dialog into new ones. setupFileTable
 * gives the table its column, filter and button before any ids are set; the ids then come from the
 * manager by type or, with m_parent set, from the parent's children. Adding runs from the button
 * through onAddNew, which opens the chooser, to addChosenFiles, which registers each object with
 * the manager. No row is inserted here: it follows from the manager's signal.
 */
#include "KALTO/Tables/FileModelTable.h"

#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/TableParent.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHeaderView>

namespace KALTO
{
FileModelTable::FileModelTable(QWidget* parent) : DesignPropertyTable(parent)
{
    setupFileTable();
    setWindowTitle(StringStream<QString>::fromString(_t("Files").translation()));
}

FileModelTable::FileModelTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    setupFileTable();
    // The list is not passed through the added filter, so the ids must already be of the right
    // type.
    Buffer<UUID> const ids =
        manager != nullptr ? manager->getModelIDsByType(FileResourceModel::TypeName()) : Buffer<UUID>();
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
    setWindowTitle(StringStream<QString>::fromString(_t("Files").translation()));
}

void FileModelTable::setupFileTable()
{
    m_model->addColumn(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), false);
    m_view->horizontalHeader()->hide();
    // m_parent is read at each call, so binding another parent later needs no new filter.
    m_model->setAddedFilter(
        [this](Model const& model)
        { return TableParent::Accepts(m_parent, model) && model.isOfType(FileResourceModel::TypeName()); });
    addNewButton([this](Button* button) { onAddNew(button); }, _t("Add New"), "plus");
}

void FileModelTable::setModelManager(QTModelManager* manager)
{
    m_model_manager = manager;
    m_model->setModelManager(manager);
    m_search->setManager(manager);
    // A bound parent decides the rows even when another manager is passed in. Unbound and with a
    // null manager, search and table both get an empty list.
    Buffer<UUID> ids;
    if (m_parent)
        ids = TableParent::ChildIDs(m_parent, {FileResourceModel::TypeName()});
    else if (manager != nullptr)
        ids = manager->getModelIDsByType(FileResourceModel::TypeName());
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
    showSearch(!m_parent);
}

void FileModelTable::setFileModelParent(DynamicPointer<QTDesignObject> const& parent)
{
    m_parent = parent;
    m_view->setColumnHidden(1, static_cast<bool>(m_parent));
    // m_parent is set first because setModelManager reads it to choose the rows and to show or
    // hide the search.
    setModelManager(m_parent ? m_parent->manager() : m_model_manager);
}

void FileModelTable::onAddNew(Button* button)
{
    // The chooser is made and connected once, then reused; connecting at each press would add
    // every chosen file several times.
    if (m_file_chooser == nullptr)
    {
        File state = FileResource::PathToUserSettings();
        state.append(String("past_files.ini"));
        m_file_chooser = new FileChooserDialog(state, false, this);
        // The QPointer turns null if the button is destroyed before the dialog finishes, so the
        // handler holds no dangling pointer.
        QPointer<Button> const origin(button);
        connect(
            m_file_chooser, &FileChooserDialog::finishedSignal, m_file_chooser,
            [this, origin]() { addChosenFiles(origin); }, Qt::DirectConnection);
        FileFormat format(UUID::CreateUUID("ASCII"));
        format.name = _t("File");
        format.description = _t("General File");
        format.extension = ".*";
        format.icon = "Imports/txt";
        format.read_supported = true;
        format.write_supported = true;
        m_file_chooser->setOptions(Buffer<FileFormat>{format}, false);
    }
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first);
    m_file_chooser->autoShowDialog(popup);
}

void FileModelTable::addChosenFiles(QPointer<Button> const& origin)
{
    for (File const& file : m_file_chooser->getSelected())
    {
        if (m_model_manager == nullptr)
            break;
        // The lock lasts for one pass of the loop, so other threads can get in between two files.
        WLock const lock = m_model_manager->writeLock();
        if (m_parent)
        {
            Model const parent = TableParent::ModelOf(m_parent);
            if (!parent.isValid())
                continue;
            // The child gets its name and file before addModel, so whoever hears of it finds it
            // complete.
            FileResourceModel const model(parent.createChild());
            model.setProperty(DesignProperty::NAME, file.getPath(File::NAME));
            model.setFile(file);
            m_model_manager->addModel(model);
            parent.updateDesignModifiedTime(Time::SystemTime());
        }
        else
        {
            FileResourceModel const model(Scene(file, nullptr));
            model.setFile(file);
            m_model_manager->addModel(model);
        }
    }
    QTTools::HideDialog(m_file_chooser, PopupInfo(origin.data()));
}
} // namespace KALTO
