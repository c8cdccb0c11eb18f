/*
 * Merges command texts, log messages and progress into one progress bar. Log calls may arrive on
 * any thread, so they store their value under a lock and emit a signal, while command changes come
 * in through a listener. Both paths end in updateUI, which rebuilds the display from the stored
 * state, so a refresh needs no knowledge of what changed.
 */
#include "KALTO/Windows/StatusBar.h"

#include "Base/Logging/LogManager.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_StatusBarUI.h"

#include <QTimer>
#include <cmath>

namespace KALTO
{
namespace
{
constexpr int c_hide_delay_ms = 3000;
constexpr unsigned char c_shown_level = 5;
constexpr int c_range = 1000;
} // namespace

StatusBar::StatusBar() : StatusBar(nullptr) {}

StatusBar::StatusBar(QTModelManager* model_manager)
    : QWidget(nullptr), m_hide_timer(new QTimer(this)), m_model_manager(model_manager),
      m_ui(std::make_unique<Ui_StatusBarUI>())
{
    // One listener serves both command resources, so a change of either reads both texts again.
    m_command_listener = new QTResourceListener([this]() { updateCommand(); }, this);
    m_ui->setupUi(this);
    m_hide_timer->setObjectName(QStringLiteral("hide_timer"));
    m_hide_timer->setSingleShot(true);

    WidgetOptions::widget_mode.value.addListener(new QTResourceListener([this]() { updateFont(); }, this), false);

    m_ui->command_percent->setTextVisible(true);
    m_ui->command_percent->setAlignment(Qt::AlignCenter);

    if (m_model_manager != nullptr)
    {
        DesignCommandManager& commands = m_model_manager->commandManager();
        commands.currentCommand().addListener(m_command_listener, false);
        commands.statusText().addListener(m_command_listener, false);
        if (LogManager* log = m_model_manager->logManager())
            log->addStream(this, false);
    }

    // Qt's default connection type matters here: an emit from a log thread is queued to the
    // widget's thread, while one on the user-interface thread runs updateUI at once.
    connect(this, &StatusBar::requestUpdateLog, this, &StatusBar::updateUI);
    if (m_model_manager != nullptr)
        connect(m_model_manager.data(), &QTModelManager::onSelectedSignal, this, &StatusBar::updateUI);
    connect(m_hide_timer, &QTimer::timeout, this, &StatusBar::hideLogMessage);

    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    updateUI();
}

StatusBar::~StatusBar()
{
    if (!m_model_manager.isNull())
    {
        if (LogManager* log = m_model_manager->logManager())
            log->removeStream(this);
    }
    // Has to happen in this body, while the message and progress members still exist; the base
    // class destructor runs only after they are gone.
    LogStream::detachFromAllPipes();
}

void StatusBar::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // Must follow the base call, since updateUI compares isVisible() with m_shown.
    updateUI();
}

QSize StatusBar::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(minimumSizeHint());
}

QSize StatusBar::minimumSizeHint() const
{
    return QWidget::minimumSizeHint();
}

void StatusBar::setProgress(float value)
{
    {
        // The lock ends before the signal, because on the user-interface thread the signal runs
        // updateUI directly and that locks the same address.
        WLock lock(&m_progress);
        m_progress = value;
    }
    // Of three calls made before a refresh starts, the first gets false back and emits; the other
    // two get true and only leave their value.
    if (!m_refresh_pending.exchange(true, std::memory_order_acq_rel))
        emit requestUpdateLog();
}

void StatusBar::addMessage(LogMessage const& message)
{
    if (message.logRecordLevel() < c_shown_level)
        return;
    {
        WLock lock(&m_message);
        // Stored untranslated; updateUI translates it for display.
        m_message = message.rawMessage();
    }
    if (!m_refresh_pending.exchange(true, std::memory_order_acq_rel))
        emit requestUpdateLog();
}

Buffer<QPointer<QWidget>> StatusBar::remoteWidgets()
{
    Buffer<QPointer<QWidget>> widgets;
    widgets.add(QPointer<QWidget>(m_ui->command_percent));
    return widgets;
}

void StatusBar::hideLogMessage()
{
    {
        // Released before updateUI reads the message again. With the message empty, updateUI stops
        // the timer instead of restarting it.
        WLock lock(&m_message);
        m_message.clear();
    }
    updateUI();
}

void StatusBar::updateUI()
{
    // Clearing this at the end would lose a value stored after its read, as its sender would still
    // see a refresh pending.
    m_refresh_pending.store(false, std::memory_order_release);
    QCustomProgressBar* const bar = m_ui->command_percent;

    bool const visible = isVisible();
    if (visible != m_shown)
    {
        // The window manager may have shown the bar elsewhere while the status bar was hidden.
        if (visible)
            m_ui->horizontalLayout->insertWidget(0, bar);
        // Set before the signal, so that a slot asking isShown() gets the new state and a nested
        // refresh does not announce it twice.
        m_shown = visible;
        emit requestRemoteWidgetSignal(!visible);
    }

    float progress = 0.0f;
    {
        RLock lock(&m_progress);
        progress = m_progress;
    }

    QString text = StringStream<QString>::fromString(m_status_text.translation());
    if (!text.isEmpty())
    {
        // The log message stays stored behind the command's text and gets its full delay once that
        // text is empty.
        m_hide_timer->stop();
    }
    else
    {
        String message;
        {
            RLock lock(&m_message);
            message = m_message;
        }
        // Starting a running timer restarts it, so each refresh in this state grants another 3000
        // ms. NaN fails the comparison, so a busy bar keeps its message.
        if (progress >= 1.0f && !message.isEmpty())
            m_hide_timer->start(c_hide_delay_ms);
        else
            m_hide_timer->stop();
        text = StringStream<QString>::fromString(TranslatedString(message).translation());
    }

    if (progress >= 1.0f)
    {
        bar->setRange(0, c_range);
        // An idle bar shows its text alone: nothing filled (a reset bar would not show the text either).
        bar->setValue(0);
        bar->setDrawBackground(false);
    }
    else if (std::isnan(progress))
    {
        // Limits of 0 and 0 make Qt show a busy indicator. NaN needs this branch, because
        // converting it to int below would be undefined.
        bar->setDrawBackground(true);
        bar->setValue(0);
        bar->setMaximum(0);
        bar->setMinimum(0);
    }
    else
    {
        bar->setDrawBackground(true);
        // Qt replaces %p with the percentage: "Slicing" at 0.25 sets the value 250 of 1000 and
        // reads "Slicing 25%".
        text += QStringLiteral(" %p%");
        bar->setRange(0, c_range);
        bar->setValue(static_cast<int>(progress * c_range));
    }

    // A longer text asks its layout for the room to show it whole.
    if (bar->format() != text)
    {
        bar->setFormat(text);
        bar->updateGeometry();
    }
    m_ui->command_label->setText(m_command_text);

    // The command's name stays in the hidden label; its status text reaches the user through the bar.
    ResizeVisibleAnimation::run(m_ui->command_label, false, m_shown, -1, 0);
    ResizeVisibleAnimation::run(bar, true, false, -1, 0);
}

void StatusBar::updateCommand()
{
    // Needs no null test on arrival: the listener is registered only when a model manager was
    // given.
    DesignCommandManager& commands = m_model_manager->commandManager();
    {
        RLock lock = commands.commandReadLock();
        m_command_text = commands.currentCommand().get();
        m_status_text = commands.statusText().get();
    }
    updateUI();
}

void StatusBar::updateFont()
{
    // Starts from the status bar's own font, not the progress bar's, so repeated calls do not
    // compound: size 10 gives 9 each time, not 8.1.
    QFont font = this->font();
    if (WidgetOptions::widget_mode.value.get() == e_mobile)
        font = QTTools::MultiplyFontSize(font, 0.9);
    m_ui->command_percent->setFont(font);
}
} // namespace KALTO
