#pragma once

#include "Base/Text/TranslatedString.h"

#include <QToolBox>
#include <vector>

namespace KALTO
{
/// A tool box whose page changes, by the user or from code, are told by currentTabChangedSignal, and
/// whose page titles may be translated texts that follow language changes. User-interface thread only.
class QCustomToolBox : public QToolBox
{
    Q_OBJECT

  public:
    explicit QCustomToolBox(QWidget* parent = nullptr);

    /// Sets the title of the page at the index; an index outside is ignored.
    void setPageTitle(int index, TranslatedString const& title);

  signals:
    void currentTabChangedSignal(int index);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Translated titles by page widget; pages titled by a form keep their text.
    std::vector<std::pair<QWidget const*, TranslatedString>> m_titles;
};
} // namespace KALTO
