#include "connection/connectionarea.h"
#include "ftp/ftpclient.h"
#include "offlineform.h"
#include "simbox.h"
#include "telnet/telnetsession.h"
#include "web/httpclient.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

// The connection area on its own: only what its dependencies name, no main window.
class TestConnectionArea : public QObject
{
    Q_OBJECT

private:
    SimBox m_box;

private slots:
    void initTestCase() { QVERIFY2(m_box.start(), qPrintable(m_box.errorString())); }

    // The commander is asked to list the box exactly when the FTP login worked; the protocol
    // memos it was given start empty for the new sessions.
    void reconnectAsksForTheListingOnlyAfterTheFtpLogin_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("listings");
        QTest::newRow("both logins work") << QString() << 1;
        QTest::newRow("FTP login refused") << QStringLiteral("ftp-refuse-login") << 0;
    }

    void reconnectAsksForTheListingOnlyAfterTheFtpLogin()
    {
        QFETCH(QString, fault);
        QFETCH(int, listings);
        QVERIFY(m_box.setFaults(fault.isEmpty() ? QStringList() : QStringList{fault}));

        Telnet::TelnetSession telnet;
        Ftp::FtpClient ftp;
        Web::HttpClient http;
        QPlainTextEdit telnetLog(QStringLiteral("old Telnet lines"));
        QPlainTextEdit ftpLog(QStringLiteral("old FTP lines"));
        ConnectionArea area({&telnet, &ftp, &http, &telnetLog, &ftpLog, nullptr});
        area.PingHost = [](const QString &address) { return requireLoopback(address), 64; };
        QSignalSpy listing(&area, &ConnectionArea::ftpFolderReady);

        area.page()->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(m_box.address());
        area.page()->findChild<QLineEdit *>(QStringLiteral("CfgPassT"))->setText("plover");
        area.CfgReconnectClick();

        QCOMPARE(listing.count(), listings);
        QCOMPARE(ftp.isConnected(), listings == 1);
        QVERIFY(!telnetLog.toPlainText().contains("old"));
        QVERIFY(!ftpLog.toPlainText().contains("old"));
        const QString status
            = area.page()->findChild<QLabel *>(QStringLiteral("CfgStatus"))->text();
        QCOMPARE(status == QLatin1String("KV login failed!"), listings == 0);
        QTRY_VERIFY(telnet.isConnected()); // Telnet comes up whatever FTP does
    }
};

QTEST_MAIN(TestConnectionArea)
#include "tst_connectionarea.moc"
