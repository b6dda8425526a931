#pragma once

#include "ftp/transferengine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

// The transfer dialog: shows one job of the transfer engine (source, target, progress, rate),
// lets the user slow transfers with the per-packet delay and cancel, and closes itself when
// the job is over. It reads no other window: the job and the engine come in, and every second
// keepAliveDue() asks the main window to keep its own session alive meanwhile.
class TUpDownDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TUpDownDlg(QWidget *parent = nullptr);

    // Shows the dialog modally while `engine` runs `job`; the engine's result.
    Ftp::TransferResult runJob(Ftp::TransferEngine *engine, const Ftp::TransferJob &job);

    // Handlers.
    void FormShow();
    void FormActivate();
    void FormClose();
    void CancelBtnClick();
    void SpeedChange();
    void Timer1Timer();
    void Timer2Timer();

    // What the engine reports.
    void showFile(const QString &title, const QString &from, const QString &to, qint64 total);
    void showStep(const QString &from, const QString &to);
    void showProgress(qint64 done, qint64 total);
    void showRate(qint64 done, double seconds);

    // Controls and components.
    QLabel *From;
    QLabel *To;
    QProgressBar *ProgressBar;
    QLabel *W1;
    QLabel *W2;
    QLabel *M1;
    QLabel *W3;
    QSlider *Speed;
    QLabel *DelayInfo;
    QPushButton *CancelBtn;
    QTimer *Timer1;
    QTimer *Timer2;

    bool JobDone = false;

signals:
    void keepAliveDue();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape: the cancel question

private:
    Ftp::TransferEngine *m_engine = nullptr;
    Ftp::TransferJob m_job;
    Ftp::TransferResult m_result;
    bool m_activationPending = false;
    qint64 m_total = 0;
};
