/*
 * Tests Settings::BackupStore and Settings::backupNameProblem against a temporary application
 * folder and its ini file. A backup is a folder in the application directory plus a date stored
 * under the ini section "Settings", keyed by that folder's name. beginStaging hands out a fresh
 * folder that is then either discarded or committed under a name, and only a commit replaces the
 * old folder and its date. remove must never follow a link or a relative path out of the
 * application directory, and it drops the ini key when the folder is already gone.
 */
#include "app/inifile.h"
#include "settings/backupstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Settings::BackupStore;

class TestBackupStore : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void commitReplacesOnlyWhenComplete();
    void removeStaysInsideAppDir();
    void removeWithoutFolderDropsTheKey();
};

void TestBackupStore::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    // The rejected rows cover path parts, length, blanks at either end, characters with a meaning
    // in the ini file, characters not allowed in file names, and control characters.
    QTest::newRow("plain") << QStringLiteral("Sicherung 1") << true;
    QTest::newRow("umlaut") << QStringLiteral("Grüße") << true;
    QTest::newRow("dotted inside") << QStringLiteral("a..b") << true;
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("parent path") << QStringLiteral("../x") << false;
    QTest::newRow("sub path") << QStringLiteral("a/b") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    // The limit is not on characters: 255 'x' pass, but 128 'ä', two bytes each in UTF-8 and 256
    // in all, fail.
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('x')) << false;
    QTest::newRow("128 umlauts") << QString(128, QChar(0xE4)) << false;
    QTest::newRow("leading blank") << QStringLiteral(" a") << false;
    QTest::newRow("trailing blank") << QStringLiteral("a ") << false;
    QTest::newRow("equals") << QStringLiteral("a=b") << false;
    QTest::newRow("section") << QStringLiteral("[x") << false;
    QTest::newRow("comment") << QStringLiteral(";x") << false;
    QTest::newRow("colon") << QStringLiteral("c:x") << false;
    QTest::newRow("wildcards") << QStringLiteral("a*?") << false;
    QTest::newRow("quote and angles") << QStringLiteral("\"<>|") << false;
    QTest::newRow("control") << QStringLiteral("a\tb") << false;
}

void TestBackupStore::names()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    // An empty problem text means the name is allowed.
    QCOMPARE(Settings::backupNameProblem(name).isEmpty(), allowed);
}

void TestBackupStore::commitReplacesOnlyWhenComplete()
{
    QTemporaryDir app;
    App::IniFile ini(app.filePath("kvx.ini"));
    BackupStore store(app.path(), &ini);
    // An existing backup with a file and a date, so the later checks can tell whether each was
    // kept or replaced.
    QVERIFY(QDir(app.path()).mkdir("Alt"));
    QFile old(app.filePath("Alt/services.dat"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(ini.writeString("Settings", "Alt", "01.01.2020"));

    // An abandoned staging folder leaves the old backup and its date alone.
    QString error;
    const QString dropped = store.beginStaging(&error);
    QVERIFY2(!dropped.isEmpty(), qPrintable(error));
    store.discard(dropped);
    QVERIFY(!QFileInfo::exists(dropped));
    QCOMPARE(ini.readString("Settings", "Alt"), QStringLiteral("01.01.2020"));

    const QString staging = store.beginStaging(&error);
    // Every group and other permission bit: the staging folder must have none of them.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(staging).permissions() & others, QFileDevice::Permissions());
    QFile fresh(staging + "/favourites.txt");
    QVERIFY(fresh.open(QIODevice::WriteOnly));
    fresh.close();
    QVERIFY2(store.commit(staging, "alt", "14.12.2026", &error), qPrintable(error)); // any case
    // The new folder takes the old one's place whole, so the old services.dat is gone rather than
    // merged.
    QVERIFY(QFileInfo::exists(app.filePath("Alt/favourites.txt")));
    QVERIFY(!QFileInfo::exists(app.filePath("Alt/services.dat")));
    // The name given in lower case matched the existing "Alt", so the key keeps its case and no
    // second key appears.
    QCOMPARE(ini.readSection("Settings"), QStringList{"Alt"});
    QCOMPARE(ini.readString("Settings", "Alt"), QStringLiteral("14.12.2026"));
    // No staging folder or copy of the old backup is left behind, hidden or not.
    QCOMPARE(QDir(app.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Alt"});
    // A name that points out of the application directory fails the commit.
    QVERIFY(!store.commit(store.beginStaging(&error), "../x", "d", &error));
}

void TestBackupStore::removeStaysInsideAppDir()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("app"));
    QVERIFY(QDir(root.path()).mkpath("outside"));
    QFile precious(root.filePath("outside/precious"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QString appDir = root.filePath("app");
    App::IniFile ini(appDir + "/kvx.ini");
    BackupStore store(appDir, &ini);
    // A link inside the application directory whose target is a folder outside it, with ini keys
    // for the link and for "..".
    QVERIFY(QFile::link(root.filePath("outside"), appDir + "/Link"));
    QVERIFY(ini.writeString("Settings", "Link", "d"));
    QVERIFY(ini.writeString("Settings", "..", "d"));

    for (const QString &name :
         {QStringLiteral("Link"), QStringLiteral(".."), QStringLiteral("../outside")}) {
        QString error;
        // Each name either is a link or leads out of the directory, so removal fails with a
        // message instead of deleting anything.
        QCOMPARE(store.remove(name, &error), BackupStore::Removal::Failed);
        QVERIFY(!error.isEmpty());
    }
    QVERIFY(QFileInfo::exists(root.filePath("outside/precious")));
    // A failed removal keeps the ini key, and a link does not count as a backup folder.
    QVERIFY(ini.valueExists("Settings", "Link"));
    QVERIFY(!store.hasFolder("Link"));

    // A real backup holding a link: the link goes, its target stays.
    QVERIFY(QDir(appDir).mkdir("Real"));
    QVERIFY(QFile::link(root.filePath("outside"), appDir + "/Real/sub"));
    QVERIFY(ini.writeString("Settings", "Real", "d"));
    QVERIFY(store.hasFolder("real"));
    // The name matches "Real" in any case, and a null error pointer is accepted.
    QCOMPARE(store.remove("real", nullptr), BackupStore::Removal::Removed);
    QVERIFY(!QFileInfo::exists(appDir + "/Real"));
    // Removal deletes the link itself and never what the link points to.
    QVERIFY(QFileInfo::exists(root.filePath("outside/precious")));
    QVERIFY(!ini.valueExists("Settings", "Real"));
}

void TestBackupStore::removeWithoutFolderDropsTheKey()
{
    QTemporaryDir app;
    App::IniFile ini(app.filePath("kvx.ini"));
    BackupStore store(app.path(), &ini);
    QVERIFY(ini.writeString("Settings", "Weg", "d"));
    // The folder is gone, so only the ini key is removed and names() no longer lists it.
    QCOMPARE(store.remove("Weg", nullptr), BackupStore::Removal::FolderMissing);
    QVERIFY(store.names().isEmpty());
}

QTEST_GUILESS_MAIN(TestBackupStore)
#include "tst_backupstore.moc"
