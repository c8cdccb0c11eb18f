#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Settings/JSONNode.h"

#include <QWidget>
#include <vector>

class QTableWidget;

namespace KALTO
{
class Button;
class ConnectionForwarding;
struct ForwardingEntry;

/// The list of connection forwardings: each row names connection A and connection B, chooses the direction and
/// switches the forwarding on or off. "Save" writes the list to "connection_forwarding.json" in the user settings
/// folder, which the window reads when it opens. Forwardings run while the window exists. User-interface thread.
class ConnectionForwardingDialog : public QWidget
{
    Q_OBJECT

  public:
    /// Reads the file when it exists. A damaged file never stops the window: the entries before the damage are
    /// listed and a warning naming the file goes to the application log.
    explicit ConnectionForwardingDialog(QWidget* parent = nullptr);
    ~ConnectionForwardingDialog() override;

    [[nodiscard]] File defaultJSONFile() const;
    /// The list as the file holds it.
    [[nodiscard]] JSONNode toJSON();
    /// Appends the forwardings the tree describes (up to a damaged entry), opens those marked open and rebuilds
    /// the table.
    void fromJSON(JSONNode const& node);
    /// Closes every forwarding and empties the list.
    void clearAll();
    void updateTable();

    [[nodiscard]] Buffer<ConnectionForwarding*> const& forwardings() const { return m_forwardings; }
    [[nodiscard]] QTableWidget* table() const { return m_table; }
    [[nodiscard]] Button* newButton() const { return m_new_button; }
    [[nodiscard]] Button* clearButton() const { return m_clear_button; }
    [[nodiscard]] Button* saveButton() const { return m_save_button; }

  private:
    void addEntries(std::vector<ForwardingEntry> const& entries);
    void save();

    Buffer<ConnectionForwarding*> m_forwardings;
    QTableWidget* m_table;
    Button* m_new_button;
    Button* m_clear_button;
    Button* m_save_button;
};
} // namespace KALTO
