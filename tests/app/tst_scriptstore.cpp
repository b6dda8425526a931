/*
 * Exercises Telnet::ScriptStore on top of an App::IniFile. It covers standard scripts under fixed
 * names, user scripts listed in a [UserScripts] registry, the rules for user script names, and a
 * store without a file. Checks go both through the store and straight to the IniFile, so they also
 * pin which sections and keys a script leaves behind.
 */
#include "app/inifile.h"
#include "telnet/scriptstore.h"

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
        App::IniFile ini(dir.filePath("kvxscript.ini"));
        Telnet::ScriptStore store(&ini);
        QStringList lines;
        // An unknown script loads as zero lines and leaves the list empty.
        QCOMPARE(store.loadStandard("MOUNT HDD", lines), 0);
        QVERIFY(lines.isEmpty());

        store.saveStandard("MOUNT HDD",
                           {"mkdir -p /hdd", "mount /dev/ide/host0/bus0/target0/lun0/part1 /hdd"});
        // The second save, in another case and with one line, replaces the first: the count drops
        // to 1 and Line2 is removed rather than left stale.
        store.saveStandard("mount hdd", {"mount /dev/sda1 /hdd"}); // same section, any case
        QCOMPARE(store.loadStandard("MOUNT HDD", lines), 1);
        QCOMPARE(lines, QStringList({"mount /dev/sda1 /hdd"}));
        QVERIFY(!ini.valueExists("MOUNT HDD", "Line2")); // the old second line is gone

        QStringList names;
        // createUser returns 0 here and adds the name to the caller's list; saveUser then fills
        // the section.
        QCOMPARE(store.createUser("Cleanup", names), 0);
        store.saveUser("Cleanup", {"rm -f /var/tmp/*.img", "sync"});
        QCOMPARE(store.userScriptNames(), QStringList({"Cleanup"}));
        QCOMPARE(store.loadUser("Cleanup", lines), 2);
        QCOMPARE(lines.last(), QString("sync"));
        // A user script has no Lines key; its count lives in [UserScripts].
        QVERIFY(!ini.valueExists("Cleanup", "Lines"));

        // Deleting removes the name from the caller's list, from the registry and with its whole
        // section.
        store.deleteUser("Cleanup", names);
        QVERIFY(names.isEmpty());
        QVERIFY(store.userScriptNames().isEmpty());
        QVERIFY(!ini.sectionExists("Cleanup"));
    }

    // The INI file reads names trimmed: a name with a blank at either end must be stored as
    // it is read, or each save adds a section the next start never finds.
    void namesAreStoredAsTheyAreRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxscript.ini");
        {
            App::IniFile ini(path);
            Telnet::ScriptStore store(&ini);
            QStringList names;
            // The trailing-blank and leading-blank spellings are both trimmed to Backup, so all
            // three calls act on one section and one registry key.
            QCOMPARE(store.createUser("Backup ", names), 0);
            QCOMPARE(names, QStringList({"Backup"}));
            store.saveUser("Backup ", {"tar cvzf /var/tmp/b.tgz /var/share", "sync"});
            store.saveUser(" Backup", {"tar cvzf /var/tmp/b.tgz /var/share", "sync"});
        }
        // A fresh IniFile and store reread the file, as the next program start would.
        App::IniFile reread(path);
        Telnet::ScriptStore store(&reread);
        QStringList lines;
        QCOMPARE(store.userScriptNames(), QStringList({"Backup"}));
        QCOMPARE(store.loadUser("Backup", lines), 2);
        QCOMPARE(lines.last(), QString("sync"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QCOMPARE(content.count("Backup"), 2); // one registry key, one section
        QStringList names{"Backup"};
        // deleteUser trims too, so the blank-padded name removes the stored Backup.
        store.deleteUser("Backup ", names);
        QVERIFY(names.isEmpty());
        QVERIFY(!reread.sectionExists("Backup"));
    }

    // Names are checked after trimming. Standard script names and the registry name are reserved
    // in any case. The characters '=', '[' and ']' are refused, as the INI format uses them for
    // keys and section headers.
    void userNameCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("check");
        using C = Telnet::ScriptStore::NameCheck;
        QTest::newRow("plain") << "Backup" << int(C::Ok);
        QTest::newRow("blanks around are trimmed") << "  Backup " << int(C::Ok);
        QTest::newRow("blanks inside") << "My Backup" << int(C::Ok);
        QTest::newRow("empty") << "" << int(C::Empty);
        QTest::newRow("only blanks") << "   " << int(C::Empty);
        QTest::newRow("standard script") << "MOUNT HDD" << int(C::Reserved);
        QTest::newRow("standard script, other case") << "Format Usb Part1" << int(C::Reserved);
        QTest::newRow("standard script with blanks") << " unmount cd " << int(C::Reserved);
        QTest::newRow("the registry") << "UserScripts" << int(C::Reserved);
        QTest::newRow("the registry, other case") << "userscripts" << int(C::Reserved);
        QTest::newRow("equals sign") << "a=b" << int(C::BadCharacter);
        QTest::newRow("opening bracket") << "[a" << int(C::BadCharacter);
        QTest::newRow("closing bracket") << "a]" << int(C::BadCharacter);
    }

    void userNameCheck()
    {
        QFETCH(QString, name);
        QFETCH(int, check);
        QCOMPARE(int(Telnet::ScriptStore::checkUserName(name)), check);
    }

    void withoutFileNothingIsWritten()
    {
        // With a null IniFile, loads clear the list and return 0, and saves return 0.
        Telnet::ScriptStore store(nullptr);
        QStringList lines{"stale"};
        QCOMPARE(store.loadUser("X", lines), 0);
        QVERIFY(lines.isEmpty());
        QCOMPARE(store.saveStandard("X", {"a"}), 0);
    }
};

QTEST_GUILESS_MAIN(TestScriptStore)
#include "tst_scriptstore.moc"
