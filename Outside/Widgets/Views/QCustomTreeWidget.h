#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <QTreeWidget>
#include <vector>

namespace KALTO
{
/// One node of a QCustomTreeWidget: a translated label, an id (need not be unique; may be empty), the
/// name of an icon (empty: none) and the nodes below it.
struct QCustomTreeNode
{
    TranslatedString label;
    String id;
    String icon;
    // A vector: a node's own type is incomplete where its children are declared.
    std::vector<QCustomTreeNode> children;
};
KALTO_RELOCATABLE(QCustomTreeNode);

/// A tree of labelled nodes in which the user selects several (Ctrl and Shift clicks). User-interface
/// thread only.
///
/// Only a user's change of the selection emits selectionEditedSignal; filling the tree emits nothing.
/// Every node given is shown, repeated ids too. Labels follow language changes.
class QCustomTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    explicit QCustomTreeWidget(QWidget* parent = nullptr);

    /// Replaces every node by the given ones; nothing is selected afterwards.
    void setup(Buffer<QCustomTreeNode> const& nodes);
    /// The ids of the selected nodes in tree order (depth first, parents before their children).
    [[nodiscard]] Buffer<String> selectedIDs() const;

  signals:
    /// The user changed the selection.
    void selectionEditedSignal();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    template <class Nodes> void addNodes(Nodes const& nodes, QTreeWidgetItem* parent);
    void retranslate();

    // Labels by the index kept in each item, so that they can be shown again in a new language.
    std::vector<TranslatedString> m_labels;
    bool m_filling = false;
};
} // namespace KALTO
