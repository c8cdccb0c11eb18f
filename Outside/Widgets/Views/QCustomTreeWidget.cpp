/*
 * Builds a tree of items from nested nodes and reports which ones the user has selected. setup
 * stores each node's id in its item, together with an index into m_labels; selectedIDs reads the
 * ids back, and a language change uses the index to find the label to translate again. While setup
 * runs, m_filling holds back the selection signal.
 */
#include "Outside/Widgets/Views/QCustomTreeWidget.h"

#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QHeaderView>

namespace KALTO
{
namespace
{
constexpr int s_tree_id_role = Qt::UserRole;
constexpr int s_tree_label_role = Qt::UserRole + 1;

void CollectSelectedTreeIDs(QTreeWidgetItem const* item, Buffer<String>& ids)
{
    // The item itself is taken before its children, which gives the ids their depth-first order.
    if (item->isSelected())
    {
        String id;
        StringStream<QString>::toString(item->data(0, s_tree_id_role).toString(), id);
        ids.add(id);
    }
    for (int i = 0; i < item->childCount(); i++)
        CollectSelectedTreeIDs(item->child(i), ids);
}
} // namespace

QCustomTreeWidget::QCustomTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this]()
            {
                // Qt raises the same signal for changes made by code, so the flag is what
                // separates those made in setup from later ones.
                if (!m_filling)
                    emit selectionEditedSignal();
            });
}

void QCustomTreeWidget::setup(Buffer<QCustomTreeNode> const& nodes)
{
    // Set before clear, because removing selected items can itself change the selection.
    m_filling = true;
    clear();
    m_labels.clear();
    addNodes(nodes, nullptr);
    expandAll();
    m_filling = false;
}

// A template because the top level arrives as a Buffer and the children as a std::vector.
template <class Nodes> void QCustomTreeWidget::addNodes(Nodes const& nodes, QTreeWidgetItem* parent)
{
    for (QCustomTreeNode const& node : nodes)
    {
        // An item made with a parent item or with the tree is owned by it, so clear deletes it
        // later.
        QTreeWidgetItem* const item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        TranslatedString label = node.label;
        label.retranslate();
        item->setText(0, StringStream<QString>::fromString(label.translation()));
        item->setData(0, s_tree_id_role, StringStream<QString>::fromString(node.id));
        // The size before push_back is the position the label is about to take: the first node
        // gets 0, the next one 1.
        item->setData(0, s_tree_label_role, static_cast<int>(m_labels.size()));
        m_labels.push_back(label);
        if (!node.icon.isEmpty())
            item->setIcon(0, QTIconManager::GetIconResourceBlocking(node.icon));
        addNodes(node.children, item);
    }
}

Buffer<String> QCustomTreeWidget::selectedIDs() const
{
    Buffer<String> ids;
    for (int i = 0; i < topLevelItemCount(); i++)
        CollectSelectedTreeIDs(topLevelItem(i), ids);
    return ids;
}

void QCustomTreeWidget::retranslate()
{
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it)
    {
        bool ok = false;
        int const index = (*it)->data(0, s_tree_label_role).toInt(&ok);
        // Items without a usable index keep their text.
        if (!ok || index < 0 || static_cast<std::size_t>(index) >= m_labels.size())
            continue;
        m_labels[index].retranslate();
        (*it)->setText(0, StringStream<QString>::fromString(m_labels[index].translation()));
    }
}

void QCustomTreeWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QTreeWidget::changeEvent(event);
}
} // namespace KALTO
