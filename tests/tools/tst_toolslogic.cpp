/*
 * Unit tests, run without a GUI, for the plain helpers of the tools area: building and checking
 * NFS mount lines, reading /proc/mounts, /proc/mtd and ls output captured from the box with its
 * prompt and echoed exit code, checking archive member names, picking add-on files and their
 * config names, and the folder the box image is staged in. Each slot feeds fixed text or small
 * temporary files to one helper and compares the result, so the slots share no state and may run
 * in any order. Data-driven slots pair a _data table with the slot that fetches its columns.
 */
#include "tools/addons.h"
#include "tools/backupplan.h"
#include "tools/imagestage.h"
#include "tools/nfscommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestToolsLogic : public QObject
{
    Q_OBJECT

private slots:
    // Rows with an empty expected line must be refused: the address has to be a dotted IPv4
    // address with each number at most 255, so a host name, IPv6 or anything after the address
    // gives nothing.
    void mountCommand_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("the usual line") << "192.168.0.10"
                                        << "/share"
                                        << "/var/mnt/nfs"
                                        << "mount -t nfs -o rw,nolock 192.168.0.10:/share "
                                           "/var/mnt/nfs";
        // Back slashes in the source are turned into forward slashes before the line is built.
        QTest::newRow("back slashes") << "10.0.0.1"
                                      << "\\share\\movies"
                                      << "/var/mnt/nfs"
                                      << "mount -t nfs -o rw,nolock 10.0.0.1:/share/movies "
                                         "/var/mnt/nfs";
        // An argument holding a blank is put in single quotes as a whole, address and source
        // together, so the shell sees one word; arguments without blanks stay bare.
        QTest::newRow("blank in the folder")
            << "10.0.0.1"
            << "/my films"
            << "/var/mnt/n f"
            << "mount -t nfs -o rw,nolock '10.0.0.1:/my films' '/var/mnt/n f'";
        // A semicolon in the source is quoted, not dropped, so the shell hands it to mount instead
        // of starting a second command.
        QTest::newRow("a second command") << "10.0.0.1"
                                          << "/x; reboot"
                                          << "/var/mnt/nfs"
                                          << "mount -t nfs -o rw,nolock '10.0.0.1:/x; reboot' "
                                             "/var/mnt/nfs";
        QTest::newRow("a quote") << "10.0.0.1"
                                 << "/it's"
                                 << "/var/mnt/nfs"
                                 << "mount -t nfs -o rw,nolock '10.0.0.1:/it'\\''s' /var/mnt/nfs";
        QTest::newRow("host name") << "server"
                                   << "/share"
                                   << "/var/mnt/nfs"
                                   << "";
        QTest::newRow("address and command") << "10.0.0.1;reboot"
                                             << "/share"
                                             << "/mnt"
                                             << "";
        QTest::newRow("number too big") << "10.0.0.256"
                                        << "/share"
                                        << "/mnt"
                                        << "";
        QTest::newRow("IPv6") << "::1"
                              << "/share"
                              << "/mnt"
                              << "";
    }

    void mountCommand()
    {
        QFETCH(QString, address);
        QFETCH(QString, source);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        // The first argument is the mount prefix; value_or lets a refused line match an empty
        // expected string.
        const std::optional<QString> line = Tools::mountCommand(
            QStringLiteral("mount -t nfs -o rw,nolock"), address, source, folder);
        QCOMPARE(line.value_or(QString()), expected);
    }

    // A prefix made of mount and its options passes; a separating semicolon, back quotes or &&
    // each make it fail.
    void mountScriptMustBePlain()
    {
        QVERIFY(Tools::isPlainMountScript(QStringLiteral("mount -t nfs -o rw,nolock,soft")));
        QVERIFY(!Tools::isPlainMountScript(QStringLiteral("reboot; mount")));
        QVERIFY(!Tools::isPlainMountScript(QStringLiteral("mount -o rw `reboot`")));
        QVERIFY(!Tools::isPlainMountScript(QStringLiteral("mount -o rw && reboot")));
    }

    void nfsMountFoundOnlyWhereItIs()
    {
        // The captured text starts with the echoed command line and has CR LF endings; the last
        // entry writes the blank of its mount point as \040, the way /proc/mounts escapes spaces.
        const QString mounts
            = QStringLiteral("root@ korvex:/> cat /proc/mounts; echo \"KVX-RC=$?\"\r\n"
                             "/dev/root / cramfs ro 0 0\r\n"
                             "/dev/ide/host0/bus0/target0/lun0/part1 /hdd ext2 rw 0 0\r\n"
                             "10.0.0.1:/share /var/mnt/nfs nfs rw,vers=2,proto=udp 0 0\r\n"
                             "10.0.0.1:/films /var/mnt/my\\040films nfs rw 0 0\r\n");
        // Only nfs entries count and the folder must equal a mount point in full: a trailing slash
        // is ignored and \040 is read as a blank, while /hdd is ext2 and /var/mnt is only the
        // start of a mount point, so both give false.
        QVERIFY(Tools::hasNfsMountAt(mounts, QStringLiteral("/var/mnt/nfs")));
        QVERIFY(Tools::hasNfsMountAt(mounts, QStringLiteral("/var/mnt/nfs/")));
        QVERIFY(Tools::hasNfsMountAt(mounts, QStringLiteral("/var/mnt/my films")));
        QVERIFY(!Tools::hasNfsMountAt(mounts, QStringLiteral("/hdd")));
        QVERIFY(!Tools::hasNfsMountAt(mounts, QStringLiteral("/var/mnt")));
        // The unmount line also turns back slashes into slashes.
        QCOMPARE(Tools::unmountCommand(QStringLiteral("\\var\\mnt\\nfs")),
                 QStringLiteral("umount /var/mnt/nfs"));
    }

    void procMtd()
    {
        const QString text = QStringLiteral("root@ korvex:/> cat /proc/mtd; echo \"KVX-RC=$?\"\r\n"
                                            "dev:    size   erasesize  name\r\n"
                                            "mtd0: 00100000 00020000 \"Korvex cramfs\"\r\n"
                                            "mtd1: 00040000 00020000 \"Korvex squashfs\"\r\n"
                                            "mtd2: 00020000 00020000 \"Korvex jffs2\"\r\n"
                                            "KVX-RC=0\r\n");
        // The header, the echoed command and the exit line give no entries, leaving three
        // partitions; sizes are hexadecimal, so 00040000 is 0x40000, that is 262144.
        const QList<Tools::MtdPartition> parts = Tools::parseProcMtd(text);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(1).index, 1);
        QCOMPARE(parts.at(1).size, 0x40000);
        QCOMPARE(parts.at(2).name, QStringLiteral("Korvex jffs2"));
        // The status is read from a KVX-RC= line; the echoed command, where $? is not yet a
        // number, gives none, and with two status lines the last one, 1, is taken.
        QCOMPARE(Tools::exitStatus(text), 0);
        QCOMPARE(Tools::exitStatus(QStringLiteral("x; echo \"KVX-RC=$?\"\r\n")), std::nullopt);
        QCOMPARE(Tools::exitStatus(QStringLiteral("KVX-RC=0\r\nKVX-RC=1\r\n")), 1);
    }

    void listedSize()
    {
        const QString out = QStringLiteral(
            "root@ korvex:/> ls -l /tmp/0.img; echo \"KVX-RC=$?\"\r\n"
            "-rw-r--r--   1 root     root       262144 Nov  4  2005 /tmp/0.img\r\n");
        // The size comes from the ls -l line for the asked path; another path gives no size.
        QCOMPARE(Tools::listedSize(out, QStringLiteral("/tmp/0.img")), 262144);
        QCOMPARE(Tools::listedSize(out, QStringLiteral("/tmp/1.img")), std::nullopt);
    }

    void archiveMembers()
    {
        const QString prefix = QStringLiteral("mnt/usb/");
        // Members must stay under the prefix: the prefix folder itself passes and nullopt means
        // none is bad, while an absolute path, a path climbing out with .. or one outside the
        // prefix is returned as the bad name.
        QCOMPARE(Tools::badArchiveMember(
                     {QStringLiteral("mnt/usb/"), QStringLiteral("mnt/usb/a.jpg")}, prefix),
                 std::nullopt);
        QCOMPARE(Tools::badArchiveMember({QStringLiteral("/etc/passwd")}, prefix),
                 QStringLiteral("/etc/passwd"));
        QCOMPARE(Tools::badArchiveMember({QStringLiteral("mnt/usb/../../var/etc/x")}, prefix),
                 QStringLiteral("mnt/usb/../../var/etc/x"));
        QCOMPARE(Tools::badArchiveMember({QStringLiteral("var/etc/x")}, prefix),
                 QStringLiteral("var/etc/x"));
    }

    void addonFiles()
    {
        // Files of an add-on are the base name followed by one or more extensions: tet.cfg, tet.so
        // and tet.so.bak, not mytet.so, tetris.so, the bare tet or the rest; an empty base matches
        // nothing.
        const QList<QByteArray> names = {"tet.cfg",    "tet.so", "mytet.so", "tetris.so",
                                         "tet.so.bak", "tet",    ".hidden",  "x.cfg"};
        QCOMPARE(Tools::addonFiles(names, "tet"),
                 (QList<QByteArray>{"tet.cfg", "tet.so", "tet.so.bak"}));
        QVERIFY(Tools::addonFiles(names, "").isEmpty());
        // Only the last extension is cut off and the blank stays.
        QCOMPARE(Tools::addonBase("my game.cfg"), QByteArray("my game"));
    }

    void addonName()
    {
        // The key is matched in any case and the first name line wins, so Demo beats Other; CR LF,
        // lone LF and lone CR each end a line.
        QCOMPARE(Tools::addonNameFromCfg("type=2\r\nNAME=Demo\r\nname=Other\n"),
                 QByteArray("Demo"));
        QCOMPARE(Tools::addonNameFromCfg("type=2\rname=Clock"), QByteArray("Clock"));
        QCOMPARE(Tools::addonNameFromCfg("type=2\n"), std::nullopt);
        // A name line of 5005 bytes is cut at maxLineLength bytes, and the five bytes of name= are
        // not part of the name.
        const QByteArray longLine = "name=" + QByteArray(5000, 'x') + "\n";
        QCOMPARE(Tools::addonNameFromCfg(longLine)->size(), Tools::maxLineLength - 5);
        // Writes are taken up to the limit of 10 bytes; one more fails with -1, sets overflowed
        // and leaves the stored bytes as they were.
        Tools::BoundedBuffer buffer(10);
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(buffer.write("0123456789"), 10);
        QCOMPARE(buffer.write("x"), -1);
        QVERIFY(buffer.overflowed());
        QCOMPARE(buffer.data(), QByteArray("0123456789"));
    }

    void startPath()
    {
        // The name is percent-encoded, blank as %20, & as %26 and = as %3D, so it stays a single
        // query value, and .cfg follows the encoded name.
        QCOMPARE(Tools::startPluginPath("tetris"),
                 QByteArray("/cgi-bin/startPlugin?name=tetris.cfg"));
        QCOMPARE(Tools::startPluginPath("my game&x=1"),
                 QByteArray("/cgi-bin/startPlugin?name=my%20game%26x%3D1.cfg"));
    }

    void stageHoldsOnlyTheImage()
    {
        // A stray kvx.ini sits in the stage folder before prepare, and hidden files are listed too
        // in the check below.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("tftp"));
        QVERIFY(QDir().mkpath(folder));
        QFile stray(folder + QStringLiteral("/kvx.ini"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("[Network]\n");
        stray.close();
        QFile image(dir.filePath(QStringLiteral("new image.img")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(300000, 'i'));
        image.close();

        // After prepare and copyImage the folder holds kvimage.bin alone, and the copy has the
        // source's 300000 bytes.
        Tools::ImageStage stage(folder);
        QString error;
        QVERIFY2(stage.prepare(&error), qPrintable(error));
        QVERIFY2(stage.copyImage(image.fileName(), &error), qPrintable(error));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("kvimage.bin")});
        QCOMPARE(QFileInfo(stage.imagePath()).size(), 300000);
        struct stat info
        {
        };
        // The folder's permission bits must be exactly 0700; the mask 0777 drops the file type
        // bits of st_mode.
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    }

    void stageRefusesWhatIsNoImage()
    {
        QTemporaryDir dir;
        Tools::ImageStage stage(dir.filePath(QStringLiteral("tftp")));
        QString error;
        QVERIFY(stage.prepare(&error));
        QFile good(dir.filePath(QStringLiteral("good.bin")));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("old image");
        good.close();
        QVERIFY(stage.copyImage(good.fileName(), &error));
        QFile empty(dir.filePath(QStringLiteral("empty.bin")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // Each refused source leaves the earlier copy as it was: the staged image itself, an empty
        // file, /dev/zero, a folder and a missing path all fail.
        for (const QString &source :
             {stage.imagePath(), empty.fileName(), QStringLiteral("/dev/zero"), dir.path(),
              dir.filePath(QStringLiteral("missing.bin"))}) {
            QVERIFY2(!stage.copyImage(source, &error), qPrintable(source));
            QFile copy(stage.imagePath());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray("old image")); // the old copy stays
        }
    }

    void stageRefusesALinkForItsFolder()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("tftp"));
        // The stage path is a symbolic link to a real folder, and prepare must refuse it.
        QVERIFY(QFile::link(dir.path(), link));
        Tools::ImageStage stage(link);
        QString error;
        QVERIFY(!stage.prepare(&error));
    }
};

QTEST_GUILESS_MAIN(TestToolsLogic)
#include "tst_toolslogic.moc"
