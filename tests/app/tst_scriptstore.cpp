#include "inifile.h"
#include "scriptstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestScriptStore : public QObject
{
    Q_OBJECT

private slots:
    void standardAndUserScriptsRoundTrip()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath("kvxscript.ini"));
        ScriptStore store(&ini);
        QStringList lines;
        QCOMPARE(store.loadStandard("MOUNT HDD", lines), 0);
        QVERIFY(lines.isEmpty());

        store.saveStandard("MOUNT HDD", {"mkdir -p /hdd", "mount /dev/ide/host0/bus0/target0/lun0/part1 /hdd"});
        store.saveStandard("mount hdd", {"mount /dev/sda1 /hdd"}); // same section, any case
        QCOMPARE(store.loadStandard("MOUNT HDD", lines), 1);
        QCOMPARE(lines, QStringList({"mount /dev/sda1 /hdd"}));
        QVERIFY(!ini.valueExists("MOUNT HDD", "Line2")); // the old second line is gone

        QStringList names;
        QCOMPARE(store.createUser("Cleanup", names), 0);
        store.saveUser("Cleanup", {"rm -f /var/tmp/*.img", "sync"});
        QCOMPARE(store.userScriptNames(), QStringList({"Cleanup"}));
        QCOMPARE(store.loadUser("Cleanup", lines), 2);
        QCOMPARE(lines.last(), QString("sync"));
        // A user script has no Lines key; its count lives in [UserScripts].
        QVERIFY(!ini.valueExists("Cleanup", "Lines"));

        store.deleteUser("Cleanup", names);
        QVERIFY(names.isEmpty());
        QVERIFY(store.userScriptNames().isEmpty());
        QVERIFY(!ini.sectionExists("Cleanup"));
    }

    void withoutFileNothingIsWritten()
    {
        ScriptStore store(nullptr);
        QStringList lines{"stale"};
        QCOMPARE(store.loadUser("X", lines), 0);
        QVERIFY(lines.isEmpty());
        QCOMPARE(store.saveStandard("X", {"a"}), 0);
    }
};

QTEST_GUILESS_MAIN(TestScriptStore)
#include "tst_scriptstore.moc"
