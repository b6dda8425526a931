#pragma once

#include "server.h"

#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class TForm1;
}

// Tindro's window: the Exit button on top, the log, and the status line below. The server
// starts when the window shows; ten seconds after the first successful transfer the program
// ends by itself.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Only tests change these; the program always serves the working folder on port 69.
    struct Options
    {
        QString folder; // empty: the working folder
        QHostAddress address = QHostAddress::Any;
        quint16 port = Tftp::Server::tftpPort;
        int countdownTickMs = 1000;
        int receiveTimeoutMs = Tftp::TransferWorker::defaultTimeoutMs;
        int maxTransfers = Tftp::Server::defaultMaxTransfers;
        // The log keeps this many lines, the oldest go: a flood of refused requests would
        // otherwise grow it without end.
        int logLines = 1000;
    };

    explicit TForm1(QWidget *parent = nullptr);
    explicit TForm1(const Options &options, QWidget *parent = nullptr);
    ~TForm1() override;

    Tftp::Server *FTP1;
    QTimer *Timer1;
    int CloseCountdown = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FTP1ReadFile(const QString &peerAddress, const QString &fileName);
    void FTP1WriteFile(const QString &peerAddress, const QString &fileName);
    void FTP1RequestRefused(const QString &peerAddress, const QString &text);
    void FTP1TransferComplete(const Tftp::TransferResult &result);
    void Timer1Timer();
    void ExitClick();

    void log(const QString &line);
    void showReadyWhenIdle();

    std::unique_ptr<Ui::TForm1> ui;
    bool m_shown = false;
};
