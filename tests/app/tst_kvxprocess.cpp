/*
 * Starts the built kvx program from KVX_BIN_DIR with KVX_HOME pointing at a temporary folder,
 * waits until it is idle, sends SIGTERM or SIGINT and expects a normal exit with code 0.
 * Afterwards the settings file must still hold the value planted before the start. It must also
 * hold the defaults the program writes on its way out.
 */
#include "app/inifile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program: a desktop session that ends by signal still writes its settings.
class TestKvxProcess : public QObject
{
    Q_OBJECT

private slots:
    void quitsCleanlyOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void quitsCleanlyOnSignal()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        {
            App::IniFile ini(home.filePath("kvx.ini"));
            ini.writeString("Network", "KorvexIP", "127.0.0.2");
        }
        QProcess kvx;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVX_HOME", home.path());
        // The offscreen platform lets the program's window come up without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        kvx.setProcessEnvironment(env);
        // The program's error output shows in the test log.
        kvx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kvx.start(qEnvironmentVariable("KVX_BIN_DIR") + "/kvx", {});
        QVERIFY(kvx.waitForStarted(5000));
        QTest::qWait(1500); // up and idle in its event loop
        QCOMPARE(kvx.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(kvx.processId()), signal);
        QVERIFY(kvx.waitForFinished(10000));
        QCOMPARE(kvx.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kvx.exitCode(), 0);
        App::IniFile ini(home.filePath("kvx.ini"));
        QCOMPARE(ini.readString("Network", "KorvexIP"), QString("127.0.0.2"));
        // Keys the test never wrote: they exist only if the program saved its settings while
        // handling the signal.
        QCOMPARE(ini.readString("System", "Language"), QString("0"));
        QCOMPARE(ini.readString("System", "SaveSize"), QString("0"));
        QCOMPARE(ini.readString("Network", "LastPath"), QString("c:\\"));
    }
};

QTEST_GUILESS_MAIN(TestKvxProcess)
#include "tst_kvxprocess.moc"
