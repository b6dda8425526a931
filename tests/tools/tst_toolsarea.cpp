// The Tools work area against a scripted shell: what it sends, what it makes of the answers.

#include "app/inifile.h"
#include "scriptedprompter.h"
#include "tools/toolsarea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// A box shell that answers each line with the output it would print. Mounts are kept as
// /proc/mounts lines; a refused mount leaves them as they are.
struct ScriptedShell
{
    // Every line handed to run, in order, including lines answered with Escape; tests check what
    // was sent through this list.
    QStringList lines;
    // Starts with a read-only cramfs root and an ext2 /hdd, neither of them NFS, so unmount tests
    // can check that these are left alone.
    QStringList mounts{QStringLiteral("/dev/root / cramfs ro 0 0"),
                       QStringLiteral("/dev/hda1 /hdd ext2 rw 0 0")};
    // When set, a mount line is echoed but adds no entry, so a later look at the mounts finds
    // nothing new.
    bool refuseNfs = false;
    bool escapeAt = false; // the wait of the next line ends with Escape
    // Set by init right after the area is built; run delivers each reply through its boxOutput.
    ToolsArea *area = nullptr;

    bool run(const QString &line)
    {
        lines << line;
        if (escapeAt)
            return false;
        QString out = QStringLiteral("root@ korvex:/> ") + line + QStringLiteral("\r\n");
        // Only this command's reply ends with a KVX-RC=0 line after the mount table, joined with
        // CRLF like the rest of the output.
        if (line.startsWith(QLatin1String("cat /proc/mounts")))
            out += mounts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nKVX-RC=0\r\n");
        else if (line.startsWith(QLatin1String("mount ")) && !refuseNfs) {
            const QStringList words = line.split(QLatin1Char(' '));
            mounts << words.at(words.size() - 2) + u' ' + words.last()
                          + QStringLiteral(" nfs rw 0 0");
        } else if (line.startsWith(QLatin1String("umount "))) {
            // mid(7) drops "umount ", leaving the folder. Entries whose second field equals it are
            // removed, so "umount /var/mnt/nfs" removes the NFS entry and keeps /hdd.
            const QString folder = line.mid(7);
            mounts.erase(
                std::remove_if(mounts.begin(), mounts.end(),
                               [&](const QString &m) { return m.section(u' ', 1, 1) == folder; }),
                mounts.end());
        }
        area->boxOutput(out, true);
        return true;
    }
};

} // namespace

// One temporary folder serves every test of the class, while the ini file, the scripted shell and
// the area are renewed in init.
class TestToolsArea : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<App::IniFile> m_nfs;
    ScriptedShell m_shell;
    std::unique_ptr<ToolsArea> m_area;
    // The four flags are handed to ToolsArea by address in init, so a test that changes one, such
    // as m_ftpBusy, changes what the area sees.
    bool m_ftpConnected = false;
    bool m_ftpBusy = false;
    bool m_abort = false;
    bool m_nfsDirty = false;
    // Path of the executable the area starts as Tindro; tests write a shell script there or delete
    // it.
    QString m_tindro;

    template <typename T> T *child(const char *name) const
    {
        // A missing control aborts the whole run with qFatal instead of returning null to the
        // test.
        T *found = m_area->page()->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QString log() const { return m_area->memo()->toPlainText(); }

    void writeTindro(const QString &body)
    {
        // Writes a /bin/sh script with the given body and makes it executable by its owner, so the
        // area can run it as the Tindro program.
        QFile script(m_tindro);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The folder lives across tests, so the ini file is deleted before each test so that it
        // starts with no mount points.
        QFile::remove(m_dir.filePath(QStringLiteral("kvxnfs.ini")));
        m_nfs = std::make_unique<App::IniFile>(m_dir.filePath(QStringLiteral("kvxnfs.ini")));
        m_shell = ScriptedShell();
        m_tindro = m_dir.filePath(QStringLiteral("Tindro.ovl"));
        ToolsArea::Dependencies deps;
        deps.state = {&m_ftpConnected, &m_ftpBusy, &m_abort, &m_nfsDirty};
        // Every command line goes to the scripted shell, and the area gets back the shell's
        // boolean result.
        deps.runCommand = [this](const QString &line) { return m_shell.run(line); };
        deps.nfsIni = m_nfs.get();
        deps.appDir = m_dir.path() + QLatin1Char('/');
        deps.tindroProgram = m_tindro;
        deps.localAddresses = [] { return QStringList{QStringLiteral("127.0.0.130")}; };
        m_area = std::make_unique<ToolsArea>(deps);
        m_shell.area = m_area.get();
    }

    void cleanup() { m_area.reset(); }

    void mountSendsTheLineAndChecksItTookHold_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("failed");
        // Mounted: the mount table gains the entry, so nothing fails. Refused: the table stays
        // unchanged. Escape: run returns false. The last two rows log "failed".
        QTest::newRow("mounted") << false << false << false;
        QTest::newRow("the box refuses") << true << false << true;
        QTest::newRow("Escape") << false << true << true;
    }

    void mountSendsTheLineAndChecksItTookHold()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, escape);
        QFETCH(bool, failed);
        ScriptedPrompter prompter;
        const QString row = QStringLiteral("MOUNTPOINT_2");
        m_nfs->writeString(row, QStringLiteral("SourcePath"), QStringLiteral("\\share"));
        m_nfs->writeString(row, QStringLiteral("MountPath"), QStringLiteral("/var/mnt/nfs"));
        m_nfs->writeBool(row, QStringLiteral("Checked"), true);
        m_area->showItem(2);
        child<QComboBox>("NFSip")->setCurrentText(QStringLiteral("192.168.0.10"));
        m_shell.refuseNfs = refuse;
        m_shell.escapeAt = escape;
        child<QPushButton>("RunNFS")->click();
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(m_shell.lines.value(0),
                 QStringLiteral("mount -t nfs -o rw,nolock 192.168.0.10:/share /var/mnt/nfs"));
        QCOMPARE(log().contains(QStringLiteral("MountScript 2: failed")), failed);
        // Each run ends its log with a line of 73 dashes, in all three rows.
        QVERIFY(log().contains(QString(73, u'-')));
        QVERIFY(!m_area->ToolsBusy());
        QVERIFY(child<QPushButton>("RunNFS")->isEnabled());
    }

    void mountRefusesWhatIsNoAddress()
    {
        ScriptedPrompter prompter;
        m_nfs->writeBool(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("Checked"), true);
        m_nfs->writeString(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("SourcePath"),
                           QStringLiteral("/s"));
        m_nfs->writeString(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("MountPath"),
                           QStringLiteral("/m"));
        m_area->showItem(2);
        // A host name and an address followed by a shell command are both rejected: nothing
        // reaches the shell, and each click shows one dialog, two in all.
        for (const QString &address :
             {QStringLiteral("nas.local"), QStringLiteral("1.2.3.4;reboot")}) {
            child<QComboBox>("NFSip")->setCurrentText(address);
            child<QPushButton>("RunNFS")->click();
        }
        QVERIFY(m_shell.lines.isEmpty());
        QCOMPARE(prompter.shown.size(), 2);
    }

    void unmountOnlyAnNfsMount()
    {
        m_nfs->writeString(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("MountPath"),
                           QStringLiteral("/hdd"));
        m_nfs->writeString(QStringLiteral("MOUNTPOINT_3"), QStringLiteral("MountPath"),
                           QStringLiteral("/var/mnt/nfs"));
        m_nfs->writeBool(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("Checked"), true);
        m_nfs->writeBool(QStringLiteral("MOUNTPOINT_3"), QStringLiteral("Checked"), true);
        // Only /var/mnt/nfs is an NFS entry; mount point 1 names /hdd, which the table lists as
        // ext2.
        m_shell.mounts << QStringLiteral("10.0.0.1:/share /var/mnt/nfs nfs rw 0 0");
        m_area->showItem(2);
        child<QPushButton>("StopNFS")->click();
        QVERIFY(!m_shell.lines.contains(QStringLiteral("umount /hdd")));
        QVERIFY(m_shell.lines.contains(QStringLiteral("umount /var/mnt/nfs")));
        QVERIFY(log().contains(QStringLiteral("MountScript 1: no NFS mount on /hdd")));
        QVERIFY(!log().contains(QStringLiteral("failed")));
        // /hdd remains in the table because no umount was sent for it.
        QVERIFY(m_shell.mounts.join(u'\n').contains(QStringLiteral(" /hdd ")));
    }

    void pageLoadsAndSavesTheChecks()
    {
        m_nfs->writeString(QStringLiteral("MOUNTPOINT_4"), QStringLiteral("Name"),
                           QStringLiteral("NAS"));
        m_nfs->writeBool(QStringLiteral("MOUNTPOINT_4"), QStringLiteral("Checked"), true);
        m_area->showItem(2);
        auto *list = child<QTreeWidget>("NFSListe");
        // Item 3 is the fourth row, so it shows the name and check mark of MOUNTPOINT_4.
        QCOMPARE(list->topLevelItem(3)->text(1), QStringLiteral("NAS"));
        QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Checked);
        // The mount path field shows /var/mnt/nfs although no MountPath was written.
        QCOMPARE(child<QLineEdit>("NFSmnt")->text(), QStringLiteral("/var/mnt/nfs"));
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        m_area->showItem(0); // leaving the page writes the check marks
        QVERIFY(m_nfs->readBool(QStringLiteral("MOUNTPOINT_1"), QStringLiteral("Checked"), false));
        // Writing the check marks on leaving the page does not set the dirty flag.
        QVERIFY(!m_nfsDirty);
    }

    void imageUpdateServesOnlyTheImage()
    {
        // The stand-in records where it runs and what it could serve.
        writeTindro(QStringLiteral("pwd > \"%1/cwd\"; ls -A > \"%1/served\"").arg(m_dir.path()));
        // Any readable file serves as kvx.ini; the test source is copied for it.
        QFile::copy(QFINDTESTDATA("tst_toolsarea.cpp"), m_dir.filePath(QStringLiteral("kvx.ini")));
        QFile image(m_dir.filePath(QStringLiteral("image.img")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(70000, 'x'));
        image.close();
        child<QLineEdit>("ImgFile")->setText(image.fileName());
        child<QPushButton>("RunUpdate")->click();
        QFile cwd(m_dir.filePath(QStringLiteral("cwd")));
        QVERIFY(cwd.open(QIODevice::ReadOnly));
        // The script ran in the area's tindroFolder, and that folder listed only kvimage.bin
        // although the chosen file is image.img.
        QCOMPARE(QDir(QString::fromLocal8Bit(cwd.readAll().trimmed())).canonicalPath(),
                 QDir(m_area->tindroFolder()).canonicalPath());
        QFile served(m_dir.filePath(QStringLiteral("served")));
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(served.readAll(), QByteArray("kvimage.bin\n"));
        QVERIFY2(log().contains(QStringLiteral("Imageupdate:\nok")), qPrintable(log()));
    }

    void imageUpdateReportsATindroThatDidNotRun()
    {
        QFile image(m_dir.filePath(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("image");
        image.close();
        QFile::remove(m_tindro);
        child<QLineEdit>("ImgFile")->setText(image.fileName());
        child<QPushButton>("RunUpdate")->click();
        // With the program deleted, starting fails and no "ok" follows.
        QVERIFY(log().contains(QStringLiteral("failed: Tindro could not be started")));
        QVERIFY(!log().contains(QStringLiteral("ok")));

        writeTindro(QStringLiteral("exit 1")); // port 69 taken: Tindro ends at once
        child<QPushButton>("RunUpdate")->click();
        // A script that exits with code 1 is reported with that code.
        QVERIFY(log().contains(QStringLiteral("failed: Tindro ended with exit code 1")));
        QVERIFY(!log().contains(QStringLiteral("ok")));
    }

    void secondClickWhileTindroServesIsIgnored()
    {
        const QString stop = m_dir.filePath(QStringLiteral("stop"));
        const QString count = m_dir.filePath(QStringLiteral("starts"));
        // Each start appends one x to the count file; the script then waits until the stop file
        // exists.
        writeTindro(QStringLiteral("echo x >> \"%1\"; while [ ! -e \"%2\" ]; do sleep 0.05; done")
                        .arg(count, stop));
        QFile image(m_dir.filePath(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("image");
        image.close();
        child<QLineEdit>("ImgFile")->setText(image.fileName());
        bool secondDone = false;
        // Queued before the first call, this runs from the event loop while that call waits for
        // the script. It tries a second update, then creates the stop file so the first one can
        // end.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(m_area->tindroRunning(), 20000);
            QVERIFY(m_area->ToolsBusy());
            QVERIFY(!child<QPushButton>("RunUpdate")->isEnabled());
            // Must return without starting a second Tindro, or the count file would hold two
            // lines.
            m_area->RunUpdateClick(); // as a click that got through
            secondDone = true;
            QFile(stop).open(QIODevice::WriteOnly);
        });
        m_area->RunUpdateClick();
        // Reaching here means the first call returned only after the queued lambda had run.
        QVERIFY(secondDone);
        QFile starts(count);
        QVERIFY(starts.open(QIODevice::ReadOnly));
        // One start and one Imageupdate entry show that the second call did nothing; the button is
        // enabled again afterwards.
        QCOMPARE(starts.readAll(), QByteArray("x\n"));
        QCOMPARE(log().count(QStringLiteral("Imageupdate:")), 1);
        QVERIFY(child<QPushButton>("RunUpdate")->isEnabled());
    }

    void imageUpdateDoesNothingWhileFtpBusy()
    {
        m_ftpBusy = true;
        child<QLineEdit>("ImgFile")->setText(QStringLiteral("/nowhere.bin"));
        child<QPushButton>("RunUpdate")->click();
        // With an FTP transfer marked busy, the click leaves the log empty, though the chosen file
        // does not exist.
        QVERIFY(log().isEmpty());
    }
};

QTEST_MAIN(TestToolsArea)
#include "tst_toolsarea.moc"
