/*
 * Sets up a property table with a name column, three position columns and a button column that
 * deletes the row's object. The model manager is looked up when a button is pressed, not while the
 * table is built. A handler on the header raises the table's minimum width as columns change size.
 */
#include "KALTO/Commands/GeoReferenceTable.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/ModelTableColumnSpec.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

namespace KALTO
{
GeoReferenceTable::GeoReferenceTable(QWidget* parent) : DesignPropertyTable(parent)
{
    setup();
    setWindowTitle(_t("References").translation().c_str());
    DesignTableModel* const columns = tableModel();
    DesignParameter name(DesignProperty::NAME, 0xFFFFFFFFu);
    name.setCustomDisplayName(TranslatedString(String(" ")));
    columns->addColumn(name, true);
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        columns->addColumn(DesignParameter(DesignParameter::SpecialParameter::POSITION, axis), true);
    // The button column is titled "Delete" as its buttons are.
    ModelTableColumnSpec remove(_t("Delete"), String(),
                                [this](UUID id)
                                {
                                    // With no model manager set the button does nothing.
                                    if (m_model_manager == nullptr)
                                        return;
                                    // The scene is changed under the write lock, which the guard
                                    // holds until the handler returns.
                                    WLock const guard = m_model_manager->writeLock();
                                    m_model_manager->deleteObject(id);
                                });
    remove.title = _t("Delete");
    remove.may_edit = false;
    columns->addColumn(remove);
    setEditable(true);

    // The table keeps the width of all its columns: none is cut or left to a sideways scroll.
    DesignPropertyTableView* const table = view();
    auto const keep_columns_whole = [table]()
    {
        // Room for the vertical scroll bar is counted even while it is hidden. Columns of 400 in
        // total, a frame of 1 and a bar of 16 give 400 + 2 + 16 = 418.
        int const bar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table->verticalScrollBar());
        table->setMinimumWidth(table->horizontalHeader()->length() + 2 * table->frameWidth() + bar);
    };
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, keep_columns_whole);
    // Called once by hand, as the signal reports only later changes of width.
    keep_columns_whole();
}
} // namespace KALTO
