/*
 * A modal dialog that runs one transfer-engine job and shows its progress. runJob connects the
 * engine's signals and opens the dialog with exec. showEvent queues FormActivate, so the engine's
 * run waits inside the modal loop while its signals fill the labels and bar. After run returns,
 * Timer1 closes the dialog and runJob disconnects and hands back the result. Timer2 emits
 * keepAliveDue every second while the dialog is up, and closing it by hand only asks to cancel.
 */
#include "ftp/tupdowndlg.h"

#include "app/messagebox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

// Plain text keeps file names that look like markup shown as written.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *textLabel(const char *name, const QString &text, QWidget *parent)
{
    QLabel *label = valueLabel(name, parent);
    label->setText(text);
    return label;
}

} // namespace

TUpDownDlg::TUpDownDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUpDownDlg"));
    setWindowTitle(QStringLiteral("Upload"));
    // With only the title hint, the title bar leaves out its default window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *grid = new QGridLayout(this);
    grid->addWidget(textLabel("LabelFrom", QStringLiteral("From:"), this), 0, 0);
    From = valueLabel("From", this);
    grid->addWidget(From, 0, 1, 1, 5);
    grid->addWidget(textLabel("LabelTo", QStringLiteral("To:"), this), 1, 0);
    To = valueLabel("To", this);
    grid->addWidget(To, 1, 1, 1, 5);
    for (QLabel *path : {From, To})
        path->setMinimumWidth(360);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A placeholder range until showFile sets one in 2048-byte units.
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    grid->addWidget(ProgressBar, 2, 0, 1, 6);

    auto *counts = new QHBoxLayout;
    W1 = valueLabel("W1", this);
    W2 = valueLabel("W2", this);
    // The unit text is replaced by the one amounts chooses at the first progress report.
    M1 = textLabel("M1", QStringLiteral("kByte"), this);
    W3 = valueLabel("W3", this);
    for (QLabel *number : {W1, W2, W3})
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(W1);
    counts->addWidget(textLabel("LabelSlash", QStringLiteral(" / "), this));
    counts->addWidget(W2);
    counts->addWidget(M1);
    counts->addStretch();
    counts->addWidget(W3);
    counts->addWidget(textLabel("LabelRate", QStringLiteral("MByte/sec"), this));
    grid->addLayout(counts, 3, 0, 1, 6);

    grid->addWidget(textLabel("LabelDelay", QStringLiteral("Packet-Delay:"), this), 4, 0);
    Speed = new QSlider(Qt::Horizontal, this);
    Speed->setObjectName(QStringLiteral("Speed"));
    // Slider values are microseconds of delay per packet, with a tick every 20.
    Speed->setRange(0, 640);
    Speed->setTickInterval(20);
    Speed->setTickPosition(QSlider::TicksBelow);
    Speed->setValue(0);
    grid->addWidget(Speed, 4, 1, 1, 3);
    DelayInfo = textLabel("DelayInfo", QStringLiteral("0 microseconds"), this);
    grid->addWidget(DelayInfo, 4, 4);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Not auto-default, so Enter does not bring up the abort question.
    CancelBtn->setAutoDefault(false);
    grid->addWidget(CancelBtn, 5, 5);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Started only once the job has ended; its first timeout closes the dialog.
    Timer1->setInterval(10);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Runs from FormShow to FormClose, emitting keepAliveDue each second.
    Timer2->setInterval(1000);

    connect(CancelBtn, &QPushButton::clicked, this, &TUpDownDlg::CancelBtnClick);
    connect(Speed, &QSlider::valueChanged, this, &TUpDownDlg::SpeedChange);
    connect(Timer1, &QTimer::timeout, this, &TUpDownDlg::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TUpDownDlg::Timer2Timer);
    resize(460, 200);
}

Ftp::TransferResult TUpDownDlg::runJob(Ftp::TransferEngine *engine, const Ftp::TransferJob &job)
{
    // A missing engine, an open dialog or a busy engine refuses the job at once.
    if (!engine || isVisible() || engine->isRunning())
        return Ftp::TransferResult::failed(QStringLiteral("A transfer runs already."));
    m_engine = engine;
    m_job = job;
    // This stays the answer if exec ends without FormActivate running the job.
    m_result = Ftp::TransferResult::failed(QStringLiteral("The transfer did not start."));
    // Only these four connections are kept and removed afterwards, so the engine can be used
    // again.
    const QList<QMetaObject::Connection> links{
        connect(engine, &Ftp::TransferEngine::fileStarted, this, &TUpDownDlg::showFile),
        connect(engine, &Ftp::TransferEngine::stepChanged, this, &TUpDownDlg::showStep),
        connect(engine, &Ftp::TransferEngine::progress, this, &TUpDownDlg::showProgress),
        connect(engine, &Ftp::TransferEngine::rateChanged, this, &TUpDownDlg::showRate)};
    exec();
    for (const QMetaObject::Connection &link : links)
        disconnect(link);
    m_engine = nullptr;
    return m_result;
}

void TUpDownDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the top-level window of the parent.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    FormShow();
    // The job runs once the dialog is up, inside the modal loop.
    m_activationPending = true;
    // The flag lets only one queued call start the job even if the dialog is shown again before it
    // runs.
    QTimer::singleShot(0, this, [this] {
        if (m_activationPending) {
            m_activationPending = false;
            FormActivate();
        }
    });
}

void TUpDownDlg::closeEvent(QCloseEvent *event)
{
    // Only the end of the job closes the dialog; closing it by hand asks to cancel.
    event->ignore();
    if (!JobDone)
        CancelBtnClick();
}

void TUpDownDlg::reject()
{
    // Escape comes here too, and the dialog is never rejected; it stays open until the job ends.
    if (!JobDone)
        CancelBtnClick();
}

void TUpDownDlg::FormShow()
{
    From->clear();
    To->clear();
    // While this is false, closing or Escape asks to cancel.
    JobDone = false;
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    W3->clear();
    Timer1->stop();
    Timer2->start();
}

void TUpDownDlg::FormActivate()
{
    // Without an engine the dialog closes on the next Timer1 timeout with the failure runJob set.
    if (!m_engine) {
        Timer1->start();
        JobDone = true;
        return;
    }
    switch (m_job.kind) {
    case Ftp::TransferJob::DownloadFile:
    case Ftp::TransferJob::DownloadFolder:
        Speed->setValue(0); // no delay on downloads unless the user asks for one
        break;
    case Ftp::TransferJob::UploadFile:
    case Ftp::TransferJob::UploadFolder:
        // Uploads start at the session's delay, which the slider holds to 0..640; DeleteFolder
        // keeps the slider as it stands.
        Speed->setValue(m_engine->settings().packetDelayUs);
        break;
    case Ftp::TransferJob::DeleteFolder:
        break;
    }
    // Called directly, because setValue signals only on a change, so the label and engine always
    // get the current value.
    SpeedChange();
    // Blocks with the event loop running: progress signals, slider moves and cancel requests
    // arrive meanwhile.
    m_result = m_engine->run(m_job);
    Timer1->start();
    JobDone = true;
}

void TUpDownDlg::FormClose()
{
    Timer2->stop();
}

void TUpDownDlg::Timer1Timer()
{
    Timer1->stop();
    FormClose();
    // The dialog's own code is not used; runJob returns m_result.
    done(QDialog::Accepted);
}

void TUpDownDlg::Timer2Timer()
{
    emit keepAliveDue();
}

void TUpDownDlg::CancelBtnClick()
{
    // The question is asked first; the job may end while it is open, so JobDone is checked after
    // the answer.
    if (AskYesNo(QStringLiteral("Abort Transfer?")) && m_engine && !JobDone)
        m_engine->cancel();
}

void TUpDownDlg::SpeedChange()
{
    DelayInfo->setText(QString::number(Speed->value()) + QStringLiteral(" microseconds"));
    // Takes effect at once, even in the middle of a running job.
    if (m_engine)
        m_engine->setPacketDelay(Speed->value());
}

void TUpDownDlg::showFile(const QString &title, const QString &from, const QString &to,
                          qint64 total)
{
    setWindowTitle(title);
    From->setText(from);
    To->setText(to);
    // An unknown size (-1) shows as 0.
    m_total = qMax<qint64>(total, 0);
    // For example 10 000 000 bytes makes 4882 bar units.
    ProgressBar->setRange(0, Ftp::TransferProgress::barUnits(m_total));
    ProgressBar->setValue(0);
    W3->setText(QStringLiteral("..."));
    // A file without any data brings no progress: show its total now.
    showProgress(0, m_total);
}

void TUpDownDlg::showStep(const QString &from, const QString &to)
{
    From->setText(from);
    To->setText(to);
}

void TUpDownDlg::showProgress(qint64 done, qint64 total)
{
    total = qMax<qint64>(total, 0);
    // The bar's range follows a changed total.
    if (total != m_total) {
        m_total = total;
        ProgressBar->setRange(0, Ftp::TransferProgress::barUnits(total));
    }
    ProgressBar->setValue(Ftp::TransferProgress::barUnits(qMin(done, qMax(total, done))));
    // The unit follows the total, so a total of 0 shows in whole bytes.
    const Ftp::TransferProgress::Amounts amounts = Ftp::TransferProgress::amounts(done, total);
    W1->setText(amounts.done);
    W2->setText(amounts.total);
    M1->setText(amounts.unit);
}

void TUpDownDlg::showRate(qint64 done, double seconds)
{
    W3->setText(Ftp::TransferProgress::rateText(done, seconds));
}
