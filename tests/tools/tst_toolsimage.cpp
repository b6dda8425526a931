// The image update end to end, in a network namespace of its own (Tindro's port 69 is fixed):
// KVX copies the image and starts the real Tindro, the simulated box fetches it with its tftp,
// and the box's checksum is the image's.

#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "offlineform.h"
#include "ownnetwork.h"
#include "simbox.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestToolsImage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_local;
    SimBox m_box;
    std::unique_ptr<TForm1> w;

private slots:
    void initTestCase()
    {
        if (!enterOwnNetwork())
            QSKIP("needs root for a network namespace of its own");
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        // Tindro lies beside kvx: here beside the test program.
        const QString tindro = QCoreApplication::applicationDirPath() + "/Tindro.ovl";
        QFile::remove(tindro);
        QVERIFY(QFile::copy(qEnvironmentVariable("KVX_BIN_DIR") + "/Tindro.ovl", tindro));
        SimBox::Options options;
        options.address = QStringLiteral("127.0.0.133");
        QVERIFY2(m_box.start(options), qPrintable(m_box.errorString()));
        w.reset(CreateKvxWindows().Form1);
        keepOffline(*w);
        w->connectionArea()->PingHost = [](const QString &address) {
            requireLoopback(address);
            return 1;
        };
        QCoreApplication::processEvents();
        w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(m_box.address());
        w->findChild<QLineEdit *>("CfgPassT")->setText("plover");
        w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
        w->CfgReconnectClick();
        QTRY_VERIFY_WITH_TIMEOUT(w->TelnetConnected && w->telnetArea()->CommandDone(), 20000);
    }

    void boxFetchesTheImageFromTindro_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("small") << qint64(1000000);
        QTest::newRow("beyond 65535 blocks of 512") << qint64(65600) * 512 + 17;
    }

    void boxFetchesTheImageFromTindro()
    {
        QFETCH(qint64, size);
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            data[i] = char((i * 7919) >> 8);
        const QString image = m_local.filePath("neues image.img");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();

        w->toolsArea()->showItem(0);
        w->findChild<QLineEdit *>("ImgFile")->setText(image);
        w->ToolsMemo->clear();
        bool fetched = false;
        // The box's upgrade runs while KVX waits for Tindro to end.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(w->toolsArea()->tindroRunning(), 20000);
            // A request before Tindro's port is open is sent again by the box's tftp; the
            // image goes to the disc, as it is larger than the RAM disk.
            fetched = w->RunBoxCommand("tftp -g -r kvimage.bin -l /hdd/kvimage.bin 127.0.0.1");
        });
        w->findChild<QPushButton *>("RunUpdate")->click(); // returns when Tindro has closed
        QVERIFY2(fetched, qPrintable(w->ToolsMemo->toPlainText()));
        QVERIFY2(m_box.readLog("box.log").contains("tftp kvimage.bin " + QByteArray::number(size)
                                                   + ' ' + md5),
                 m_box.readLog("box.log").right(300).constData());
        QVERIFY2(w->ToolsMemo->toPlainText().contains("Imageupdate:\nok"),
                 qPrintable(w->ToolsMemo->toPlainText()));
        QFile::remove(m_box.hostPath("/hdd/kvimage.bin"));
    }

    void cleanupTestCase() { w.reset(); }
};

QTEST_MAIN(TestToolsImage)
#include "tst_toolsimage.moc"
