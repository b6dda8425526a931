/*
 * Runs Ftp::LocalFileOps on real files in a QTemporaryDir. It covers pasting folder trees by copy
 * or move, refusing to paste a folder into itself, three-digit permission texts, and making and
 * removing folders. The helpers build paths inside the temporary folder, write files along with
 * their parent folders, read them back and list folder entries, hidden ones included. init empties
 * the folder before every test function and every data row, so no row sees another's files.
 */
#include "ftp/localfileops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The commander's local file operations on real files in a temporary folder.
class TestLocalFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void write(const QString &relative, const QByteArray &data) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        // QVERIFY in this void helper returns only from write; the calling test then carries on
        // but is marked failed.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        // A missing file reads as "<missing>", so comparisons fail with readable output.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList names(const QString &relative) const
    {
        // Hidden and System entries are included so that any leftover temporary beside a target
        // shows up.
        return QDir(path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    // Removing the root and making it again gives every test function and every data row an empty
    // folder.
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    void pasteCopiesAndMovesTrees_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("replace");
        QTest::newRow("copy") << false << false;
        QTest::newRow("move") << true << false;
        QTest::newRow("copy over an old folder") << false << true;
        QTest::newRow("move over an old folder") << true << true;
    }
    void pasteCopiesAndMovesTrees()
    {
        QFETCH(bool, move);
        QFETCH(bool, replace);
        write("src/S/a.txt", "a");
        // A dot file inside a subfolder checks that paste walks nested folders and does not skip
        // hidden entries.
        write("src/S/sub/.hidden", "h");
        if (replace)
            write("dst/S/old.txt", "old");
        QVERIFY(QDir().mkpath(path("dst")));
        QString error;
        // The source folder lands inside the target as dst/S. On failure the error text is
        // printed.
        QVERIFY2(Ftp::LocalFileOps::paste(path("src/S"), path("dst"), move, &error),
                 qPrintable(error));
        QCOMPARE(read("dst/S/a.txt"), QByteArray("a"));
        QCOMPARE(read("dst/S/sub/.hidden"), QByteArray("h"));
        // old.txt being gone proves the old folder was replaced as a whole.
        QVERIFY(!QFileInfo::exists(path("dst/S/old.txt"))); // replaced, not merged
        QCOMPARE(QFileInfo::exists(path("src/S")), !move);
        QCOMPARE(names("dst"), QStringList{"S"}); // no temporary left beside it
    }

    // A copy that fails half-way leaves the item it was to replace as it was.
    void failedPasteKeepsTheOldItem()
    {
        write("src/S/a.txt", "a");
        // The link points at an absent "gone", an entry that cannot be copied, so the paste fails
        // after it has started.
        QVERIFY(QFile::link(path("src/S/gone"), path("src/S/z-dangling"))); // cannot be copied
        write("dst/S/old.txt", "old");
        QString error;
        QVERIFY(!Ftp::LocalFileOps::paste(path("src/S"), path("dst"), false, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(read("dst/S/old.txt"), QByteArray("old"));
        // The old dst/S is untouched and no half-made copy or temporary lies next to it.
        QCOMPARE(names("dst/S"), QStringList{"old.txt"});
        QCOMPARE(names("dst"), QStringList{"S"});
    }

    void pasteRefusesAFolderIntoItself()
    {
        write("S/a.txt", "a");
        // Pasting S into S itself, and below into its own subfolder, must both be refused before
        // anything is written, as the two listings after them show.
        QVERIFY(!Ftp::LocalFileOps::paste(path("S"), path("S"), false));
        QVERIFY(QDir().mkpath(path("S/sub")));
        QVERIFY(!Ftp::LocalFileOps::paste(path("S"), path("S/sub"), false));
        QCOMPARE(names("S/sub"), QStringList());
        QCOMPARE(names("S"), (QStringList{"a.txt", "sub"}));
    }

    void permissionDigits_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("valid");
        QTest::newRow("755") << "755" << true;
        QTest::newRow("640") << "640" << true;
        QTest::newRow("000") << "000" << true;
        // The digits must be exactly three, each from 0 to 7. Both the parse and
        // setPermissionDigits reject anything else.
        QTest::newRow("8 is no octal digit") << "758" << false;
        QTest::newRow("two digits") << "44" << false;
    }
    void permissionDigits()
    {
        QFETCH(QString, digits);
        QFETCH(bool, valid);
        // init runs before each row, so "f" is made again even after the "000" row.
        write("f", "f");
        const auto permissions = Ftp::LocalFileOps::permissionsFromDigits(digits);
        QCOMPARE(permissions.has_value(), valid);
        QCOMPARE(Ftp::LocalFileOps::setPermissionDigits(path("f"), digits), valid);
        if (valid) {
            // Digits go to QFile::Permissions and back unchanged, and the file's own permissions
            // read back give the same digits.
            QCOMPARE(Ftp::LocalFileOps::permissionDigits(*permissions), digits);
            QCOMPARE(Ftp::LocalFileOps::permissionDigits(QFileInfo(path("f")).permissions()),
                     digits);
        }
    }

    void newFolderAndRemove()
    {
        QVERIFY(Ftp::LocalFileOps::makeFolder(m_dir.path(), "neu"));
        QVERIFY(QFileInfo(path("neu")).isDir());
        QVERIFY(!Ftp::LocalFileOps::makeFolder(m_dir.path(), "neu")); // exists
        // A name that carries a path part is refused.
        QVERIFY(!Ftp::LocalFileOps::makeFolder(m_dir.path(), "../out"));
        write("neu/x/y.txt", "y");
        QVERIFY(Ftp::LocalFileOps::removeRecursively(path("neu")));
        QVERIFY(!QFileInfo::exists(path("neu")));
    }
};

QTEST_GUILESS_MAIN(TestLocalFileOps)
#include "tst_localfileops.moc"
