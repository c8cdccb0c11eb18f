/*
 * Edits a list of connection forwardings in a table and keeps it in a JSON file. m_forwardings
 * owns the objects and feeds both sides: updateTable builds the rows from it, the cell widgets
 * write edits straight into their forwarding, and toJSON reads the forwardings when the list is
 * saved. Loading runs the other way, from ForwardingFile through addEntries to a new table. The
 * cell widgets' callbacks hold raw pointers, so code that removes forwardings has to rebuild the
 * table before deleting them.
 */
#include "DevicePanels/Forwarding/ConnectionForwardingDialog.h"

#include "Base/Application/FileResource.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"
#include "DevicePanels/Connections/ConnectionWidget.h"
#include "DevicePanels/Forwarding/ForwardingFile.h"
#include "Outside/Hardware/Connections/ConnectionForwarding.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// The direction choices, in the order of the mode combo.
enum ForwardingModeIndex
{
    forwarding_both = 0,
    forwarding_a_to_b = 1,
    forwarding_b_to_a = 2,
    forwarding_none = 3
};

// Turns the two direction flags into a combo index. Both flags must be tested together first,
// since either single test would also match a two-way forwarding. A to B alone gives 1, neither
// direction gives 3.
int ForwardingModeOf(ConnectionForwarding const& forwarding)
{
    if (forwarding.forwardAToB() && forwarding.forwardBToA())
        return forwarding_both;
    if (forwarding.forwardAToB())
        return forwarding_a_to_b;
    if (forwarding.forwardBToA())
        return forwarding_b_to_a;
    return forwarding_none;
}

// Without an application log the warning is dropped.
void WarnForwarding(TranslatedString const& warning)
{
    if (InfoPipe* const log = QTTools::log())
        log->addMessage(warning, 50);
}
} // namespace

ConnectionForwardingDialog::ConnectionForwardingDialog(QWidget* parent)
    : QWidget(parent), m_table(new QTableWidget(this)), m_new_button(new Button(this)),
      m_clear_button(new Button(this)), m_save_button(new Button(this))
{
    setWindowTitle(StringStream<QString>::fromString(_t("Connections").translation()));
    auto* const column = new QVBoxLayout(this);
    column->addWidget(m_table);
    m_new_button->setup(_t("New"), String("plus"),
                        [this](Button*)
                        {
                            // The new forwarding is owned by the list from here on; it is not
                            // opened until its row's button is pressed.
                            m_forwardings.add(new ConnectionForwarding(QTTools::log()));
                            updateTable();
                        });
    column->addWidget(m_new_button);
    auto* const row = new QHBoxLayout();
    m_clear_button->setup(_t("Clear"), String(), [this](Button*) { clearAll(); });
    m_save_button->setup(_t("Save"), String(), [this](Button*) { save(); });
    row->addWidget(m_clear_button);
    row->addWidget(m_save_button);
    column->addLayout(row);

    // A missing file is the normal first start: the list stays empty and no warning is logged.
    File const file = defaultJSONFile();
    if (file.exists())
    {
        ForwardingFile::ReadResult const read = ForwardingFile::ReadFile(file);
        // Entries read before the damage are added even when the warning follows. Those marked
        // open are opened here, while the window is still being constructed.
        addEntries(read.entries);
        if (read.damaged)
        {
            TranslatedString warning =
                _t("The connection forwarding file [file] is damaged; it was read up to the damage.");
            warning.replace(String("[file]"), file.getPath());
            WarnForwarding(warning);
        }
    }
    updateTable();
}

ConnectionForwardingDialog::~ConnectionForwardingDialog()
{
    // The rows' widgets point at the forwardings: they go first.
    m_table->setRowCount(0);
    for (ConnectionForwarding* forwarding : m_forwardings)
        delete forwarding;
}

File ConnectionForwardingDialog::defaultJSONFile() const
{
    File file = FileResource::PathToUserSettings();
    file += String(ForwardingFile::FileName);
    return file;
}

JSONNode ConnectionForwardingDialog::toJSON()
{
    JSONNode root;
    for (ConnectionForwarding* forwarding : m_forwardings)
    {
        ForwardingEntry entry;
        // Records whether the forwarding is open at this moment, which may differ from what the
        // file said when it was read.
        entry.open = forwarding->isOpen();
        entry.address_a = forwarding->aConnectionInfo().address;
        entry.address_b = forwarding->bConnectionInfo().address;
        entry.type_a = forwarding->aConnectionInfo().type;
        entry.type_b = forwarding->bConnectionInfo().type;
        entry.forward_a_to_b = forwarding->forwardAToB();
        entry.forward_b_to_a = forwarding->forwardBToA();
        String name;
        // The uuid serves as the entry's name in the file. Reading ignores that name, so it does
        // not come back as the uuid of the loaded forwarding.
        StringStream<UUID>::toString(forwarding->uuid(), name);
        ForwardingFile::AddEntry(root, name, entry);
    }
    return root;
}

// Adds to the list without clearing it: a tree with two good entries read into a list of three
// leaves five rows. Call clearAll first to replace the list.
void ConnectionForwardingDialog::fromJSON(JSONNode const& node)
{
    ForwardingFile::ReadResult const read = ForwardingFile::Read(node);
    addEntries(read.entries);
    if (read.damaged)
        WarnForwarding(_t("A connection forwarding entry is damaged; the entries after it were not read."));
    updateTable();
}

// Does not touch the table, so callers must run updateTable afterwards.
void ConnectionForwardingDialog::addEntries(std::vector<ForwardingEntry> const& entries)
{
    for (ForwardingEntry const& entry : entries)
    {
        auto* const forwarding =
            new ConnectionForwarding(ForwardingFile::RecordOf(entry.type_a, entry.address_a),
                                     ForwardingFile::RecordOf(entry.type_b, entry.address_b), QTTools::log());
        // The directions are set before opening, so the forwarding never runs with directions
        // other than those of its entry.
        forwarding->setForwardAToB(entry.forward_a_to_b);
        forwarding->setForwardBToA(entry.forward_b_to_a);
        // The result of open is not checked: the forwarding is listed either way, and its row
        // shows what isOpen reports.
        if (entry.open)
            forwarding->open(true);
        m_forwardings.add(forwarding);
    }
}

void ConnectionForwardingDialog::clearAll()
{
    // The copy keeps the pointers while the list is emptied and the rows are removed; only then
    // are the forwardings closed and released. Deleting them first would leave row callbacks with
    // dangling pointers.
    Buffer<ConnectionForwarding*> const removed = m_forwardings;
    m_forwardings.clear();
    updateTable();
    for (ConnectionForwarding* forwarding : removed)
    {
        forwarding->close();
        // Deletion waits until control returns to the event loop, so a call still running in the
        // forwarding can finish.
        forwarding->deleteLater();
    }
}

void ConnectionForwardingDialog::save()
{
    File file = defaultJSONFile();
    // Any failure is turned into a log message here, because this runs from a button's callback
    // and Qt does not support exceptions passing through its event handling.
    try
    {
        toJSON().write(file);
    }
    catch (...)
    {
        TranslatedString warning = _t("The connection forwarding file [file] could not be written.");
        warning.replace(String("[file]"), file.getPath());
        if (InfoPipe* const log = QTTools::log())
            log->addMessage(warning, 150);
    }
}

void ConnectionForwardingDialog::updateTable()
{
    // Rows are rebuilt from nothing, so no cell widget outlives its forwarding.
    m_table->clearContents();
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(m_forwardings.size()));
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels({StringStream<QString>::fromString(_t("Connection A").translation()),
                                        StringStream<QString>::fromString(_t("Mode").translation()),
                                        StringStream<QString>::fromString(_t("Connection B").translation()),
                                        StringStream<QString>::fromString(_t("Active").translation())});
    // Row i shows m_forwardings[i]. The callbacks capture the forwarding's pointer rather than the
    // row number, so they stay correct when entries are appended and the rows rebuilt.
    for (std::uint32_t i = 0; i < m_forwardings.size(); ++i)
    {
        ConnectionForwarding* const forwarding = m_forwardings[i];
        int const row = static_cast<int>(i);

        auto* const a = new ConnectionWidget();
        // Filled before the signal is connected, so that showing the stored connection does not
        // write it back into the forwarding.
        a->setConnection(forwarding->aConnectionInfo());
        connect(a, &ConnectionWidget::connectionModifiedSignal, this,
                [this, a, forwarding]()
                {
                    forwarding->setAConnectionInfo(a->connectionInfo());
                    m_table->resizeColumnsToContents();
                });
        m_table->setCellWidget(row, 0, a);

        auto* const mode = new QCustomComboBox();
        // The order must match ForwardingModeIndex. Connection A stands in the column to the left
        // and B to the right, so the right arrow at index 1 means A to B.
        mode->setup(_t("Forward Mode"), Buffer<TranslatedString>{_t("↔"), _t("→"), _t("←"), _t("☒")});
        mode->setFixedWidth(50);
        mode->setCurrentIndex(ForwardingModeOf(*forwarding));
        connect(mode, &QCustomComboBox::edited, this,
                [mode, forwarding]()
                {
                    int const chosen = mode->currentIndex();
                    // Index 0 sets both flags, 2 clears A to B and sets B to A, and 3 clears both.
                    // The change applies to the live forwarding at once but reaches the file only
                    // on saving.
                    forwarding->setForwardAToB(chosen == forwarding_both || chosen == forwarding_a_to_b);
                    forwarding->setForwardBToA(chosen == forwarding_both || chosen == forwarding_b_to_a);
                });
        m_table->setCellWidget(row, 1, mode);

        auto* const b = new ConnectionWidget();
        b->setConnection(forwarding->bConnectionInfo());
        connect(b, &ConnectionWidget::connectionModifiedSignal, this,
                [this, b, forwarding]()
                {
                    forwarding->setBConnectionInfo(b->connectionInfo());
                    m_table->resizeColumnsToContents();
                });
        m_table->setCellWidget(row, 2, b);

        auto* const active = new Button();
        active->setup(_t("A"), String(),
                      [forwarding](Button* button)
                      {
                          // The button ends up showing what open returned: if it gives false, the
                          // button goes back to unchecked instead of claiming an active
                          // forwarding.
                          if (button->isChecked())
                              button->setChecked(forwarding->open(true));
                          else
                              forwarding->close();
                      });
        active->setCheckable(true);
        active->setButtonState(Button::e_text_beside_icon_flat);
        active->setChecked(forwarding->isOpen());
        m_table->setCellWidget(row, 3, active);
    }
    m_table->resizeColumnsToContents();
}
} // namespace KALTO
