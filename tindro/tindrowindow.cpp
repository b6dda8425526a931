/*
 * Wires the window to the TFTP server: the server is built from Options, with an empty folder
 * meaning the current directory, and its signals go to handlers that log and update the status
 * line. The server is activated on the first show, and a failed bind leaves the window open with
 * an error box. A successful transfer deactivates the server and starts Timer1, whose ticks count
 * CloseCountdown down and close the window at zero. Failed transfers and refused requests leave
 * the server listening.
 */
#include "tindrowindow.h"

#include "ui_tindrowindow.h"

#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>

TForm1::TForm1(QWidget *parent)
    : TForm1(Options(), parent)
{}

TForm1::TForm1(const Options &options, QWidget *parent)
    : QWidget(parent)
    , FTP1(new Tftp::Server(options.folder.isEmpty() ? QDir::currentPath() : options.folder,
                            options.address, options.port, this))
    , Timer1(new QTimer(this))
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    QFont infoFont = ui->Info->font();
    infoFont.setPixelSize(16);
    infoFont.setBold(true);
    ui->Info->setFont(infoFont);
    // Centres the window on the available area of its screen, using the size that setupUi gave it.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));

    FTP1->setObjectName(QStringLiteral("FTP1"));
    FTP1->setReceiveTimeout(options.receiveTimeoutMs);
    FTP1->setMaxTransfers(options.maxTransfers);
    ui->Memo1->setMaximumBlockCount(options.logLines);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(options.countdownTickMs);

    connect(ui->Exit, &QPushButton::clicked, this, &TForm1::ExitClick);
    connect(FTP1, &Tftp::Server::readRequest, this, &TForm1::FTP1ReadFile);
    connect(FTP1, &Tftp::Server::writeRequest, this, &TForm1::FTP1WriteFile);
    connect(FTP1, &Tftp::Server::requestRefused, this, &TForm1::FTP1RequestRefused);
    connect(FTP1, &Tftp::Server::transferComplete, this, &TForm1::FTP1TransferComplete);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent runs on every showing; activation and clearing the log happen only on the first.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    if (!FTP1->activate()) {
        // Not modal: the window stays usable, and Exit ends the program.
        auto *box = new QMessageBox(
            QMessageBox::Critical, windowTitle(),
            QStringLiteral(
                "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt."),
            QMessageBox::Ok, this);
        // Together with the non-modal open(), this lets the box free itself once dismissed while
        // the window stays usable.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    ui->Info->setText(QStringLiteral("TFTP Server ready..."));
    ui->Memo1->clear();
    log(QStringLiteral("Please start the upgrade procedure on the korvex now."));
    log(QStringLiteral("Bitte die Upgrade-Prozedur an der Korvex jetzt starten."));
}

void TForm1::log(const QString &line)
{
    ui->Memo1->appendPlainText(line);
}

void TForm1::FTP1ReadFile(const QString &peerAddress, const QString &)
{
    log(peerAddress + QStringLiteral(" connected."));
    log(QStringLiteral("Transfer is running..."));
    ui->Info->setText(QStringLiteral("Transfer is running..."));
}

void TForm1::FTP1WriteFile(const QString &peerAddress, const QString &)
{
    log(peerAddress + QStringLiteral(" connected."));
    log(QStringLiteral("Transfer started."));
    ui->Info->setText(QStringLiteral("Transfer is running..."));
}

void TForm1::FTP1RequestRefused(const QString &peerAddress, const QString &text)
{
    log(QStringLiteral("Request of %1 refused: %2").arg(peerAddress, text));
    // A refused request leaves the status line as it is while a transfer runs.
    showReadyWhenIdle();
}

void TForm1::FTP1TransferComplete(const Tftp::TransferResult &result)
{
    if (!result.succeeded) {
        // The box may try again: only a complete transfer ends the server.
        log(QStringLiteral("Transfer failed: %1").arg(result.failure));
        showReadyWhenIdle();
        return;
    }
    log(QStringLiteral("Transfer complete."));
    ui->Info->setText(QStringLiteral("Transfer complete."));
    FTP1->deactivate();
    // With the default 1000 ms tick this gives ten ticks: the line shows 9, 8 and so on, and on
    // the tenth tick the count reaches 0, the timer stops and the window closes.
    CloseCountdown = 10;
    Timer1->start();
}

void TForm1::showReadyWhenIdle()
{
    // After a successful transfer has deactivated the server, a later failure does not put "ready"
    // back on the status line.
    if (FTP1->isActive() && FTP1->runningTransfers() == 0)
        ui->Info->setText(QStringLiteral("TFTP Server ready..."));
}

void TForm1::Timer1Timer()
{
    --CloseCountdown;
    if (CloseCountdown <= 0) {
        Timer1->stop();
        close();
    }
    ui->Info->setText(QStringLiteral("Close TFTP in %1 sec. ...").arg(CloseCountdown));
}

void TForm1::ExitClick()
{
    close();
}
