#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "connection/fping.h"
#include "offlineform.h"
#include "simbox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The main window's requests to the simulated box's web server, the Kommando senden page on
// a live session, and the restart with its reconnect.
class TestTForm1Web : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    SimBox m_box;

    void prepare(TForm1 &w, bool httpLogin)
    {
        w.ReconnectOnLoad = false;
        w.connectionArea()->PingHost = [](const QString &address) {
            requireLoopback(address);
            return Connection::PingHost(address);
        };
        w.findChild<QLineEdit *>("CfgBoxIP")->setText(m_box.address());
        w.findChild<QLineEdit *>("CfgPassT")->setText("plover");
        w.findChild<QCheckBox *>("HTTPLogin")->setChecked(httpLogin);
        w.HTTPLoginClick();
        w.Timer1->stop(); // the test ticks the clock itself
    }

    // Telnet logins the box has seen; the login's first prompt comes after the log line.
    int telnetLogins() const
    {
        static const QRegularExpression login(QStringLiteral("telnet S\\d+ login root"));
        return int(QString::fromLatin1(m_box.readLog("box.log")).count(login));
    }

    static QStringList lines(const QPlainTextEdit *memo) { return memo->toPlainText().split('\n'); }

    // The memo holds these lines in this order, maybe with others between them.
    static bool inOrder(const QPlainTextEdit *memo, const QStringList &wanted)
    {
        // Telnet output goes into the log as it comes, without line ends of its own, so it
        // may stand behind one of our lines.
        const QStringList memoLines = lines(memo);
        qsizetype at = -1;
        for (const QString &line : wanted) {
            do
                ++at;
            while (at < memoLines.size() && !memoLines.at(at).startsWith(line));
            if (at >= memoLines.size()) {
                qWarning() << "missing in order:" << line << memoLines;
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start({{},
                              {},
                              {QStringLiteral("--http-auth"), QStringLiteral("--reboot-delay"),
                               QStringLiteral("1")}}),
                 qPrintable(m_box.errorString()));
    }
    void init() { QVERIFY(m_box.setFaults({})); }

    void requestsAndTheirOutcome()
    {
        TForm1 w;
        prepare(w, true);
        w.GroupBar1->setCurrentIndex(TForm1::AreaTools);
        QVERIFY(w.BoxHttpGet("/cgi-bin/admin?command=standby"));
        QVERIFY(w.LastHttpOk);
        QVERIFY(m_box.waitForLog("http.log", "GET /cgi-bin/admin?command=standby HTTP/1.0\nHost: "
                                                 + m_box.address().toLatin1()
                                                 + "\nAuthorization: Basic cm9vdDpwbG92ZXI=\n"));
        QCOMPARE(lines(w.ToolsMemo), (QStringList{"+ok\n", "Success."}).join('\n').split('\n'));

        // Settings area: its own log; the FTP area: no log, but the outcome all the same.
        w.GroupBar1->setCurrentIndex(TForm1::AreaSettings);
        QVERIFY(w.BoxHttpGet("/cgi-bin/admin?command=wakeup"));
        QVERIFY(w.SettingsMemo->toPlainText().endsWith("Success."));
        w.GroupBar1->setCurrentIndex(TForm1::AreaFtp);
        const QString tools = w.ToolsMemo->toPlainText();
        const QString settings = w.SettingsMemo->toPlainText();
        QVERIFY(w.BoxHttpGet("/cgi-bin/admin?command=wakeup"));
        QCOMPARE(w.ToolsMemo->toPlainText(), tools);
        QCOMPARE(w.SettingsMemo->toPlainText(), settings);

        // A request that is never sent does not keep the success of the one before.
        w.findChild<QLineEdit *>("CfgBoxIP")->setText(QString());
        QVERIFY(!w.BoxHttpGet("/cgi-bin/admin?command=wakeup"));
        QVERIFY(!w.LastHttpOk);
        QCOMPARE(w.ToolsMemo->toPlainText(), tools);
    }

    void failedRequests()
    {
        TForm1 w;
        prepare(w, false); // no authorization: the box refuses
        w.GroupBar1->setCurrentIndex(TForm1::AreaFtp);
        QVERIFY(!w.BoxHttpGet("/cgi-bin/admin?command=standby"));
        QVERIFY(!w.LastHttpOk);
        QVERIFY(m_box.waitForLog("http.log", "GET /cgi-bin/admin?command=standby HTTP/1.0\nHost: "
                                                 + m_box.address().toLatin1() + "\n\n"));
        QCOMPARE(w.ToolsMemo->toPlainText(), QStringLiteral("Error!")); // whatever the area

        w.findChild<QCheckBox *>("HTTPLogin")->setChecked(true);
        w.HTTPLoginClick();
        QVERIFY(w.BoxHttpGet("/cgi-bin/admin?command=standby"));
        QVERIFY(m_box.setFaults({QStringLiteral("http-500")}));
        QVERIFY(!w.BoxHttpGet("/cgi-bin/reloadRecordings"));
        QVERIFY(!w.LastHttpOk);
    }

    // A slow box: the request waits in the event loop, so the window lives meanwhile.
    void slowAnswerKeepsTheWindowAlive()
    {
        TForm1 w;
        prepare(w, true);
        QVERIFY(m_box.setFaults({QStringLiteral("http-delay=600")}));
        bool ranMeanwhile = false;
        QTimer::singleShot(100, &w, [&] { ranMeanwhile = true; });
        QVERIFY(w.BoxHttpGet("/cgi-bin/admin?command=wakeup"));
        QVERIFY(ranMeanwhile);
    }

    // Names from the box reach paths in their raw bytes; they travel encoded.
    void pathBytesAreEncoded()
    {
        TForm1 w;
        prepare(w, true);
        w.BoxHttpGet("/cgi-bin/startPlugin?name=T\xc3\xa4 x\r\nX: 1.cfg");
        QVERIFY(m_box.waitForLog("http.log",
                                 "GET /cgi-bin/startPlugin?name=T%c3%a4%20x%0d%0aX:%201.cfg "
                                 "HTTP/1.0\n"));
    }

    void commandPageOnTheSession()
    {
        TForm1 w;
        prepare(w, true);
        auto *send = w.findChild<QPushButton *>("SendMessage");
        QVERIFY(!send->isEnabled());
        w.CfgReconnectClick(w.findChild<QPushButton *>("CfgReconnect"));
        QTRY_VERIFY(w.FtpConnected && w.TelnetConnected);
        QVERIFY(send->isEnabled());
        w.GroupBar1->setCurrentIndex(TForm1::AreaTools);
        w.ToolsMemo->clear();

        w.findChild<QLineEdit *>("Message")->setText(QStringLiteral("Gr\u00fc\u00dfe!"));
        send->click();
        QVERIFY(m_box.waitForLog("box.log", "http message Gr\xc3\xbc\xc3\x9f"
                                            "e!"));
        // The Telnet session's output shows here as well while the Tools area is up, and may
        // come in between: the lines in their order.
        QVERIFY(inOrder(w.ToolsMemo, {"Send message...", "+ok", "Success.", QString(108, '-')}));

        // The timed message goes out from the main window's clock, once.
        QDateTime now(QDate(2026, 12, 14), QTime(7, 4, 59));
        w.Now = [&now] { return now; };
        w.findChild<QLineEdit *>("Message")->setText(QStringLiteral("Zeit"));
        w.findChild<QLineEdit *>("TimerZeit")->setText(QStringLiteral("07:05"));
        auto *armed = w.findChild<QCheckBox *>("TimerAktiv");
        armed->setChecked(true);
        w.Timer1Timer();
        QVERIFY(!m_box.readLog("box.log").contains("http message Zeit"));
        now = now.addSecs(1);
        w.Timer1Timer();
        QVERIFY(m_box.waitForLog("box.log", "http message Zeit"));
        QVERIFY(!armed->isChecked());
        now = now.addSecs(1);
        w.Timer1Timer();
        QCOMPARE(m_box.readLog("box.log").count("http message Zeit"), 1);

        w.findChild<QPushButton *>("StandbyBtn")->click();
        QVERIFY(m_box.waitForLog("box.log", "http admin standby"));
        QVERIFY(inOrder(w.ToolsMemo, {"Send standby command...", "+ok", "Success."}));
    }

    void rebootAndReconnect()
    {
        TForm1 w;
        prepare(w, true);
        w.CfgReconnectClick(w.findChild<QPushButton *>("CfgReconnect"));
        int logins = telnetLogins() + 1;
        QTRY_VERIFY(w.FtpConnected && w.TelnetConnected && telnetLogins() == logins);
        w.RebootTick = std::chrono::milliseconds(150); // 20 ticks: 3 s, the box is down 1 s
        bool pendingMeanwhile = false;
        QTimer::singleShot(1000, &w, [&] { pendingMeanwhile = w.RestartPending; });
        QVERIFY(w.RebootBox(w.ToolsMemo));
        QVERIFY(pendingMeanwhile);
        QVERIFY(!w.RestartPending);
        QVERIFY(m_box.readLog("box.log").contains("reboot"));
        QVERIFY(w.FtpConnected);
        ++logins;
        QTRY_VERIFY(w.TelnetConnected && telnetLogins() == logins);
        const QStringList log = lines(w.ToolsMemo);
        QCOMPARE(log.first(), QStringLiteral("Reboot..."));
        QCOMPARE(log.mid(log.size() - 2), (QStringList{"OK.", QString(108, '-')}));

        // A box that does not come back: the reconnect reports it, "OK." all the same.
        QVERIFY(m_box.setFaults({QStringLiteral("reboot-no-return")}));
        w.ToolsMemo->clear();
        QVERIFY(!w.RebootBox(w.ToolsMemo));
        QVERIFY(!w.FtpConnected);
        QVERIFY(lines(w.ToolsMemo).contains("OK."));
        QVERIFY(m_box.setFaults({}));
        m_box.pressPowerButton();
        QVERIFY(m_box.waitForReady());
    }
};

QTEST_MAIN(TestTForm1Web)
#include "tst_tform1web.moc"
