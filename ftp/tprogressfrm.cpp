/*
 * A small tool window that stays on top and centres itself on its parent's window when shown.
 * RunCountdown sets the bar's range to the number of seconds, shows the window and waits while
 * Timer1 moves the bar one step per tick. At the maximum, the timer stops, Done is set, the window
 * closes and countdownDone ends the wait.
 */
#include "ftp/tprogressfrm.h"

#include "app/waitforsignal.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TProgressFrm::TProgressFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressFrm"));
    setWindowTitle(QStringLiteral("Progress"));
    // With CustomizeWindowHint and only the title hint, the title bar has no close or minimize
    // buttons.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    Info = new QLabel(this);
    Info->setObjectName(QStringLiteral("Info"));
    Info->setAlignment(Qt::AlignCenter);
    layout->addWidget(Info);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TProgressFrm::Timer1Timer);
    resize(300, 90);
}

void TProgressFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    // FormShow clears TickCount and Done on every show, so each countdown starts from zero.
    FormShow();
}

void TProgressFrm::FormShow()
{
    TickCount = 0;
    Done = false;
}

void TProgressFrm::Timer1Timer()
{
    ++TickCount;
    ProgressBar->setValue(TickCount);
    // Example: RunCountdown(5, ...) sets the maximum to 5. Ticks 1 to 5 fill the bar, and the
    // fifth tick ends the countdown.
    if (TickCount >= ProgressBar->maximum()) {
        Timer1->stop();
        Done = true;
        close();
        emit countdownDone();
    }
}

void TProgressFrm::RunCountdown(int seconds, const QString &text)
{
    ProgressBar->setRange(0, seconds);
    ProgressBar->setValue(0);
    Info->setText(text);
    show();
    // A second countdown while one runs would share the bar: it is refused.
    waitForSignal(m_counting, this, &TProgressFrm::countdownDone, [this] { Timer1->start(); });
}
