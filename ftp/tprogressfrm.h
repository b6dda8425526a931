#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

// Small always-on-top progress window: a self-closing countdown of N seconds, or a plain bar
// whose caller sets range, position and text and shows and hides it.
class TProgressFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressFrm(QWidget *parent = nullptr);

    // The countdown: shows `text`, counts `seconds` ticks of Timer1 on the bar, then closes.
    // Returns when the window has closed, the window stays usable meanwhile.
    void RunCountdown(int seconds, const QString &text);

    void FormShow();
    void Timer1Timer();

    QLabel *Info;
    QProgressBar *ProgressBar;
    QTimer *Timer1; // one second; tests may shorten it
    int TickCount = 0;
    bool Done = false;
    bool m_counting = false; // a countdown waits

signals:
    void countdownDone();

protected:
    void showEvent(QShowEvent *event) override;
};
