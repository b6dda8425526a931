/*
 * Exercises the transfer dialog and the main window's transfer entry points against a simulated
 * box that is started once for the whole run. initTestCase sets a private home folder, starts the
 * box, builds the windows, and points both the configuration fields and the main session at the
 * box with fixed credentials. init then gives each case its own box folder and a fresh local
 * temporary folder, clears the faults, replaces the scripted prompter, and moves the connected
 * main session into that folder. Each case writes box files through hostPath and runs downloads,
 * uploads or folder jobs. It then checks the resulting files, the commands in the box's ftp.log,
 * the MemoFTP log and the dialog's widgets.
 */
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "ftp/transferengine.h"
#include "ftp/tupdowndlg.h"
#include "offlineform.h"
#include "scriptedprompter.h"
#include "simbox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The transfer dialog's jobs against a simulated box, driven through the main window's entry
// points and the job fields as the commander fills them.
class TestUpDownDlg : public QObject
{
    Q_OBJECT

private:
    // Exported as KVX_HOME in initTestCase, before the windows are created.
    QTemporaryDir m_home;
    // hostPath maps a box path to a host file, readLog returns a box log, and setFaults replaces
    // the active faults.
    SimBox m_box;
    std::unique_ptr<ScriptedPrompter> m_prompter; // failures are shown: the notices land here
    // Created once by CreateKvxWindows in initTestCase and deleted in cleanupTestCase; m_dlg comes
    // from the same call.
    TForm1 *m_form = nullptr;
    TUpDownDlg *m_dlg = nullptr;
    // Replaced in every init, so the previous case's local folder is destroyed along with its
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_local;
    // Counts the cases so that each one gets a distinct box folder: the first uses /hdd/xfer1, the
    // second /hdd/xfer2.
    int m_case = 0;
    QString m_remote; // box folder of the running test case

    // Deterministic content: byte i is seed + 7*i + i/251, cut to a char; for example, pattern(3,
    // 'a') gives 'a', 'h', 'o'.
    static QByteArray pattern(int size, char seed)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(seed + i * 7 + i / 251);
        return data;
    }
    static void writeFile(const QString &path, const QByteArray &data)
    {
        // Parent folders are created first, because callers pass nested paths such as F/sub/y.txt.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // An unreadable file yields "<missing>" rather than an empty array, so a lost file cannot
        // pass a comparison with expected empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString host(const QString &relative) const
    {
        return m_box.hostPath(m_remote + QLatin1Char('/') + relative);
    }
    QString local(const QString &relative) const { return m_local->filePath(relative); }
    QStringList localFiles() const
    {
        // Hidden entries are included, so a leftover dot-named file also breaks the comparisons
        // with an exact list.
        return QDir(m_local->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Commands the box received in this test case, by every session.
    QList<QByteArray> commandsSince(qsizetype start) const
    {
        QList<QByteArray> commands;
        // start is a byte offset taken from logSize earlier. Of each line, the part before the
        // first space is dropped; lines whose first space is missing or at position 0 are skipped.
        for (const QByteArray &line :
             m_box.readLog(QStringLiteral("ftp.log")).mid(start).split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                commands.append(line.mid(blank + 1));
        }
        return commands;
    }
    // Current byte length of the log, which later serves as the start offset for commandsSince.
    qsizetype logSize() const { return m_box.readLog(QStringLiteral("ftp.log")).size(); }
    QString memo() const
    {
        return m_form->findChild<QPlainTextEdit *>(QStringLiteral("MemoFTP"))->toPlainText();
    }

    // Presses the cancel button shortly after the engine sends a command beginning so.
    QMetaObject::Connection cancelOn(const QString &command)
    {
        return connect(m_form->commander()->engine()->client(), &Ftp::FtpClient::protocolLine, this,
                       [this, command](const QString &line) {
                           // Lines beginning with "> " are the ones the engine sends. The click
                           // comes 150 ms later, while the transfer runs, so the cancel path is
                           // taken mid-transfer.
                           if (line.startsWith(QLatin1String("> ") + command))
                               QTimer::singleShot(150, m_dlg->CancelBtn, &QPushButton::click);
                       });
    }

    // A job in the folder the commander shows: the main session moves there first.
    Ftp::TransferResult runJob(Ftp::TransferJob::Kind kind, const QByteArray &remoteName,
                               const QString &localDir, const QString &localName,
                               const QString &remoteDir = QString())
    {
        // The job runs in the folder the main session shows, so that session moves to remoteDir
        // first and returns to the case folder afterwards; this lets the following steps of the
        // case still find their files.
        if (!remoteDir.isEmpty())
            m_form->Ftp1->cwd(remoteDir.toUtf8());
        Ftp::TransferJob job;
        job.kind = kind;
        job.remoteName = remoteName;
        job.localPath = localDir;
        job.localName = localName;
        const Ftp::TransferResult result = m_form->RunTransfer(job);
        if (!remoteDir.isEmpty())
            m_form->Ftp1->cwd(m_remote.toUtf8());
        return result;
    }

private slots:
    void initTestCase()
    {
        // Set before CreateKvxWindows so that the windows are built with this home folder in the
        // environment.
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
        const KvxWindows windows = CreateKvxWindows();
        m_form = windows.Form1;
        keepOffline(*m_form);
        // Both the configuration fields and the main session get the box address and the same
        // credentials.
        m_form->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(m_box.address());
        m_form->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText(QStringLiteral("root"));
        m_form->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))
            ->setText(QStringLiteral("plover"));
        m_dlg = windows.UpDownDlg;
        QVERIFY(m_dlg);
        m_form->Ftp1->setHostName(m_box.address());
        m_form->Ftp1->setUserName(QStringLiteral("root"));
        m_form->Ftp1->setPassword(QStringLiteral("plover"));
    }

    void cleanupTestCase() { delete m_form; }

    void init()
    {
        m_local = std::make_unique<QTemporaryDir>();
        // The counter is increased before use, so no two cases share a box folder even if one of
        // them fails.
        m_remote = QStringLiteral("/hdd/xfer%1").arg(++m_case);
        QVERIFY(QDir().mkpath(m_box.hostPath(m_remote)));
        // Clears the faults a previous case left on the box.
        m_box.setFaults({});
        m_prompter.reset(); // first: the old one unsets the prompter as it goes
        m_prompter = std::make_unique<ScriptedPrompter>();
        // Transfers run in the folder the commander shows, over a connected main session.
        if (!m_form->FtpConnected)
            QVERIFY(m_form->Ftp1->connectToHost());
        // Every case starts with the main session in its own box folder, and the shown folder
        // label must agree with that.
        QVERIFY(m_form->Ftp1->cwd(m_remote.toUtf8()));
        QCOMPARE(m_form->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), m_remote);
        m_form->findChild<QPlainTextEdit *>(QStringLiteral("MemoFTP"))->clear();
        // Restores the 10-second engine timeout that failedDownloadKeepsLocalFile lowers.
        m_form->EngineTimeout = std::chrono::seconds(10);
    }

    void downloadChainAndUpload()
    {
        // z stays empty and serves as the content of the zero-byte file.
        const QByteArray a = pattern(1000, 'a'), b = pattern(300000, 'b'), z;
        writeFile(host("part1.ts"), a);
        writeFile(host("part2.ts"), b);
        writeFile(host("empty.dat"), z);
        const QString joined = local("movie.ts");

        // With false as the last argument, a download stays open as a chain: the next download
        // with the same local name appends to it.
        m_form->DownloadFile("part1.ts", joined, false);
        QVERIFY(m_form->commander()->engine()->transferFileOpen());
        QVERIFY(!QFile::exists(joined)); // nothing under the final name while the chain is open
        m_form->DownloadFile("part2.ts", joined, false);
        // Closing the chain is what puts the joined data under movie.ts; afterwards it is the only
        // local file.
        m_form->CloseTransferFile();
        QCOMPARE(readFile(joined), a + b);
        QCOMPARE(localFiles(), QStringList{"movie.ts"});

        // An upload in between ends the chain.
        m_form->DownloadFile("part1.ts", local("short.ts"), false);
        // The upload closes the still-open chain for short.ts, so that file holds only the first
        // part.
        m_form->UploadFile(joined, "up.ts", false);
        QVERIFY(!m_form->commander()->engine()->transferFileOpen());
        QCOMPARE(readFile(local("short.ts")), a);
        QCOMPARE(readFile(host("up.ts")), a + b);
        // With true as the last argument, the upload appends, which the box log shows as APPE and
        // the content shows as a + b + a.
        m_form->UploadFile(local("short.ts"), "up.ts", true);
        QCOMPARE(readFile(host("up.ts")), a + b + a);
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Upload"));
        QVERIFY(commandsSince(0).contains("APPE up.ts"));

        // A zero-byte download still produces an empty local file and leaves the dialog titled
        // Download.
        m_form->DownloadFile("empty.dat", local("empty.dat"), true);
        QCOMPARE(readFile(local("empty.dat")), QByteArray());
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Download"));
        QVERIFY(!AbortRequested);
        // The size fields of an empty file read "0" and " Byte".
        QCOMPARE(m_dlg->W2->text() + m_dlg->M1->text(), QStringLiteral("0 Byte"));
    }

    void progressShownPastFourGiB()
    {
        // The bar works in units of 2048 bytes, so that a file beyond 4 GiB fits its range.
        const qint64 total = qint64(6000000000);
        // 6,000,000,000 bytes is beyond the int range, but 6,000,000,000 / 2048 = 2,929,687 fits
        // as the bar maximum.
        m_dlg->showFile(QStringLiteral("Download"), QStringLiteral("big.ts"), local("big.ts"),
                        total);
        // W3 shows "..." until progress is reported.
        QCOMPARE(m_dlg->W3->text(), QStringLiteral("..."));
        // A position just past 2^32 bytes must not wrap around on its way to the bar.
        m_dlg->showProgress(qint64(4294967296 + 1000000), total);
        m_dlg->showProgress(total, total);
        QCOMPARE(m_dlg->ProgressBar->maximum(), int(total / 2048));
        QCOMPARE(m_dlg->ProgressBar->value(), int(total / 2048));
        // W1 and M1 together give the size in MByte of 1,000,000 bytes: 6,000,000,000 gives
        // 6000.00 in the current locale.
        QCOMPARE(m_dlg->M1->text(), QStringLiteral(" MByte"));
        QCOMPARE(m_dlg->W1->text(), QLocale().toString(6000.0, 'f', 2));
    }

    void failedDownloadKeepsLocalFile_data()
    {
        // Each row names one box fault that breaks the download of big.bin.
        QTest::addColumn<QString>("fault");
        QTest::newRow("stalls") << "ftp-stall=100000";
        QTest::newRow("dropped half-way") << "ftp-drop=100000";
    }

    void failedDownloadKeepsLocalFile()
    {
        QFETCH(QString, fault);
        writeFile(host("big.bin"), pattern(400000, 'x'));
        writeFile(local("big.bin"), "the old copy");
        m_form->EngineTimeout = std::chrono::milliseconds(1500); // stands for the 10 seconds
        m_box.setFaults({fault});
        // Both faults must end as Failed within the shortened timeout.
        const Ftp::TransferResult result = m_form->DownloadFile("big.bin", local("big.bin"), true);
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        QCOMPARE(m_prompter->shown.size(), 1); // the user is told, not only the log
        QVERIFY2(m_prompter->shown.at(0).text.contains("big.bin"),
                 qPrintable(m_prompter->shown.at(0).text));
        // The old local copy must stay intact, which means the download was not written over it.
        QCOMPARE(readFile(local("big.bin")), QByteArray("the old copy"));
        QCOMPARE(localFiles(), QStringList{"big.bin"}); // no temporary file left behind
        QVERIFY2(memo().contains("Download big.bin"), qPrintable(memo()));
        // A failed transfer leaves the dialog hidden.
        QVERIFY(!m_dlg->isVisible());
    }

    void cancelAnsweredNoThenYes()
    {
        ScriptedPrompter &prompter = *m_prompter;
        const QByteArray data = pattern(240000, 'c');
        writeFile(host("slow.bin"), data);
        writeFile(local("slow.bin"), "keep me");
        // The rate limit keeps the 240000-byte download running when the click comes 150 ms after
        // RETR.
        m_box.setFaults({QStringLiteral("ftp-rate=200000")});

        // The first answer is No, so the download goes on to completion and replaces "keep me"
        // with the full data.
        prompter.setNextAnswers({false});
        QMetaObject::Connection hook = cancelOn(QStringLiteral("RETR"));
        m_form->DownloadFile("slow.bin", local("slow.bin"), true);
        // The hook is dropped after each run, so that the next download does not receive a second
        // click.
        disconnect(hook);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.at(0).text, QStringLiteral("Abort Transfer?"));
        QVERIFY(!AbortRequested);
        QCOMPARE(readFile(local("slow.bin")), data);

        writeFile(local("slow.bin"), "keep me");
        // The second answer is Yes: AbortRequested is set, the old local content stays, and no
        // other file is left behind.
        prompter.setNextAnswers({true});
        hook = cancelOn(QStringLiteral("RETR"));
        m_form->DownloadFile("slow.bin", local("slow.bin"), true);
        disconnect(hook);
        QVERIFY(AbortRequested);
        QCOMPARE(readFile(local("slow.bin")), QByteArray("keep me"));
        QCOMPARE(localFiles(), QStringList{"slow.bin"});
    }

    void downloadFolder()
    {
        const QByteArray x = pattern(5000, 'x'), y = pattern(70000, 'y');
        writeFile(host("F/x.txt"), x);
        writeFile(host("F/zero.dat"), QByteArray());
        writeFile(host("F/sub/y.txt"), y);
        writeFile(host("F/Gr\u00fc\u00dfe/u.txt"), x); // box names are UTF-8
        writeFile(host("F/back\\slash.txt"), x);
        // The box holds a file link and a folder link; neither may be copied to the local side.
        QVERIFY(QFile::link(QStringLiteral("x.txt"), host("F/lnk")));
        QVERIFY(QFile::link(QStringLiteral("sub"), host("F/dirlink")));
        // An existing local file inside the folder is overwritten by the box's content.
        writeFile(local("F/x.txt"), "old");

        runJob(Ftp::TransferJob::DownloadFolder, "F", m_local->path(), QString());
        QCOMPARE(readFile(local("F/x.txt")), x);
        QCOMPARE(readFile(local("F/zero.dat")), QByteArray());
        QCOMPARE(readFile(local("F/sub/y.txt")), y);
        // The folder name is converted like the file names: both meet in one local folder.
        QCOMPARE(readFile(local(QString::fromLatin1("F/Gr\xfc\xdf"
                                                    "e/u.txt"))),
                 x);
        QVERIFY(!QFileInfo::exists(local("F/lnk")));
        QVERIFY(!QFileInfo::exists(local("F/dirlink")));
        // A box name containing a backslash is skipped and reported in the memo rather than
        // written locally.
        QVERIFY(!QFileInfo::exists(local("F/back\\slash.txt")));
        QVERIFY2(memo().contains("Skipped the unsafe name back\\slash.txt"), qPrintable(memo()));
        // The zero-byte file is created locally without any RETR being sent for it.
        QVERIFY(!commandsSince(0).contains("RETR zero.dat"));
        QVERIFY(!AbortRequested);
    }

    void folderDepthIsLimited()
    {
        QString path = QStringLiteral("D");
        // Builds D/d1/.../d32, which is 33 folder levels counting D.
        for (int level = 1; level <= 32; ++level)
            path += QStringLiteral("/d%1").arg(level);
        writeFile(host(path + "/deep.txt"), "deep");
        writeFile(host("D/top.txt"), "top");
        runJob(Ftp::TransferJob::DownloadFolder, "D", m_local->path(), QString());
        QCOMPARE(readFile(local("D/top.txt")), QByteArray("top"));
        const QString lastEntered = path.section('/', 0, 31); // D and 31 levels below it
        QVERIFY(QFileInfo(local(lastEntered)).isDir());
        // d32 would be the 33rd level and must not be created locally; the memo reports the limit.
        QVERIFY(!QFileInfo::exists(local(lastEntered + "/d32")));
        QVERIFY2(memo().contains("more than 32 folder levels"), qPrintable(memo()));

        // Uploading the same depth is cut at the same level.
        QVERIFY(QDir().mkpath(host("up")));
        // The main session first moves into up, so the uploaded D lands under it; the upload must
        // stop at the same depth.
        runJob(Ftp::TransferJob::UploadFolder, QByteArray(), m_local->path(), "D",
               m_remote + "/up");
        QVERIFY(QFileInfo(host("up/" + lastEntered)).isDir());
        QVERIFY(!QFileInfo::exists(host("up/" + lastEntered + "/d32")));
        QCOMPARE(readFile(host("up/D/top.txt")), QByteArray("top"));
    }

    void refusedCwdIsSkipped()
    {
        writeFile(host("R/a.txt"), "a");
        writeFile(host("R/gone/b.txt"), "b");
        writeFile(host("R/z.txt"), "z");
        // The folder vanishes after the listing named it: its CWD is refused.
        bool armed = false;
        // The hook arms when CWD R is sent and renames gone on the next 226 reply after that, so
        // the listing still names gone but its CWD then fails.
        const auto vanishAfterListingR = [&] {
            armed = false;
            return connect(m_form->commander()->engine()->client(), &Ftp::FtpClient::protocolLine,
                           this, [&](const QString &line) {
                               if (line.startsWith(QLatin1String("> CWD R")))
                                   armed = true;
                               else if (armed && line.startsWith(QLatin1String("< 226"))) {
                                   armed = false;
                                   // The rename runs inside the signal handler, while the job is
                                   // between the listing and the descent into gone.
                                   QVERIFY(QDir().rename(host("R/gone"), host("R/moved")));
                               }
                           });
        };
        const QMetaObject::Connection hook = vanishAfterListingR();
        runJob(Ftp::TransferJob::DownloadFolder, "R", m_local->path(), QString());
        disconnect(hook);
        QCOMPARE(readFile(local("R/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(local("R/z.txt")), QByteArray("z"));
        // The refused folder gets no files locally, in particular none of R's own files.
        QCOMPARE(QDir(local("R/gone")).entryList(QDir::Files), QStringList()); // nothing of R
        QVERIFY2(memo().contains("cannot enter the box folder gone"), qPrintable(memo()));

        // Delete: the refused folder is left, nothing of the parent taken for its content.
        const qsizetype start = logSize();
        // gone is put back so that the delete job meets the same refusal.
        QVERIFY(QDir().rename(host("R/moved"), host("R/gone")));
        const QMetaObject::Connection hook2 = vanishAfterListingR();
        runJob(Ftp::TransferJob::DeleteFolder, "R", QString(), QString());
        disconnect(hook2);
        // The folder that vanished from the listing is left alone on the box.
        QVERIFY(QFileInfo::exists(host("R/moved/b.txt")));
        const QList<QByteArray> sent = commandsSince(start);
        QVERIFY(sent.contains("DELE a.txt"));
        // a.txt is deleted exactly once: the refused folder's step does not treat R's files as its
        // own content.
        QCOMPARE(sent.count("DELE a.txt"), 1);
    }

    void uploadFolderOntoExistingFolder()
    {
        writeFile(local("U/a.txt"), "a");
        writeFile(local("U/sub/b.txt"), pattern(9000, 'b'));
        writeFile(local("U/.hidden"), "h");
        writeFile(local("U/bad\\name.txt"), "bad");
        // A link from U/sub/loop back to U would make the walk endless if it were followed; it
        // must not appear on the box.
        QVERIFY(QFile::link(local("U"), local("U/sub/loop")));
        // The target folder already exists on the box, so the log must show no MKD U but an MKD
        // for sub.
        QVERIFY(QDir().mkpath(host("U")));
        const qsizetype start = logSize();
        // The saved packet delay is set before the job, because an upload starts the dialog's
        // Speed slider with it.
        m_form->commander()->stored().packetDelay = 40;
        runJob(Ftp::TransferJob::UploadFolder, QByteArray(), m_local->path(), "U");
        QCOMPARE(readFile(host("U/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(host("U/sub/b.txt")), pattern(9000, 'b'));
        QVERIFY(!QFileInfo::exists(host("U/.hidden")));
        QVERIFY(!QFileInfo::exists(host("U/bad\\name.txt")));
        QVERIFY(!QFileInfo::exists(host("U/sub/loop")));
        const QList<QByteArray> sent = commandsSince(start);
        QVERIFY(!sent.contains("MKD U"));
        QVERIFY(sent.contains("MKD sub"));
        // The data connections are opened with PORT or EPRT, and at least one of these must appear
        // in the log.
        QVERIFY(std::any_of(sent.begin(), sent.end(), [](const QByteArray &c) {
            return c.startsWith("PORT") || c.startsWith("EPRT");
        }));
        QCOMPARE(m_dlg->Speed->value(), 40); // uploads start with the saved delay
        QCOMPARE(m_form->commander()->stored().packetDelay, 40);
        QVERIFY2(memo().contains("Skipped the unsafe name"), qPrintable(memo()));
        // Reset so that later cases start uploads without a delay.
        m_form->commander()->stored().packetDelay = 0;
    }

    void uploadFolderCancelled()
    {
        ScriptedPrompter &prompter = *m_prompter;
        // Four files of 150000 bytes each; the rate limit keeps the first one running when the
        // cancel click comes.
        for (int i = 0; i < 4; ++i)
            writeFile(local(QStringLiteral("C/f%1.bin").arg(i)), pattern(150000, 'f'));
        m_box.setFaults({QStringLiteral("ftp-rate=200000")});
        prompter.setNextAnswers({true});
        const QMetaObject::Connection hook = cancelOn(QStringLiteral("STOR"));
        runJob(Ftp::TransferJob::UploadFolder, QByteArray(), m_local->path(), "C");
        disconnect(hook);
        QVERIFY(AbortRequested);
        QVERIFY(!m_dlg->isVisible());
        int sent = 0;
        for (int i = 0; i < 4; ++i)
            sent += QFileInfo::exists(host(QStringLiteral("C/f%1.bin").arg(i)));
        // Exactly one file exists on the box: the one that was under way when the cancel was
        // answered Yes.
        QCOMPARE(sent, 1); // the file under way, then nothing more
    }

    void deleteFolderOrder()
    {
        writeFile(host("A/f1"), "1");
        writeFile(host("A/g/f2"), "2");
        writeFile(host("A/h3"), "3");
        QVERIFY(QDir().mkpath(host("E")));
        const QByteArray dir = m_remote.toLatin1();

        qsizetype start = logSize();
        runJob(Ftp::TransferJob::DeleteFolder, "A", QString(), QString());
        QList<QByteArray> sent = commandsSince(start);
        // Only the commands after the last LIST are kept, which drops the look-up phase.
        sent = sent.mid(sent.lastIndexOf("LIST") + 1);
        sent.removeAll("QUIT");
        sent.removeAll("PWD"); // the main session's keep-alive
        // Absolute CWDs are used throughout: h3 is deleted first, then g is emptied and removed,
        // then f1, and last A itself from the case folder.
        const QList<QByteArray> expected{
            "CWD " + dir + "/A", "DELE h3",           "CWD " + dir + "/A/g",
            "DELE f2",           "CWD " + dir + "/A", "RMD g",
            "DELE f1",           "CWD " + dir,        "RMD A"};
        QCOMPARE(sent, expected);
        QVERIFY(!QFileInfo::exists(host("A")));

        start = logSize();
        runJob(Ftp::TransferJob::DeleteFolder, "E", QString(), QString());
        sent = commandsSince(start);
        sent = sent.mid(sent.lastIndexOf("LIST") + 1);
        sent.removeAll("QUIT");
        sent.removeAll("PWD"); // the main session's keep-alive
        // An empty folder needs no CWD or DELE, only RMD.
        QCOMPARE(sent, QList<QByteArray>{"RMD E"});
        QVERIFY(!QFileInfo::exists(host("E")));
    }

    void deleteAbortedDuringLookUp()
    {
        writeFile(host("K/f1"), "1");
        writeFile(host("K/g/f2"), "2");
        const QMetaObject::Connection hook
            = connect(m_form->commander()->engine()->client(), &Ftp::FtpClient::protocolLine, this,
                      [this](const QString &line) {
                          // The engine is cancelled when the look-up enters g, before any deletion
                          // has started.
                          if (line.startsWith(QLatin1String("> CWD g")))
                              m_form->commander()->engine()->cancel();
                      });
        const qsizetype start = logSize();
        runJob(Ftp::TransferJob::DeleteFolder, "K", QString(), QString());
        disconnect(hook);
        // No DELE or RMD may follow: nothing is deleted unless the look-up has finished.
        for (const QByteArray &command : commandsSince(start))
            QVERIFY2(!command.startsWith("DELE") && !command.startsWith("RMD"),
                     command.constData());
        QVERIFY(QFileInfo::exists(host("K/g/f2")));
        QVERIFY(QFileInfo::exists(host("K/f1")));
    }

    void keepAliveOfMainSession()
    {
        Ftp::FtpClient *main = m_form->Ftp1;
        writeFile(host("slow.bin"), pattern(300000, 's'));
        // At this rate, the 300000-byte download lasts long enough for the main session to need a
        // keep-alive.
        m_box.setFaults({QStringLiteral("ftp-rate=120000")});
        int pwds = 0;
        const QMetaObject::Connection count = connect(
            main, &Ftp::FtpClient::requestDone, this, [&](Ftp::FtpClient::Request request, int) {
                pwds += request == Ftp::FtpClient::Request::Pwd;
                QVERIFY(m_form->KeepAliveActive);
            });
        QString shot;
        // At 1800 ms, the dialog is saved as an image when KVX_TRANSFER_SHOT names a path, and W3
        // is recorded; it must by then hold a value other than empty or "...".
        QTimer::singleShot(1800, this, [&] {
            const QImage image = m_dlg->grab().toImage();
            const QString path = qEnvironmentVariable("KVX_TRANSFER_SHOT");
            if (!path.isEmpty())
                image.save(path);
            shot = m_dlg->W3->text();
        });
        m_form->DownloadFile("slow.bin", local("slow.bin"), true);
        disconnect(count);
        QVERIFY2(pwds >= 1, "no keep-alive PWD on the main session");
        // The keep-alive ends together with the transfer.
        QVERIFY(!m_form->KeepAliveActive);
        QVERIFY2(shot != QLatin1String("") && shot != QLatin1String("..."), qPrintable(shot));
        QCOMPARE(readFile(local("slow.bin")), pattern(300000, 's'));
    }
};

QTEST_MAIN(TestUpDownDlg)
#include "tst_updowndlg.moc"
