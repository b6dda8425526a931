/*
 * Runs TForm1's reconnect on the Netzwerk page against a SimBox that initTestCase starts once for
 * all tests, with KVX_HOME pointing into a temporary directory. prepare replaces the connection
 * area's PingHost with a wrapper that passes each address to requireLoopback and treats every
 * address in m_silent as unanswered, so each data row chooses which of box and router answer. Each
 * row then checks the status label, the colours of the five connection lines and the FTP and
 * Telnet flags. It also checks that the password appears in neither log.
 */
#include "app/clickpanel.h"
#include "app/lineshape.h"
#include "app/panelstatusbar.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "connection/fping.h"
#include "offlineform.h"
#include "simbox.h"
#include "telnet/telnetarea.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// The reconnect sequence of the Netzwerk page against a simulated box.
class TestTForm1Reconnect : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    SimBox m_box;
    QStringList m_silent; // addresses whose ping is not answered

    // Encodes CfgK0..CfgK4 as one letter each: G for green, R for red, ? for any other colour.
    // "GGGRR", for example, means the first three lines are green.
    static QString colours(const TForm1 &w)
    {
        QString text;
        for (const char *name : {"CfgK0", "CfgK1", "CfgK2", "CfgK3", "CfgK4"}) {
            const LineShape *line = w.findChild<LineShape *>(name);
            text += line->color() == QColor(0, 255, 0)   ? 'G'
                    : line->color() == QColor(255, 0, 0) ? 'R'
                                                         : '?';
        }
        return text;
    }

    void prepare(TForm1 &w)
    {
        w.ReconnectOnLoad = false;
        // A silent address returns -1 without any packet; every other address is pinged for real
        // with Connection::PingHost.
        w.connectionArea()->PingHost = [this](const QString &address) {
            requireLoopback(address);
            return m_silent.contains(address) ? -1 : Connection::PingHost(address);
        };
        w.findChild<QLineEdit *>("CfgBoxIP")->setText(m_box.address());
        w.findChild<QLineEdit *>("CfgPassT")->setText("plover");
    }

private slots:
    void initTestCase()
    {
        // KVX_HOME must point at the temporary directory before any form is created.
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
    }

    void reconnectTable_data()
    {
        QTest::addColumn<int>("kind"); // 1 crossover, 2 switch, 3 router
        QTest::addColumn<bool>("boxAnswers");
        QTest::addColumn<QString>("fault");  // of the box's logins
        QTest::addColumn<QString>("router"); // "", "answers", "silent"
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lines"); // CfgK0 to CfgK4
        QTest::newRow("crossover, box up") << 1 << true << ""
                                           << ""
                                           << "Netzwerk OK"
                                           << "GGGRR";
        QTest::newRow("crossover, box silent") << 1 << false << ""
                                               << ""
                                               << "Netzwerk nicht ok!"
                                               << "RRRRR";
        QTest::newRow("router without address")
            << 3 << true << ""
            << "" << QString::fromUtf8("IP-Adresse Router prüfen!") << "GGGRR";
        QTest::newRow("router answers") << 3 << true << ""
                                        << "answers"
                                        << "Netzwerk OK"
                                        << "GGGGG";
        QTest::newRow("router and box silent") << 3 << false << ""
                                               << "silent"
                                               << "Netzwerk nicht ok!"
                                               << "RRRRR";
        QTest::newRow("switch, box silent")
            << 2 << false << ""
            << "" << QString::fromUtf8("IP-Adresse der Box prüfen!") << "RGRGG";
        // A refused FTP login leaves FtpConnected false and sets the status to "KV login failed!",
        // with only the second line green.
        QTest::newRow("FTP login refused") << 1 << true << "ftp-refuse-login"
                                           << ""
                                           << "KV login failed!"
                                           << "RGRRR";
        // A refused Telnet login gives the same status and colours as the row "crossover, box up".
        QTest::newRow("Telnet login refused") << 1 << true << "telnet-refuse-login"
                                              << ""
                                              << "Netzwerk OK"
                                              << "GGGRR";
    }

    void reconnectTable()
    {
        QFETCH(int, kind);
        QFETCH(bool, boxAnswers);
        QFETCH(QString, fault);
        QFETCH(QString, router);
        QFETCH(QString, status);
        QFETCH(QString, lines);
        // Faults are set for every row, and an empty list clears those of the previous row, since
        // the box is shared.
        QVERIFY(m_box.setFaults(fault.isEmpty() ? QStringList() : QStringList{fault}));
        m_silent.clear();
        if (!boxAnswers)
            m_silent << m_box.address();
        if (router == "silent")
            m_silent << "127.0.0.1";

        TForm1 w;
        prepare(w);
        w.findChild<QRadioButton *>(QStringLiteral("CfgV%1").arg(kind))->click();
        w.findChild<QLineEdit *>("CfgRouterIP")
            ->setText(router.isEmpty() ? QString() : QStringLiteral("127.0.0.1"));
        w.CfgReconnectClick(w.findChild<QPushButton *>("CfgReconnect"));
        QCOMPARE(w.findChild<QLabel *>("CfgStatus")->text(), status);
        QCOMPARE(colours(w), lines);
        // FTP counts as connected only when the box answers and its FTP login is not refused.
        QCOMPARE(w.FtpConnected, boxAnswers && fault != "ftp-refuse-login");
        if (boxAnswers) // the Telnet session comes up whatever its login does
            QTRY_VERIFY(w.TelnetConnected);
        if (w.FtpConnected) {
            QCOMPARE(w.StatusBar1->panelText(2), QString("FTP connected"));
            QCOMPARE(w.StatusBar1->panelText(4), m_box.address());
            QCOMPARE(w.FtpLed->color(), QColor(0, 255, 0));
        }
        // The password "plover" must show up neither in the FTP protocol nor in the Netzwerk log.
        QVERIFY(!w.FtpPRT->toPlainText().contains("plover"));
        QVERIFY(!w.findChild<QPlainTextEdit *>("CfgProtokoll")->toPlainText().contains("plover"));
    }

    void noBoxAddressSendsNothing()
    {
        TForm1 w;
        prepare(w);
        int pings = 0;
        // Counts each ping through the comma operator and still reports no answer.
        w.connectionArea()->PingHost = [&](const QString &) { return ++pings, -1; };
        w.findChild<QLineEdit *>("CfgBoxIP")->setText("0.0.0.0");
        w.CfgReconnectClick();
        QCOMPARE(pings, 0);
        QCOMPARE(w.findChild<QPlainTextEdit *>("CfgProtokoll")->toPlainText(),
                 QString::fromUtf8("Keine IP-Adresse für die Box eingetragen!"));
    }

    void reconnectWhileConnectedReopensBoth()
    {
        QVERIFY(m_box.setFaults({}));
        m_silent.clear();
        TForm1 w;
        prepare(w);
        w.CfgReconnectClick();
        QTRY_VERIFY(w.TelnetConnected && w.FtpConnected
                    && w.telnetArea()->CommandDone()); // logged in
        // The FTP log masks the password, so counting "PASS ****" lines shows that the second
        // reconnect logged in to FTP again.
        const int logins = m_box.readLog("ftp.log").count("PASS ****");
        w.CfgReconnectClick(w.findChild<QPushButton *>("CfgReconnect"));
        QCOMPARE(w.findChild<QLabel *>("CfgStatus")->text(), QString("Netzwerk OK"));
        QVERIFY(m_box.readLog("ftp.log").count("PASS ****") > logins);
        QTRY_VERIFY(w.TelnetConnected);
        QVERIFY(
            w.findChild<QPlainTextEdit *>("CfgProtokoll")->toPlainText().contains("FTP Connected"));
        QCOMPARE(w.TelnetLed->color(), QColor(0, 255, 0));
    }
};

QTEST_MAIN(TestTForm1Reconnect)
#include "tst_tform1reconnect.moc"
