// The Tools pages against the simulated box: add-ons over FTP and HTTP, the flash backup
// through the Telnet runner and the transfer engine.

#include "app/inifile.h"
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/ftpclient.h"
#include "offlineform.h"
#include "scriptedprompter.h"
#include "simbox.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

class TestToolsBox : public QObject
{
    Q_OBJECT

private:
    // KVX_HOME points here, set in initTestCase before any window is made.
    QTemporaryDir m_home;
    // Local target folder for backups copied to the PC; it persists across tests, so backup.bin
    // from one step stays for the next.
    QTemporaryDir m_local;
    SimBox m_box;
    std::unique_ptr<TForm1> w;

    template <typename T> T *child(const char *name) const
    {
        // Searches the whole window; qFatal stops the run when a control is missing.
        T *found = w->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QString log() const { return w->ToolsMemo->toPlainText(); }
    void write(const QString &boxPath, const QByteArray &data)
    {
        // Writes through the host path of a box file, truncating it, so a test sets exactly what
        // the box will see.
        QFile file(m_box.hostPath(boxPath));
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(boxPath));
        file.write(data);
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A missing file reads as "<missing>", so comparisons with expected content fail instead
        // of matching an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // With KVX_SHOTS_DIR set, the window as it looks now, for review.
    void shot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("KVX_SHOTS_DIR");
        // Nothing is saved unless the variable is set and the folder can be made.
        if (!folder.isEmpty() && QDir().mkpath(folder))
            w->grab().save(folder + "/tools-" + name + ".png");
    }
    QStringList addonRows() const
    {
        QStringList rows;
        auto *list = child<QTreeWidget>("AddonListe");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1) + u'|'
                        + list->topLevelItem(i)->text(2);
        return rows;
    }
    void selectAddon(const QString &base)
    {
        auto *list = child<QTreeWidget>("AddonListe");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == base) {
                list->setCurrentItem(list->topLevelItem(i));
                return;
            }
        }
        // A base name that is not in the list records a failure.
        QFAIL(qPrintable(base));
    }

private slots:
    void initTestCase()
    {
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        SimBox::Options options;
        options.address = QStringLiteral("127.0.0.131");
        // The box's add-on fixtures (tet and mytet, a blank, a linked .cfg, a .cfg without
        // .so, a long line) and three flash partitions.
        options.arguments = QStringList{"--addon-fixtures", "--mtd-count", "3"};
        // If the box cannot be started, the whole class fails with the box's error text.
        QVERIFY2(m_box.start(options), qPrintable(m_box.errorString()));
        const QString plugins = QStringLiteral("/var/tuxbox/plugins/");
        // Files added beside the fixtures: a name with a space, written with CRLF and an
        // upper-case NAME=, and a .cfg with 200000 '#' after its name line.
        write(plugins + "my game.cfg", "NAME=My Game\r\n");
        write(plugins + "my game.so", "ELF");
        write(plugins + "huge.cfg", "name=Huge\n" + QByteArray(200000, '#'));
        write(plugins + "huge.so", "ELF");
    }

    void init()
    {
        // The window from CreateKvxWindows is owned by w and kept offline. PingHost is replaced so
        // that each ping requires a loopback address and returns 1.
        w.reset(CreateKvxWindows().Form1);
        keepOffline(*w);
        w->connectionArea()->PingHost = [](const QString &address) {
            requireLoopback(address);
            return 1;
        };
        QCoreApplication::processEvents();
        w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(m_box.address());
        w->findChild<QLineEdit *>("CfgPassT")->setText("plover");
        w->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText("root");
        w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
        w->findChild<QLineEdit *>(QStringLiteral("PathPlugins"))->setText("/var/tuxbox/plugins");
        // FTP is connected by the time CfgReconnectClick returns, while Telnet may take up to 20 s
        // until its first command is done.
        w->CfgReconnectClick();
        QVERIFY(w->FtpConnected);
        QTRY_VERIFY_WITH_TIMEOUT(w->TelnetConnected && w->telnetArea()->CommandDone(), 20000);
        w->OutBar1Change(TForm1::AreaTools);
    }

    void cleanup() { w.reset(); }

    void addonsListDeleteAndStart()
    {
        ScriptedPrompter prompter;
        w->toolsArea()->showItem(4); // entering the page refreshes the list
        const QStringList rows = addonRows();
        QVERIFY2(rows.contains("tet|Tet|var"), qPrintable(rows.join(u", ")));
        QVERIFY(rows.contains("mytet|Mein Tet|var"));
        QVERIFY(rows.contains("mein spiel|Mein Spiel|var"));
        QVERIFY(rows.contains("my game|My Game|var"));
        QVERIFY(rows.contains("lang|Lang|var")); // its name after a 4 KiB line
        QVERIFY(rows.contains("sudoku|Sudoku|lib"));
        QVERIFY(!rows.join(u',').contains("uhr|")); // no .so
        QVERIFY(!rows.join(u',').contains("ohneso|"));
        QVERIFY(!rows.join(u',').contains("verweis|")); // a linked .cfg
        QVERIFY(!rows.join(u',').contains("huge|"));    // a .cfg beyond any description
        shot("addons");
        QVERIFY(!QDir(w->AppDir).exists("tet.cfg")); // read in memory, never saved

        selectAddon("mein spiel");
        // The prompter answers yes to the confirmation that the Run button raises.
        prompter.setNextAnswers({true});
        child<QToolButton>("AddonRun")->click();
        QVERIFY(m_box.waitForLog("box.log", "http startPlugin mein spiel.cfg"));
        QVERIFY(
            m_box.readLog("http.log").contains("GET /cgi-bin/startPlugin?name=mein%20spiel.cfg "));
        QVERIFY(log().endsWith("OK"));

        selectAddon("tet");
        prompter.setNextAnswers({true});
        // Deleting tet removes tet.so and tet.cfg but leaves the files of mytet, whose names
        // merely contain "tet".
        child<QToolButton>("AddonDel")->click();
        const QString plugins = m_box.hostPath("/var/tuxbox/plugins");
        QVERIFY(!QFile::exists(plugins + "/tet.cfg"));
        QVERIFY(!QFile::exists(plugins + "/tet.so"));
        QVERIFY(QFile::exists(plugins + "/mytet.so"));
        QVERIFY(QFile::exists(plugins + "/mytet.cfg"));
        QVERIFY(log().contains("Delete tet.so ...\nOK"));
        QVERIFY(!addonRows().contains("tet|Tet|var"));
        QVERIFY(addonRows().contains("mytet|Mein Tet|var"));

        // The root file system is read-only: the delete fails and says so.
        selectAddon("sudoku");
        prompter.setNextAnswers({true});
        child<QToolButton>("AddonDel")->click();
        QVERIFY2(log().contains("Delete sudoku.cfg ...\nfailed"), qPrintable(log()));
    }

    void addonInstallUploadsRegularFilesUnderATemporaryName()
    {
        ScriptedPrompter prompter;
        QTemporaryDir source;
        // clock.cfg and clock.so sit next to a symbolic link. The chooser returns only the .so,
        // yet the .cfg is uploaded with it and the link is not.
        for (const char *name : {"clock.cfg", "clock.so"}) {
            QFile file(source.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name) == "clock.cfg" ? "name=Clock\n" : "ELF");
        }
        QVERIFY(QFile::link("/etc/hostname", source.filePath("clock.link"))); // not ours to send
        w->toolsArea()->setChoosers([&](const QString &) { return source.filePath("clock.so"); },
                                    {});
        w->toolsArea()->showItem(4);
        child<QToolButton>("AddonAdd")->click();
        const QString plugins = m_box.hostPath("/var/tuxbox/plugins/");
        QCOMPARE(read(plugins + "clock.so"), QByteArray("ELF"));
        QCOMPARE(read(plugins + "clock.cfg"), QByteArray("name=Clock\n"));
        QVERIFY(!QFile::exists(plugins + "clock.link"));
        // The .so is stored under a .kvxpart name and ends up as clock.so, made executable with
        // SITE chmod 755.
        QVERIFY(m_box.readLog("ftp.log").contains("STOR clock.so.kvxpart"));
        QVERIFY(m_box.readLog("ftp.log").contains("SITE chmod 755 clock.so"));
        QVERIFY(QFileInfo(plugins + "clock.so").permissions() & QFile::ExeOwner);
        QVERIFY2(log().contains("\nOK\n"), qPrintable(log()));
        QVERIFY(addonRows().contains("clock|Clock|var"));
    }

    void addonRefreshWaitsForTransfers()
    {
        // With FtpBusy set, the refresh sends no FTP command, so the ftp log stays byte for byte
        // unchanged.
        w->FtpBusy = true;
        const QByteArray before = m_box.readLog("ftp.log");
        w->toolsArea()->AddonRefreshClick();
        w->FtpBusy = false;
        QCOMPARE(m_box.readLog("ftp.log"), before);
    }

    void flashBackupPartitionByPartition()
    {
        ScriptedPrompter prompter; // the transfer failure's notice
        // The box lists three partitions; the next device file is not dumped.
        write("/dev/mtd/3", "not listed");
        QByteArray parts[3];
        for (int i = 0; i < 3; ++i)
            parts[i] = read(m_box.hostPath(QStringLiteral("/dev/mtd/%1").arg(i)));
        // 0x60000 + 0x40000 + 0x20000 is 393216 + 262144 + 131072 = 786432 bytes, the whole image
        // expected in backup.bin.
        QCOMPARE(parts[0].size() + parts[1].size() + parts[2].size(), 0x60000 + 0x40000 + 0x20000);
        w->toolsArea()->showItem(3);
        child<QLineEdit>("CopyIMGpath")->setText(m_local.path() + "/");
        // Queued so that the shot is taken from the event loop while the backup runs.
        QTimer::singleShot(0, this, [this] { shot("flash-backup-running"); });
        child<QPushButton>("BackupIMGstart")->click();
        shot("flash-backup-done");
        const QString image = m_local.filePath("backup.bin");
        const QByteArray whole = parts[0] + parts[1] + parts[2];
        QVERIFY2(log().contains("ok"), qPrintable(log()));
        // The image is the three dumps joined in partition order; mtd/3 is never read and no .img
        // is left in the box's /tmp.
        QVERIFY(read(image) == whole);
        const QByteArray commands = m_box.readLog("telnet.log");
        for (int i = 0; i < 3; ++i)
            QVERIFY(commands.contains(QStringLiteral("cat /dev/mtd/%1 > ").arg(i).toLatin1()));
        QVERIFY(!commands.contains("/dev/mtd/3"));
        QCOMPARE(QDir(m_box.hostPath("/tmp")).entryList({"*.img"}), QStringList());
        QCOMPARE(QDir(m_local.path()).entryList(QDir::Files), QStringList{"backup.bin"});

        // A dump that comes out short is never fetched as if it were whole.
        write("/dev/mtd/1", parts[1].left(0x30000));
        w->ToolsMemo->clear();
        child<QPushButton>("BackupIMGstart")->click();
        QVERIFY2(log().contains("failed"), qPrintable(log()));
        QVERIFY(read(image) == whole); // the old image stays
        // Restored so that the following cases start from the full partition.
        write("/dev/mtd/1", parts[1]);

        // /tmp too small for a partition, or full: the dump fails, the job stops with "failed"
        // and the PC keeps its old image. A transfer cut short fails it as well.
        const QString meminfo = m_box.hostPath("/proc/meminfo");
        const QByteArray memory = read(meminfo);
        struct Case
        {
            const char *what;
            QStringList faults;
            QByteArray meminfo;
            const char *logged;
        };
        // MemFree of 300 kB is below the first partition's 0x60000 = 384 KiB, so the dump of mtd/0
        // fails first, just as with the disk-full fault. The cut transfer only needs some failure
        // text.
        const Case cases[] = {
            {"RAM smaller than a partition",
             {},
             "MemFree:     300 kB\n",
             "failed: cat /dev/mtd/0 > /tmp/0.img (exit 1)"},
            {"disk full",
             {"disk-full=/tmp"},
             memory,
             "failed: cat /dev/mtd/0 > /tmp/0.img (exit 1)"},
            {"transfer cut", {"ftp-drop=4096"}, memory, "failed: "},
        };
        for (const Case &c : cases) {
            write("/proc/meminfo", c.meminfo);
            QVERIFY(m_box.setFaults(c.faults));
            w->ToolsMemo->clear();
            child<QPushButton>("BackupIMGstart")->click();
            // Faults and the memory figures are reset right after the click, before any check can
            // end the test and leave them on the box.
            QVERIFY(m_box.setFaults({}));
            write("/proc/meminfo", memory);
            QVERIFY2(log().contains("failed") && log().contains(c.logged),
                     qPrintable(c.what + QStringLiteral(": ") + log()));
            QVERIFY2(!log().contains("\nok"), c.what);
            QVERIFY2(read(image) == whole, c.what);
            QCOMPARE(QDir(m_box.hostPath("/tmp")).entryList({"*.img"}), QStringList());
            QCOMPARE(QDir(m_local.path()).entryList(QDir::Files), QStringList{"backup.bin"});
            // Each failure ends the job, so the Tools area is not busy afterwards.
            QVERIFY(!w->toolsArea()->ToolsBusy());
        }
    }

    void usbBackupAndRestore()
    {
        ScriptedPrompter prompter;
        w->toolsArea()->showItem(3);
        child<QLineEdit>("BackupUSBhdd")->setText("save");
        child<QCheckBox>("IsCopyUSB")->setChecked(true);
        child<QLineEdit>("CopyUSBpath")->setText(m_local.path());
        QVERIFY(QDir().mkpath(m_box.hostPath("/hdd/save")));
        write("/mnt/usb/notiz.txt", "vorher");
        child<QPushButton>("BackupUSBstart")->click();
        // The ok may be the log's last line before the 73-dash separator, or any line inside it.
        QVERIFY2(log().endsWith("ok\n" + QString(73, u'-') + "\r\n") || log().contains("\nok\n"),
                 qPrintable(log()));
        // The archive is written as usb.tar.gz.new on the box and then exists as usb.tar.gz, which
        // is also what the PC receives.
        QVERIFY(m_box.readLog("telnet.log").contains("tar cvzf /hdd/save/usb.tar.gz.new /mnt/usb"));
        QVERIFY(QFile::exists(m_box.hostPath("/hdd/save/usb.tar.gz")));
        const QString local = m_local.filePath("usb.tar.gz");
        QCOMPARE(read(local), read(m_box.hostPath("/hdd/save/usb.tar.gz")));

        // Restore from the PC: uploaded beside, tested, renamed, extracted below /.
        write("/mnt/usb/notiz.txt", "nachher");
        w->ToolsMemo->clear();
        child<QPushButton>("RestoreUSBstart")->click();
        QVERIFY2(log().contains("\nok\n"), qPrintable(log()));
        // The restore puts back the note as it was at backup time.
        QCOMPARE(read(m_box.hostPath("/mnt/usb/notiz.txt")), QByteArray("vorher"));
        QVERIFY(m_box.readLog("telnet.log").contains("tar xvzf /hdd/save/usb.tar.gz -C /"));

        // An archive with a member outside the stick is refused before anything is extracted;
        // the good archive on the box stays.
        const QByteArray good = read(m_box.hostPath("/hdd/save/usb.tar.gz"));
        QTemporaryDir evil;
        QVERIFY(QDir().mkpath(evil.filePath("var/etc")));
        QFile planted(evil.filePath("var/etc/passwd"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("root::0:0::/:/bin/sh\n");
        planted.close();
        QFile::remove(local);
        // A gzip tar whose only member is var/etc/passwd, made with the system tar, replaces the
        // local archive that the restore sends.
        QCOMPARE(QProcess::execute("tar", {"czf", local, "-C", evil.path(), "var/etc/passwd"}), 0);
        w->ToolsMemo->clear();
        child<QPushButton>("RestoreUSBstart")->click();
        QVERIFY2(log().contains("Archive refused: var/etc/passwd"), qPrintable(log()));
        QVERIFY(log().contains("failed"));
        QCOMPARE(read(m_box.hostPath("/hdd/save/usb.tar.gz")), good);
        QVERIFY(!QFile::exists(m_box.hostPath("/hdd/save/usb.tar.gz.part")));
        // The upload is gone after the refusal, and no tar extraction of it was ever run.
        QVERIFY(!m_box.readLog("telnet.log").contains("tar xvzf /hdd/save/usb.tar.gz.part"));
    }

    void filesystemBackupOnlyThisRunsArchives()
    {
        ScriptedPrompter prompter;
        // Two partitions named as jffs2 and squashfs; only the squashfs one is expected to be
        // archived.
        write("/proc/mtd", "dev:    size   erasesize  name\n"
                           "mtd0: 00010000 00010000 \"Korvex jffs2\"\n"
                           "mtd1: 00008000 00010000 \"Korvex squashfs\"\n");
        // A cramfs.tar on the box that this run did not make must not reach the PC.
        write("/hdd/cramfs.tar", "old archive of another run");
        w->toolsArea()->showItem(3);
        child<QCheckBox>("IsCopyFS")->setChecked(true);
        child<QLineEdit>("CopyFSpath")->setText(m_local.path());
        child<QPushButton>("BackupFSstart")->click();
        QVERIFY2(log().contains("mtd1: SquashedFS detected.") && log().contains("\nok\n"),
                 qPrintable(log()));
        QVERIFY(!log().contains("Cramfs detected"));
        QVERIFY(QFile::exists(m_local.filePath("image.tar")));
        QVERIFY(!QFile::exists(m_local.filePath("cramfs.tar")));
        // The squashfs partition is mounted read-only from its block device to be archived.
        QVERIFY(m_box.readLog("telnet.log")
                    .contains("mount -t squashfs -o ro /dev/mtdblock/1 /var/tmp/image"));
    }

    void nfsRefusedIsReportedAndHddStaysMounted()
    {
        ScriptedPrompter prompter;
        App::IniFile *nfs = w->NfsIni();
        // Mount point 1 is an NFS mount to be made; mount point 2 names /hdd, which the log later
        // reports as no NFS mount.
        nfs->writeString("MOUNTPOINT_1", "SourcePath", "/share");
        nfs->writeString("MOUNTPOINT_1", "MountPath", "/var/mnt/nfs");
        nfs->writeBool("MOUNTPOINT_1", "Checked", true);
        nfs->writeString("MOUNTPOINT_2", "MountPath", "/hdd");
        nfs->writeBool("MOUNTPOINT_2", "Checked", true);
        w->toolsArea()->showItem(2);
        child<QComboBox>("NFSip")->setCurrentText("10.0.0.1");
        // The box refuses NFS mounts only while this fault is set, and it is cleared right after
        // the click.
        QVERIFY(m_box.setFaults({"nfs-refuse"}));
        child<QPushButton>("RunNFS")->click();
        QVERIFY(m_box.setFaults({}));
        QVERIFY2(log().contains("MountScript 1: failed"), qPrintable(log()));
        QVERIFY(m_box.readLog("telnet.log")
                    .contains("mount -t nfs -o rw,nolock 10.0.0.1:/share /var/mnt/nfs;"));
        w->ToolsMemo->clear();
        // Without the fault, the same click mounts and reports no failure.
        child<QPushButton>("RunNFS")->click();
        QVERIFY2(!log().contains("MountScript 1: failed"), qPrintable(log()));
        w->ToolsMemo->clear();
        child<QPushButton>("StopNFS")->click();
        QVERIFY(m_box.readLog("telnet.log").contains("umount /var/mnt/nfs;"));
        // Stopping unmounts only the NFS path; /hdd gets a note instead of a umount.
        QVERIFY(!m_box.readLog("telnet.log").contains("umount /hdd;"));
        QVERIFY(log().contains("MountScript 2: no NFS mount on /hdd"));
        shot("nfs-unmount-done");
        QVERIFY(!log().contains("failed"));
    }
};

QTEST_MAIN(TestToolsBox)
#include "tst_toolsbox.moc"
