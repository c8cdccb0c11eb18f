/*
 * Shows the state, progress and log messages of one connection as a coloured bar beside or above a
 * title and a message. setSensor ties the widget to a connection: state changes arrive through a
 * queued signal and end in setConnectionState, while the widget joins the connection's log as a
 * stream for its messages. addMessage and setProgress only post their work to the widget, so the
 * labels and the bar are changed later. If the connection has no log, the widget lends it one and
 * must take it back before deleting it. In log mode states are ignored and messages take the place
 * of the title.
 */
#include "DevicePanels/Status/ConnectionStatusWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Logging/Log.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// A kind rather than a colour, so the colour is read from ColorOptions at the moment it is shown.
enum class StatusColorKind
{
    valid,
    warning,
    error
};

/// What the widget shows for a state: its text (empty: leave the bar's text), whether the bar is busy unless a
/// progress runs (else full) and its colour.
struct StatusLook
{
    char const* text;
    bool busy;
    StatusColorKind color;
};

// State 2, for example, gives "Testing", a busy bar and the warning colour. A number not listed
// gives no text, so the bar keeps its last text but turns full and takes the error colour.
StatusLook LookOfConnectionState(ConnectionState state)
{
    switch (static_cast<std::uint32_t>(state))
    {
    case 0:
        return {"No Connection", false, StatusColorKind::warning};
    case 1:
        return {"Valid", false, StatusColorKind::valid};
    case 2:
        return {"Testing", true, StatusColorKind::warning};
    case 3:
        return {"Attempting", true, StatusColorKind::warning};
    case 4:
        return {"Invalid", false, StatusColorKind::error};
    case 5:
        return {"No Response", false, StatusColorKind::error};
    case 6:
        return {"No Service", false, StatusColorKind::error};
    case 7:
        return {"Permission Denied", false, StatusColorKind::error};
    case 8:
        return {"Error", false, StatusColorKind::error};
    case 9:
        return {"Resetting", true, StatusColorKind::warning};
    case 10:
        return {"Initializing", true, StatusColorKind::warning};
    case 11:
        return {"Timeout", false, StatusColorKind::error};
    case 12:
        return {"Invalid", false, StatusColorKind::error};
    default:
        return {nullptr, false, StatusColorKind::error};
    }
}

RGBColor StatusColorOf(StatusColorKind kind)
{
    switch (kind)
    {
    case StatusColorKind::valid:
        return ColorOptions::valid_color.get();
    case StatusColorKind::warning:
        return ColorOptions::warning_color.get();
    case StatusColorKind::error:
        break;
    }
    return ColorOptions::error_color.get();
}

/// The translation in capitals, as a text that is shown as it stands.
TranslatedString CapitalStatusText(char const* english)
{
    // The text is looked up as written in the table and put in capitals afterwards, so the lookup
    // does not depend on the capitals.
    return TranslatedString(String(), _t(english).translation().toUpper());
}

// NaN stands for a busy bar and is unequal to itself, so a plain comparison would take every
// repeated busy report for a change.
bool SameProgress(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b;
}
} // namespace

ConnectionStatusWidget::ConnectionStatusWidget(QWidget* parent)
    : QWidget(parent), m_title_label(new QCustomLabel(this)), m_message_label(new QCustomLabel(this)),
      m_progress_bar(new ProgressWidget(this)), m_progress(std::numeric_limits<float>::quiet_NaN()),
      m_outer(new QHBoxLayout(this))
{
    // Device texts and names are never read as markup.
    m_title_label->setTextFormat(Qt::PlainText);
    m_message_label->setTextFormat(Qt::PlainText);
    m_outer->setContentsMargins(0, 0, 0, 0);
    auto* const bar_column = new QVBoxLayout();
    auto* const text_column = new QVBoxLayout();
    m_outer->addLayout(bar_column, 1);
    m_outer->addLayout(text_column, 1);
    m_progress_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bar_column->addWidget(m_progress_bar);
    text_column->setSpacing(0);
    // This spacer and the one at the end share the spare height, which keeps the two labels
    // together in the middle.
    text_column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    text_column->addWidget(m_title_label);
    m_message_label->setWordWrap(true);
    m_message_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    text_column->addWidget(m_message_label);
    text_column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setBarText(TranslatedString(String(), String(" ")));

    // The title font is enlarged by 1.2 except in mobile mode, where the factor is 1.0; the same
    // rule is applied once directly below for the start.
    auto* const mode_listener = new QTResourceListener(
        [this]()
        { m_title_label->setFontMultiplier(WidgetOptions::widget_mode.value.get() == e_mobile ? 1.0f : 1.2f); },
        this);
    WidgetOptions::widget_mode.value.addListener(mode_listener, true);
    m_title_label->setFontMultiplier(WidgetOptions::widget_mode.value.get() == e_mobile ? 1.0f : 1.2f);

    m_progress.store(1.0f);
    m_progress_bar->setPercent(1.0);
}

ConnectionStatusWidget::~ConnectionStatusWidget()
{
    // No log may reach this object while it is torn down.
    detachFromAllPipes();
    // A lent log is taken from the connection before it is deleted, or the connection would keep a
    // dangling pointer.
    if (m_owns_log)
    {
        if (m_connection)
            m_connection->setLog(nullptr);
        releaseOwnLog();
    }
}

// A connection that is still alive must have let go of the log before this is called.
void ConnectionStatusWidget::releaseOwnLog()
{
    delete m_own_log;
    m_own_log = nullptr;
    m_owns_log = false;
}

void ConnectionStatusWidget::setBarText(TranslatedString const& text)
{
    m_progress_bar->progressBar()->setMessage(text);
}

void ConnectionStatusWidget::setFull()
{
    m_progress.store(1.0f);
    m_progress_bar->setPercent(1.0);
}

// Asks the bar itself, not m_progress: 0.4 is running, while 1.0 is finished and NaN is busy
// without a known progress.
bool ConnectionStatusWidget::progressRunning() const
{
    double const percent = m_progress_bar->progressBar()->percent();
    return !std::isnan(percent) && percent < 1.0;
}

void ConnectionStatusWidget::setConnectionState(ConnectionState state)
{
    // In log mode the state is not even recorded, so the same state counts as new when it arrives
    // after that mode ends.
    if (m_act_as_log || state == m_state)
        return;
    m_state = state;
    StatusLook const look = LookOfConnectionState(state);
    if (look.text != nullptr)
        setBarText(CapitalStatusText(look.text));
    // A busy state leaves a running progress alone, so a bar at 40% stays there when "Testing"
    // arrives; otherwise the bar is set to NaN.
    if (!look.busy)
        setFull();
    else if (!progressRunning())
    {
        m_progress.store(std::numeric_limits<float>::quiet_NaN());
        m_progress_bar->setPercent(std::numeric_limits<double>::quiet_NaN());
    }
    RGBColor color = StatusColorOf(look.color);
    // Comes after the normal look so that it can override it: once a cancel was requested, any
    // state but VALID reads as canceled. A connection that became valid all the same is shown as
    // valid.
    if (state != ConnectionState::VALID && m_connection && m_connection->log() != nullptr &&
        m_connection->log()->cancelRequested())
    {
        setBarText(CapitalStatusText("Canceled"));
        setFull();
        color = ColorOptions::error_color.get();
    }
    setColor(color);
}

void ConnectionStatusWidget::setColor(RGBColor const& color)
{
    QPalette palette = this->palette();
    // The colour is set on this widget and reaches the bar through Qt's palette inheritance.
    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QTTools::convert(color)));
    setPalette(palette);
}

void ConnectionStatusWidget::setProgress(float progress)
{
    float const stored = m_progress.load();
    if (SameProgress(stored, progress))
        return;
    // Stored before the bar is updated, so a second call with the same value returns early even
    // while the first is still waiting.
    m_progress.store(progress);
    QTTools::postToThread([this, progress]() { m_progress_bar->setPercent(progress); }, this);
}

void ConnectionStatusWidget::addMessage(LogMessage const& message)
{
    if (message.logRecordLevel() < 5)
        return;
    // The message is captured by value, because the caller's object may be gone when the posted
    // function runs.
    QTTools::postToThread([this, message]() { showMessage(message); }, this);
}

void ConnectionStatusWidget::showMessage(LogMessage const& message)
{
    String text = message.message(true, true, false);
    // Turns a backslash followed by the letter n, as written in the message, into a real line
    // break.
    text.replace(String("\\n"), String("\n"));
    TranslatedString const shown(text);
    if (m_act_as_log)
        m_title_label->setText(shown);
    else
        m_message_label->setText(shown);
    // In log mode this rewrites only the bar text, so the message just put in the title label
    // stays.
    updateTitle();
}

// Requests the cancel and shows it at once in the warning colour; a later state other than VALID
// then turns it to the error colour in setConnectionState.
void ConnectionStatusWidget::cancelConnection()
{
    if (m_connection && m_connection->log() != nullptr)
        m_connection->log()->requestCancel();
    setBarText(CapitalStatusText("Canceled"));
    setColor(ColorOptions::warning_color.get());
    setProgress(1.0f);
}

// Requests the cancel without touching what the widget shows.
void ConnectionStatusWidget::endCancelConnection()
{
    if (m_connection && m_connection->log() != nullptr)
        m_connection->log()->requestCancel();
}

void ConnectionStatusWidget::clearConnectionStatus()
{
    setProgress(1.0f);
    m_state = ConnectionState::NO_CONNECTION;
    QTTools::postToThread(
        [this]()
        {
            // The state was reset before posting; if another one has arrived since, its texts must
            // not be wiped.
            if (m_state != ConnectionState::NO_CONNECTION)
                return;
            setBarText(TranslatedString());
            m_title_label->setText(TranslatedString());
            m_message_label->setText(TranslatedString());
        },
        this);
}

void ConnectionStatusWidget::setActAsLog(bool act_as_log)
{
    if (act_as_log == m_act_as_log)
        return;
    if (!act_as_log)
        m_title_label->setText(m_message_label->text());
    m_message_label->setVisible(!act_as_log);
    // Must be set before updateTitle, which picks the label or the bar by it.
    m_act_as_log = act_as_log;
    updateTitle();
}

void ConnectionStatusWidget::setCustomTitle(TranslatedString const& title)
{
    m_custom_title = title;
    updateTitle();
}

// Outside log mode a custom title wins over the connection's name; with neither, the label keeps
// its text.
void ConnectionStatusWidget::updateTitle()
{
    if (m_act_as_log)
    {
        // With the default text, the title "Import" gives "Import" above "%p%", where %p is the
        // placeholder Qt progress bars use for the percentage.
        TranslatedString message(Translator::DefaultLabel("connection_act_like_log_title"), "[title]\n%p%");
        message.replace(String("[title]"), m_custom_title);
        setBarText(message);
        return;
    }
    if (!m_custom_title.isEmpty())
        m_title_label->setText(m_custom_title);
    else if (m_connection)
        m_title_label->setText(m_connection->getProperty<TranslatedString>(DesignObjectBase::name_cell));
}

// Item 0 of the outer layout is the bar column and item 1 the text column, in the order the
// constructor added them. Stacked, the bar takes the spare height. The constructor's equal
// stretches hold until the value first changes.
void ConnectionStatusWidget::setHorizontal(bool horizontal)
{
    if (horizontal == m_horizontal)
        return;
    m_horizontal = horizontal;
    Qt::Alignment const alignment =
        horizontal ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignVCenter);
    m_outer->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_outer->setStretch(0, horizontal ? 0 : 1);
    m_outer->setStretch(1, 0);
    m_title_label->setAlignment(alignment);
    m_message_label->setAlignment(alignment);
}

void ConnectionStatusWidget::setSensor(Connection* connection)
{
    if (connection == m_connection.data())
        return;
    clearConnectionStatus();
    // Leaves the old log first, since that log may be deleted a few steps below.
    detachFromAllPipes();
    if (Connection* const old = m_connection.data())
    {
        // Also cuts the destroyed signal; otherwise the old connection's end would run deletedSlot
        // and drop the new connection.
        disconnect(old, nullptr, this, nullptr);
        if (m_owns_log)
            old->setLog(nullptr);
    }
    // Stands outside the branch above so that the lent log is freed even when the old connection
    // no longer exists.
    if (m_owns_log)
        releaseOwnLog();
    m_connection = connection;
    m_has_connection = connection != nullptr;
    if (connection != nullptr)
    {
        // Queued, so a state change signalled on another thread is handled on the widget's own
        // thread.
        connect(connection, &Connection::connectionStateChangedSignal, this,
                &ConnectionStatusWidget::connectionStateUpdatedSlot, Qt::QueuedConnection);
        connect(connection, &QObject::destroyed, this, &ConnectionStatusWidget::deletedSlot);
        // A log the connection already has is shared and stays its own; only one made here is
        // marked for deletion. Either way a log is in place before the widget joins it below.
        if (connection->log() == nullptr)
        {
            m_own_log = new Log();
            connection->setLog(m_own_log);
            m_owns_log = true;
        }
        else
            m_owns_log = false;
        connection->log()->addStream(this, true);
    }
    updateTitle();
    QTTools::postToThread(
        [this]()
        {
            setEnabled(true);
            // The state is read when this runs, not when it is posted, and a connection destroyed
            // in between counts as NO_CONNECTION.
            setConnectionState(m_connection ? m_connection->connectionState() : ConnectionState::NO_CONNECTION);
        },
        this);
}

void ConnectionStatusWidget::connectionStateUpdatedSlot(ConnectionState state)
{
    setEnabled(true);
    setConnectionState(state);
}

void ConnectionStatusWidget::deletedSlot()
{
    // The connection is already being destroyed, so the log is freed without calling setLog on it.
    if (m_owns_log)
        releaseOwnLog();
    m_connection = nullptr;
}
} // namespace KALTO
