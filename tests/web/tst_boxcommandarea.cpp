/*
 * Tests for the box command page driven through fake dependencies: the fixture records each HTTP
 * path sent, each log line and each reboot, while a flag decides whether the FTP session counts as
 * connected. Each slot builds its own Fixture, clicks the page's widgets found by object name or
 * calls the click slots and clockTick directly, then checks what was sent and logged. The timed
 * message is tested by feeding clock ticks, one of them arriving while a request is still being
 * sent.
 */
#include "scriptedprompter.h"
#include "web/boxcommandarea.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTime>

// The Kommando senden page on fake requests: what goes to the box, and when.
class TestBoxCommandArea : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Read by ftpConnected on each call, so a slot can drop the session midway.
        bool connected = true;
        QList<QByteArray> sent;
        QStringList log;
        int reboots = 0;
        // Whether the timer box was still ticked when the request went out.
        bool timerTickedAtSend = false;
        // Run inside httpGet, standing in for events handled while the request waits.
        std::function<void()> duringRequest;
        std::unique_ptr<BoxCommandArea> area;

        Fixture()
        {
            BoxCommandArea::Dependencies deps;
            // The lambdas capture this, so the fixture must not move once the area is built.
            deps.httpGet = [this](const QByteArray &path) {
                sent.append(path);
                if (auto *timer = area->page()->findChild<QCheckBox *>("TimerAktiv"))
                    timerTickedAtSend = timer->isChecked();
                if (duringRequest)
                    duringRequest();
                return true;
            };
            deps.rebootBox = [this] {
                ++reboots;
                return true;
            };
            deps.ftpConnected = [this] { return connected; };
            deps.log = [this](const QString &line) { log.append(line); };
            area = std::make_unique<BoxCommandArea>(deps);
            // The session starts up, so the controls begin enabled.
            area->setSessionUp(true);
        }
        // The page is deleted in the body, while area still exists.
        ~Fixture() { delete area->page(); }
        template <typename T> T *child(const char *name) const
        {
            return area->page()->findChild<T *>(name);
        }
    };

private slots:
    void messageNow()
    {
        Fixture f;
        // Nothing in the field: nothing sent, nothing written.
        f.child<QPushButton>("SendMessage")->click();
        QVERIFY(f.sent.isEmpty());
        QVERIFY(f.log.isEmpty());

        // Non-ASCII goes out as UTF-8 percent escapes, ü as %c3%bc and ß as %c3%9f, and ! as %21;
        // the log ends with a line of 108 dashes.
        f.child<QLineEdit>("Message")->setText(QStringLiteral("Gr\u00fc\u00dfe!"));
        f.child<QPushButton>("SendMessage")->click();
        QCOMPARE(f.sent, QList<QByteArray>{"/cgi-bin/message?Gr%c3%bc%c3%9fe%21"});
        QCOMPARE(f.log, (QStringList{"Send message...", QString(108, '-')}));

        // Without the FTP session: silent.
        f.connected = false;
        // Called directly, the send is stopped by the FTP session check alone.
        f.area->SendMessageClick();
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.log.size(), 2);
    }

    void controlsFollowTheSession()
    {
        Fixture f;
        f.area->setSessionUp(false);
        // Every control that needs the FTP session follows setSessionUp; RestartBtn stays enabled,
        // as the reboot goes over Telnet.
        for (const char *name : {"Message", "SendMessage", "TimerAktiv", "TimerZeit", "ShutdownBtn",
                                 "StandbyBtn", "WakeupBtn"})
            QVERIFY2(!f.child<QWidget>(name)->isEnabled(), name);
        QVERIFY(f.child<QWidget>("RestartBtn")->isEnabled());
        f.area->setSessionUp(true);
        QVERIFY(f.child<QWidget>("SendMessage")->isEnabled());
        QVERIFY(f.child<QWidget>("WakeupBtn")->isEnabled());
    }

    void powerCommands()
    {
        Fixture f;
        ScriptedPrompter prompter;
        // Answers are used in order: the first shutdown is declined and the second confirmed;
        // standby and wakeup ask nothing, so two questions are shown.
        prompter.setNextAnswers({false, true});
        f.child<QPushButton>("ShutdownBtn")->click(); // answered No
        QVERIFY(f.sent.isEmpty());
        QVERIFY(f.log.isEmpty());
        f.child<QPushButton>("ShutdownBtn")->click(); // Yes
        f.child<QPushButton>("StandbyBtn")->click();
        f.child<QPushButton>("WakeupBtn")->click();
        QCOMPARE(prompter.shown.size(), 2);
        QCOMPARE(prompter.shown[0].text, QStringLiteral("Shutdown Box! Are You shure?"));
        QCOMPARE(f.sent, (QList<QByteArray>{"/cgi-bin/admin?command=shutdown",
                                            "/cgi-bin/admin?command=standby",
                                            "/cgi-bin/admin?command=wakeup"}));
        QCOMPARE(f.log, (QStringList{"Send shutdown command...", "Send standby command...",
                                     "Send wakeup command..."}));
        // Offline: no question, nothing sent.
        f.connected = false;
        // With the session down nothing is asked, so the question count stays at two.
        f.area->ShutdownBtnClick();
        f.area->StandbyBtnClick();
        QCOMPARE(prompter.shown.size(), 2);
        QCOMPARE(f.sent.size(), 3);

        f.child<QPushButton>("RestartBtn")->click(); // over Telnet, whatever the FTP session
        QCOMPARE(f.reboots, 1);
    }

    void timedMessage_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<int>("sends");
        // At most one send per armed minute: 07:05:00 sends and unticks TimerAktiv, so 07:05:01
        // sends nothing, and 07:04:59 and 07:06:00 lie outside the minute.
        QTest::newRow("sent once at its minute")
            << "07:05" << true << QStringList{"07:04:59", "07:05:00", "07:05:01", "07:06:00"} << 1;
        QTest::newRow("not armed") << "07:05" << false << QStringList{"07:05:00"} << 0;
        QTest::newRow("other minute")
            << "07:05" << true << QStringList{"19:05:00", "07:50:00"} << 0;
        // An unfinished time such as 07: never matches, not even at 07:00.
        QTest::newRow("field not filled in") << "07:" << true << QStringList{"07:00:00"} << 0;
        // 19:30 is not matched by 07:30.
        QTest::newRow("24-hour clock")
            << "19:30" << true << QStringList{"07:30:00", "19:30:00"} << 1;
    }

    void timedMessage()
    {
        QFETCH(QString, time);
        QFETCH(bool, armed);
        QFETCH(QStringList, ticks);
        QFETCH(int, sends);
        Fixture f;
        f.child<QLineEdit>("Message")->setText(QStringLiteral("Gute Nacht"));
        f.child<QLineEdit>("TimerZeit")->setText(time);
        f.child<QCheckBox>("TimerAktiv")->setChecked(armed);
        for (const QString &tick : ticks)
            f.area->clockTick(QTime::fromString(tick, QStringLiteral("HH:mm:ss")));
        QCOMPARE(f.sent.size(), sends);
        if (sends) {
            // The blank in the message is sent as +.
            QCOMPARE(f.sent.first(), QByteArray("/cgi-bin/message?Gute+Nacht"));
            // Unticked before the request waits: a tick during the wait does not send again.
            QVERIFY(!f.timerTickedAtSend);
            QVERIFY(!f.child<QCheckBox>("TimerAktiv")->isChecked());
        }
    }

    // The request waits in the event loop, where the clock ticks on: such a tick in the same
    // minute sends nothing more.
    void tickDuringTheRequest()
    {
        Fixture f;
        // The nested tick comes during httpGet, at 07:05:01 in the same minute.
        f.duringRequest = [&f] { f.area->clockTick(QTime(7, 5, 1)); };
        f.child<QLineEdit>("Message")->setText(QStringLiteral("x"));
        f.child<QLineEdit>("TimerZeit")->setText(QStringLiteral("07:05"));
        f.child<QCheckBox>("TimerAktiv")->setChecked(true);
        f.area->clockTick(QTime(7, 5, 0));
        QCOMPARE(f.sent.size(), 1);
    }
};

QTEST_MAIN(TestBoxCommandArea)
#include "tst_boxcommandarea.moc"
