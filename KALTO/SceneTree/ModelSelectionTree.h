#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <QItemSelection>
#include <QTreeView>

namespace KALTO
{
class Button;
class ProxyModelViewFilter;
class QTModelManager;

/// A compact check-box tree of the project's models in which the user ticks what an operation takes (the
/// models an export writes, for instance). Rows are checked, not selected; an options button at the header's
/// right end and a right click open a menu of quick ways to check models by kind and to expand the tree.
/// User-interface thread only.
class ModelSelectionTree : public QTreeView
{
    Q_OBJECT

  public:
    explicit ModelSelectionTree(QWidget* parent = nullptr);
    ModelSelectionTree(QTModelManager* manager, QWidget* parent = nullptr);
    ModelSelectionTree(ProxyModelViewFilter* filter, bool owns_filter, QWidget* parent = nullptr);
    ~ModelSelectionTree() override;

    /// Shows a new check-box filter over the manager's scene, owned by the tree.
    void setModelManager(QTModelManager* manager);
    /// Shows the filter as it is set up; the tree deletes it later when owns_filter is true.
    void setFilter(ProxyModelViewFilter* filter, bool owns_filter);
    [[nodiscard]] ProxyModelViewFilter* filter() const { return m_filter; }
    /// Null without a filter.
    [[nodiscard]] QTModelManager* manager() const;
    [[nodiscard]] Buffer<UUID> getSelectedModelRoots() const;
    [[nodiscard]] Buffer<UUID> getModelRoots() const;
    void setSelectedModelRoots(Buffer<UUID> const& ids, bool visible_only);
    void selectAllVisible();
    void setHeader(TranslatedString const& title, String const& icon);
    /// Opens the tree down to the partly checked rows (depth 2 when there is none).
    void expandSelected();

  signals:
    void checkStateChanged();

  public slots:
    void selectionChanged(QItemSelection const& selected, QItemSelection const& deselected) override;
    void updateFocus(UUID id, bool focussed);
    void updateModel(UUID id);
    void updateSelection(UUID id, bool selected);
    void contextMenu(QPoint const& position);
    void onExpandedSlot(QModelIndex const& index);
    void onCollapsedSlot(QModelIndex const& index);
    void clickedSlot(QModelIndex const& index);

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void setupFilter(ProxyModelViewFilter* filter);
    void initialize();

  private:
    void placeOptionsButton();
    void replaceFilter(ProxyModelViewFilter* filter, bool owns_filter);

    ProxyModelViewFilter* m_filter = nullptr;
    Button* m_options_button = nullptr;
    bool m_owns_filter = true;
};
} // namespace KALTO
