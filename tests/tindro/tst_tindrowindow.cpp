/*
 * Drives the TFTP server window end to end with a UDP test client. Each test builds a fresh TForm1
 * over a temporary folder holding one image file, then sends requests and checks the status label,
 * the log, and the states of the server and the close timer. The tests cover downloads, uploads,
 * refused and failed requests, the log's line limit, exit during a transfer and a port already in
 * use. The form must be destroyed before the folder, and cleanup keeps that order.
 */
#include "rawclient.h"
#include "tindrowindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Tftp;

namespace {

QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

} // namespace

// Qt Test runs init before and cleanup after each private slot, so every test gets its own folder
// and its own window.
class TestTindroWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startShowsReadyTexts();
    void completedDownloadCountsDownAndCloses();
    void uploadIsLogged();
    void failuresKeepServing();
    void logKeepsTheLastLines();
    void exitDuringTransfer();
    void portInUse();

private:
    // The tests read the bound port back from FTP1->port(). The 20 ms countdown tick makes the
    // ten-step close countdown take about 200 ms.
    void createForm(quint16 port = 0, int receiveTimeoutMs = 150, int logLines = 1000);
    QString info() const { return m_form->findChild<QLabel *>("Info")->text(); }
    // Splits the log on newlines, so the first two entries are the greeting lines and mid(2)
    // yields only what requests added.
    QStringList memo() const
    {
        return m_form->findChild<QPlainTextEdit *>("Memo1")->toPlainText().split(u'\n');
    }

    // Declared before the form and reset after it in cleanup, so the folder outlives the window
    // that serves it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TForm1> m_form;
};

void TestTindroWindow::init()
{
    // 1200 bytes is more than two of TFTP's default 512-byte blocks, so a download takes three
    // DATA packets of 512, 512 and 176 bytes.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QFile file(QDir(m_folder->path()).filePath(QStringLiteral("kvimage.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1200, 'k'));
}

void TestTindroWindow::cleanup()
{
    m_form.reset();
    m_folder.reset();
}

void TestTindroWindow::createForm(quint16 port, int receiveTimeoutMs, int logLines)
{
    TForm1::Options options;
    options.folder = m_folder->path();
    options.port = port;
    options.countdownTickMs = 20;
    options.receiveTimeoutMs = receiveTimeoutMs;
    options.logLines = logLines;
    m_form = std::make_unique<TForm1>(options);
    m_form->show();
}

void TestTindroWindow::startShowsReadyTexts()
{
    createForm();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("TFTP Server"));
    QCOMPARE(m_form->size(), QSize(316, 299));
    for (const char *name : {"Panel1", "Panel3", "Memo1", "Info"})
        QVERIFY2(m_form->findChild<QWidget *>(name), name);
    auto *exit = m_form->findChild<QPushButton *>("Exit");
    QVERIFY(exit);
    QCOMPARE(exit->text(), QStringLiteral("Exit"));
    QVERIFY(m_form->findChild<QWidget *>("Panel3")->isAncestorOf(exit));
    QCOMPARE(m_form->findChild<QWidget *>("Panel1")->height(), 37);
    QCOMPARE(m_form->findChild<QWidget *>("Info")->height(), 33);
    QVERIFY(m_form->findChild<QLabel *>("Info")->font().bold());
    QCOMPARE(m_form->findChild<QLabel *>("Info")->font().pixelSize(), 16);

    QCOMPARE(info(), QStringLiteral("TFTP Server ready..."));
    QCOMPARE(memo(), (QStringList{"Please start the upgrade procedure on the korvex now.",
                                  "Bitte die Upgrade-Prozedur an der Korvex jetzt starten."}));
    // The server listens from the start, while the close timer runs only after a completed
    // download.
    QVERIFY(m_form->FTP1->isActive());
    QVERIFY(!m_form->Timer1->isActive());
}

void TestTindroWindow::completedDownloadCountsDownAndCloses()
{
    createForm();
    const quint16 port = m_form->FTP1->port();
    QStringList ticks; // the status line after each countdown step
    // Each Timer1 timeout appends the label as the window's handler left it, giving one entry per
    // countdown step.
    connect(m_form->Timer1, &QTimer::timeout, this, [this, &ticks] { ticks.append(info()); });
    QString infoAtEnd; // connected after the window's handler, so this runs after it
    int countdownAtEnd = 0;
    connect(m_form->FTP1, &Server::transferComplete, this, [&] {
        infoAtEnd = info();
        countdownAtEnd = m_form->CloseCountdown;
    });

    RawClient client(loopback(40));
    QCOMPARE(client.download(loopback(1), port, "kvimage.bin"), QByteArray(1200, 'k'));
    // The countdown is caught at transferComplete before any tick, so it reads 10. The ticks then
    // show 9 down to 0, ten in all, before the window hides.
    QTRY_COMPARE(countdownAtEnd, 10);
    QCOMPARE(infoAtEnd, QStringLiteral("Transfer complete."));
    QCOMPARE(memo().mid(2), (QStringList{"127.0.0.40 connected.", "Transfer is running...",
                                         "Transfer complete."}));
    QVERIFY(!m_form->FTP1->isActive());

    // No longer served.
    RawClient late(loopback(41));
    // A raw read request in TFTP form: opcode 1, the file name, a zero byte, the mode "octet" and
    // a zero byte, 2 + 11 + 1 + 5 + 1 = 20 bytes. The explicit length keeps the embedded zero
    // bytes in the QByteArray.
    late.send(QByteArray("\0\1kvimage.bin\0octet\0", 20), loopback(1), port);
    // Once the server has stopped after the completed download, nothing comes back within 300 ms.
    QVERIFY(!late.receive(300));

    QTRY_VERIFY(!m_form->isVisible());
    QStringList expected;
    for (int n = 9; n >= 0; --n)
        expected.append(QStringLiteral("Close TFTP in %1 sec. ...").arg(n));
    QCOMPARE(ticks, expected);
}

void TestTindroWindow::uploadIsLogged()
{
    createForm();
    RawClient client(loopback(42));
    QVERIFY(client.upload(loopback(1), m_form->FTP1->port(), "up.bin", "uploaded"));
    QTRY_COMPARE(memo().last(), QStringLiteral("Transfer complete."));
    QCOMPARE(memo().mid(2),
             (QStringList{"127.0.0.42 connected.", "Transfer started.", "Transfer complete."}));
    QFile file(QDir(m_folder->path()).filePath(QStringLiteral("up.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("uploaded"));
}

void TestTindroWindow::failuresKeepServing()
{
    // Neither a refused request nor a failed transfer ends the server: the box may try again.
    createForm();
    const quint16 port = m_form->FTP1->port();
    RawClient client(loopback(43));
    // The same request for a missing file, 2 + 7 + 1 + 5 + 1 = 16 bytes. The one reply is the
    // refusal, and the label stays at ready.
    client.send(QByteArray("\0\1nix.bin\0octet\0", 16), loopback(1), port);
    QVERIFY(client.receive());
    QCOMPARE(memo().mid(2),
             (QStringList{"127.0.0.43 connected.", "Transfer is running...",
                          "Request of 127.0.0.43 refused: Datei nix.bin kann nicht geöffnet "
                          "werden"}));
    QCOMPARE(info(), QStringLiteral("TFTP Server ready..."));

    client.send(QByteArray("\0\1kvimage.bin\0octet\0", 20), loopback(1), port);
    // With the 150 ms receive timeout from createForm, three unacknowledged packets arrive before
    // the fourth, which is checked below as ERROR.
    for (int i = 0; i < 3; ++i)
        QVERIFY(client.receive()); // DATA 1, never acknowledged
    QCOMPARE(info(), QStringLiteral("Transfer is running..."));
    const auto error = client.receive();
    QVERIFY(error);
    QCOMPARE(opcodeOf(error->data()), quint16(Opcode::Error));
    QTRY_COMPARE(memo().last(), QStringLiteral("Transfer failed: Zeitüberschreitung"));
    QCOMPARE(info(), QStringLiteral("TFTP Server ready..."));
    QVERIFY(m_form->FTP1->isActive());
    QVERIFY(!m_form->Timer1->isActive());

    QCOMPARE(client.download(loopback(1), port, "kvimage.bin"), QByteArray(1200, 'k'));
    QTRY_COMPARE(memo().last(), QStringLiteral("Transfer complete."));
}

void TestTindroWindow::logKeepsTheLastLines()
{
    // Junk on port 69 is refused line by line; the log keeps only the newest lines.
    createForm(0, 150, 10);
    const quint16 port = m_form->FTP1->port();
    RawClient client(loopback(45));
    for (int i = 0; i < 30; ++i) {
        // Six bytes: an opcode of 9, which the server refuses as unexpected, followed by four
        // bytes of text.
        client.send(QByteArray("\0\x09junk", 6), loopback(1), port);
        QVERIFY(client.receive());
    }
    const QString refusal = QStringLiteral("Request of 127.0.0.45 refused: Unerwartete Operation "
                                           "von 127.0.0.45:%1")
                                .arg(client.port());
    QTRY_COMPARE(memo(), QStringList(10, refusal));
    QCOMPARE(client.download(loopback(1), port, "kvimage.bin"), QByteArray(1200, 'k'));
    QTRY_COMPARE(memo().last(), QStringLiteral("Transfer complete."));
    QCOMPARE(memo().size(), 10);
}

void TestTindroWindow::exitDuringTransfer()
{
    createForm(0, 5000); // left alone, the transfer would last three times that
    RawClient client(loopback(44));
    client.send(QByteArray("\0\1kvimage.bin\0octet\0", 20), loopback(1), m_form->FTP1->port());
    QVERIFY(client.receive());
    QCOMPARE(m_form->FTP1->runningTransfers(), 1);
    QTest::mouseClick(m_form->findChild<QPushButton *>("Exit"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QElapsedTimer timer;
    timer.start();
    m_form.reset(); // as the program ends: the transfer thread stops at once
    // Destroying the form must not wait out the 5000 ms receive timeout. Anything over 1000 ms
    // fails and prints the elapsed time.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestTindroWindow::portInUse()
{
    // A socket bound without address sharing on a system-chosen port makes that port unavailable
    // to the server.
    QUdpSocket other;
    other.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(other.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    createForm(other.localPort());
    QMessageBox *box = nullptr;
    // The message box is a child of the form and may appear after createForm returns, so
    // QTRY_VERIFY polls until it is found and visible.
    QTRY_VERIFY((box = m_form->findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port "
                                         "werden bereits benutzt."));
    // On a bind failure neither the ready text nor the greeting lines are shown, yet the window
    // stays open until Exit is clicked.
    QCOMPARE(info(), QString());
    QCOMPARE(m_form->findChild<QPlainTextEdit *>("Memo1")->toPlainText(), QString());
    QVERIFY(m_form->isVisible());
    QTest::mouseClick(m_form->findChild<QPushButton *>("Exit"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
}

QTEST_MAIN(TestTindroWindow)
#include "tst_tindrowindow.moc"
