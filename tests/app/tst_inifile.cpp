/*
 * Tests App::IniFile against real files in a temporary folder: defaults for missing files and
 * keys, section and key names in any case, typed reads and writes, section edits, damaged and
 * Latin-1 content, and a write that fails half-way. The tests read the bytes on disk with readAll,
 * so they pin the exact file layout, line ends included, and not only what IniFile reads back.
 * writeAll plants a prepared file before an IniFile opens it. One shared folder serves all tests,
 * and each test function uses its own file name.
 */
#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first, so a file left by an earlier data row of typedValues is fully replaced.
void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    void missingFileGivesDefaultsAndFirstWriteCreatesIt()
    {
        const QString file = path("new.ini");
        App::IniFile ini(file);
        QCOMPARE(ini.readString("Network", "KorvexIP", "192.168.0.123"), QString("192.168.0.123"));
        QCOMPARE(ini.readInteger("Network", "WebPort", 80), 80);
        // Reading alone must not create the file; only the write on the next line does.
        QVERIFY(!QFile::exists(file));
        QVERIFY(ini.writeString("Network", "KorvexIP", "127.0.0.2"));
        QVERIFY(QFile::exists(file));
        // It holds passwords: only its owner may read it.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::permissions(file) & QFileDevice::ReadOwner);
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        // The file holds exactly the one section and key, with LF line ends.
        QCOMPARE(readAll(file), QByteArray("[Network]\nKorvexIP=127.0.0.2\n"));
    }

    void namesIgnoreCaseAndWritesReachTheFileAtOnce()
    {
        const QString file = path("case.ini");
        App::IniFile writer(file);
        writer.writeString("System", "PathRecordings", "/hdd/movie");
        // Same section and key in another case: the value is replaced in place, and the file keeps
        // the spelling of the first write.
        writer.writeString("SYSTEM", "pathrecordings", "/mnt/hd");
        QCOMPARE(readAll(file), QByteArray("[System]\nPathRecordings=/mnt/hd\n"));
        // A second reader of the same file sees every write without any flush.
        App::IniFile reader(file);
        // The writeInteger below happens after reader was created and is still seen, so reader
        // does not work from a copy taken at construction.
        QCOMPARE(reader.readString("system", "PATHRECORDINGS"), QString("/mnt/hd"));
        writer.writeInteger("Network", "WebPort", 8080);
        QCOMPARE(reader.readInteger("network", "webport", 80), 8080);
    }

    // Blanks around a number are ignored, but letters, a trailing non-digit or an empty value make
    // readInteger fall back to its default of 42. readBool gives false only for the row holding 0.
    // For the rows that are not numbers it gives true, the same as the default passed in.
    void typedValues_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("boolean");
        QTest::newRow("one") << QByteArray("1") << 1 << true;
        QTest::newRow("zero") << QByteArray("0") << 0 << false;
        QTest::newRow("any non-zero is true") << QByteArray("7") << 7 << true;
        QTest::newRow("negative") << QByteArray("-2") << -2 << true;
        QTest::newRow("blanks around") << QByteArray("  12  ") << 12 << true;
        QTest::newRow("not a number") << QByteArray("yes") << 42 << true;
        QTest::newRow("number with tail") << QByteArray("5x") << 42 << true;
        QTest::newRow("empty") << QByteArray("") << 42 << true;
    }

    void typedValues()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, integer);
        QFETCH(bool, boolean);
        const QString file = path("typed.ini");
        writeAll(file, "[S]\nK=" + stored + "\n");
        App::IniFile ini(file);
        QCOMPARE(ini.readInteger("S", "K", 42), integer);
        QCOMPARE(ini.readBool("S", "K", true), boolean);
        // writeBool stores the text 1 or 0, whatever the row's stored value.
        ini.writeBool("S", "B", true);
        ini.writeBool("S", "C", false);
        QCOMPARE(ini.readString("S", "B"), QString("1"));
        QCOMPARE(ini.readString("S", "C"), QString("0"));
    }

    void sectionOperations()
    {
        const QString file = path("sections.ini");
        // CR LF line ends and blank lines between sections, unlike the LF files of the other
        // tests.
        writeAll(file, "[UserScripts]\r\nBackup=2\r\nClean=1\r\n\r\n[Backup]\r\nLine1=cd /\r\n"
                       "Line2=ls\r\n\r\n[Clean]\r\nLine1=rm /tmp/x\r\n");
        App::IniFile ini(file);
        // readSection lists key names in file order and matches the section name in any case.
        // readSections gives section names as they are spelt in the file.
        QCOMPARE(ini.readSection("userscripts"), QStringList({"Backup", "Clean"}));
        QCOMPARE(ini.readSections(), QStringList({"UserScripts", "Backup", "Clean"}));
        // Erasing [Backup] removes its header and key lines. deleteKey then removes the registry
        // entry that named it, again matched in another case.
        QVERIFY(ini.eraseSection("BACKUP"));
        QVERIFY(ini.deleteKey("UserScripts", "backup"));
        QVERIFY(!ini.sectionExists("Backup"));
        QVERIFY(ini.readSection("Nothing").isEmpty());
        // A key added to a section goes after its last line, before the blank separator,
        // and takes the file's CR LF line ends.
        ini.writeInteger("UserScripts", "New", 0);
        QCOMPARE(readAll(file), QByteArray("[UserScripts]\r\nClean=1\r\nNew=0\r\n\r\n[Clean]\r\n"
                                           "Line1=rm /tmp/x\r\n"));
    }

    void damagedFileKeepsWhatItDoesNotOwn()
    {
        const QString file = path("damaged.ini");
        const QByteArray hugeLine = QByteArray(1024 * 1024, 'x');
        // The length is given because the literal begins with a zero byte, which would otherwise
        // end it at once.
        const QByteArray garbage("\x00\xFF\xFE garbage \x01\x02", 15);
        const QByteArray original = "; comment kept\n" + garbage + "\n[System\nLanguage=3\n"
                                    + hugeLine + "\n[Network]\nKorvexIP=10.0.0.5\n"
                                    + "KorvexIP=10.9.9.9\n[network]\nRouterIP=1.2.3.4\n"
                                    + "Other=keep me\n";
        writeAll(file, original);
        App::IniFile ini(file);
        // "[System" without "]" is no header: its keys belong to no section we read.
        QCOMPARE(ini.readInteger("System", "Language", 0), 0);
        // Duplicate keys and sections: the first one counts.
        QCOMPARE(ini.readString("Network", "KorvexIP"), QString("10.0.0.5"));
        // RouterIP is not in the first [Network] block but is still found in the later [network]
        // block, so a lookup goes on to later sections of the same name.
        QCOMPARE(ini.readString("Network", "RouterIP"), QString("1.2.3.4"));
        // Only the first KorvexIP line is replaced; the duplicate line and the later block stay as
        // they were.
        QVERIFY(ini.writeString("Network", "KorvexIP", "127.0.0.2"));
        QVERIFY(ini.writeInteger("System", "Language", 1));
        const QByteArray after = readAll(file);
        QVERIFY(after.startsWith("; comment kept\n" + garbage + "\n[System\nLanguage=3\n" + hugeLine
                                 + "\n[Network]\nKorvexIP=127.0.0.2\n"));
        QVERIFY(after.contains("KorvexIP=10.9.9.9\n[network]\nRouterIP=1.2.3.4\nOther=keep me\n"));
        // With no valid [System] header in the file, the write appends a new section at the end
        // and leaves the broken one and its Language=3 in place.
        QVERIFY(after.endsWith("\n[System]\nLanguage=1\n"));
        QCOMPARE(ini.readInteger("System", "Language", 0), 1);
    }

    void latin1ValuesAndLineBreaksInValues()
    {
        const QString file = path("latin1.ini");
        // A byte above 127 in a key name must come back as the Latin-1 character of that value, as
        // fromLatin1 builds it below.
        writeAll(file, "[Settings]\nSicherung M\xFC"
                       "ller=01.02.2026\n");
        App::IniFile ini(file);
        QCOMPARE(ini.readSection("Settings"),
                 QStringList({QString::fromLatin1("Sicherung M\xFCller")}));
        // A value must never split into two lines of the file.
        ini.writeString("Telnet", "Password", "a\r\nb");
        // CR and LF each become one blank, so a, CR, LF, b reads back as a, two blanks, b. Fresh
        // IniFile objects confirm this is what the file itself holds.
        QCOMPARE(App::IniFile(file).readString("Telnet", "Password"), QString("a  b"));
        QCOMPARE(App::IniFile(file).readSections(), QStringList({"Settings", "Telnet"}));
    }

    void failedWriteLeavesTheFileAsItWas()
    {
        // A disk that fills up half-way: the file size limit makes the write fail after 64 KiB.
        QTemporaryDir dir;
        const QString file = dir.filePath("kvx.ini");
        writeAll(file, "[Network]\nKorvexIP=127.0.0.2\n");
        App::IniFile ini(file);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit drops, so setrlimit may raise it back to the old value afterwards.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = ini.writeString("Network", "Huge", QString(200 * 1024, 'x'));
        // The limit is restored before any check, so a failing check cannot leave later file
        // writes capped at 64 KiB.
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!written);
        QVERIFY(!ini.lastError().isEmpty());
        QCOMPARE(readAll(file), QByteArray("[Network]\nKorvexIP=127.0.0.2\n"));
        // Hidden files are listed too: no half-written or temporary file may be left next to
        // kvx.ini.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kvx.ini"}));
        // What is on disk is what the next read sees.
        QVERIFY(!ini.valueExists("Network", "Huge"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
