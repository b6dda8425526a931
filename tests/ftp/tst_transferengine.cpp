/*
 * Runs Ftp::TransferEngine against ScriptedFtpPeer servers whose replies each test sets per
 * command. TreePeer wraps one peer with a current folder and a map of folder listings, so CWD,
 * CDUP, PWD and LIST behave like a small folder tree. Single tests then add handlers that refuse,
 * lie, trickle or stall. Each test builds a job with job(), gives a fresh engine the settings and
 * calls run, which returns a TransferResult once the exchange is over. Results are checked against
 * the peer's command log, the engine's log and the files in a QTemporaryDir.
 */
#include "ftp/ftpclient.h"
#include "ftp/transferengine.h"
#include "scriptedftppeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The transfer engine on its own against scripted peers: exact replies, hostile ones too.
namespace {

// One LIST line in the box's fixed columns: mode, size digits from position 32, a 12-character
// date, the name.
QByteArray listLine(char kind, qint64 size, const QByteArray &name)
{
    // Mode (10) plus 22 blanks reaches 32. The ten-wide size field ends at 41, and the date block
    // puts the name at 56, the same columns the parser reads.
    return kind + QByteArray("rw-r--r--") + QByteArray(22, ' ')
           + QByteArray::number(size).rightJustified(10) + " Jan  1 00:00 " + name;
}

// What the peer's data side does: send `payload`, or `size` bytes of the pattern.
DataEnd::Job sending(const QByteArray &payload, qint64 size = 0)
{
    DataEnd::Job job;
    job.payload = payload;
    job.size = size;
    return job;
}

// A peer with a current folder: CWD (absolute or relative), CDUP and PWD move in a tree of
// folders, LIST sends the lines given for the folder, CWD into an unknown folder is refused.
struct TreePeer
{
    ScriptedFtpPeer peer;
    // The session starts in /hdd. Both "/" and "/hdd" exist and are empty until a test fills them.
    QByteArray cwd = "/hdd";
    QHash<QByteArray, QByteArrayList> folders{{"/", {}}, {"/hdd", {}}};
    QByteArray lineEnd = "\r\n";

    TreePeer()
    {
        peer.on("PWD", [this](const QByteArray &) { peer.reply("257 \"" + cwd + "\""); });
        peer.on("CWD", [this](const QByteArray &dir) {
            // A relative name is joined to the current folder, avoiding "//" at the root. From
            // /hdd, "CWD F" targets /hdd/F; from "/", "CWD tmp" targets /tmp.
            const QByteArray target
                = dir.startsWith('/') ? dir : (cwd == "/" ? "/" + dir : cwd + '/' + dir);
            if (!folders.contains(target))
                return peer.reply("550 No such directory");
            cwd = target;
            peer.reply("250 OK");
        });
        peer.on("CDUP", [this](const QByteArray &) {
            // The current folder is cut at its last slash but never below one character: /hdd/F
            // becomes /hdd, and /hdd becomes "/".
            cwd = cwd.left(qMax<qsizetype>(cwd.lastIndexOf('/'), 1));
            peer.reply("250 OK");
        });
        peer.on("LIST", [this](const QByteArray &) {
            QByteArray text;
            for (const QByteArray &line : folders.value(cwd))
                text += line + lineEnd;
            // An empty folder still sends one "total 0" line, which the parser drops.
            peer.transfer(sending(text.isEmpty() ? "total 0\r\n" : text));
        });
        // DELE and RMD succeed for any name.
        for (const char *verb : {"DELE", "RMD"})
            peer.on(verb, [this](const QByteArray &) { peer.reply("250 Removed"); });
    }

    Ftp::SessionSettings settings() const
    {
        Ftp::SessionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = peer.port();
        s.user = QStringLiteral("root");
        s.password = QStringLiteral("plover");
        // The cancel test needs to finish in under 30 s, well inside this time-out.
        s.timeout = std::chrono::seconds(60); // a test that waits for it has failed already
        return s;
    }
    // The commands after the login.
    QByteArrayList commands() const
    {
        QByteArrayList list = peer.commands();
        // Drops everything up to and including the first TYPE command; with no TYPE the result is
        // empty.
        while (!list.isEmpty() && !list.first().startsWith("TYPE"))
            list.removeFirst();
        return list.mid(1);
    }
};

Ftp::TransferJob job(Ftp::TransferJob::Kind kind, const QByteArray &remoteDir,
                     const QByteArray &remoteName, const QString &localPath = QString())
{
    Ftp::TransferJob j;
    j.kind = kind;
    j.remoteDir = remoteDir;
    j.remoteName = remoteName;
    j.localPath = localPath;
    return j;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

class TestTransferEngine : public QObject
{
    Q_OBJECT

private slots:
    // The engine never acts in a folder other than the one the user sees.
    void startFolderIsVerified_data()
    {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<bool>("refuseCwd");
        QTest::newRow("CWD refused, login folder /") << QByteArray("/var") << true;
        QTest::newRow("CWD accepted, PWD elsewhere") << QByteArray("/var") << false;
        QTest::newRow("no folder known") << QByteArray() << false;
        QTest::newRow("display text for a folder") << QByteArray("FTP not connected/") << false;
    }
    void startFolderIsVerified()
    {
        QFETCH(QByteArray, shown);
        QFETCH(bool, refuseCwd);
        TreePeer box;
        // PWD keeps reporting "/" because the CWD handler below never moves cwd.
        box.cwd = "/";
        box.folders["/tmp"] = {listLine('-', 5, "precious")};
        // /tmp with "precious" exists under "/", so deleting "tmp" in the login folder would
        // destroy it.
        box.folders["/"] = {listLine('d', 0, "tmp")};
        box.peer.on("CWD", [&](const QByteArray &) {
            // Every CWD gets the same fixed reply, whatever folder it names.
            box.peer.reply(refuseCwd ? "550 No such directory" : "250 OK");
        });
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        QStringList log;
        connect(&engine, &Ftp::TransferEngine::logLine, [&](const QString &l) { log << l; });
        const Ftp::TransferResult result
            = engine.run(job(Ftp::TransferJob::DeleteFolder, shown, "tmp"));
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        QVERIFY2(result.reason.contains("nothing was done"), qPrintable(result.reason));
        // The failure reason must also appear among the engine's logLine texts.
        QVERIFY(log.contains(result.reason)); // the log says why as well
        for (const QByteArray &verb : box.peer.verbs())
            QVERIFY2(verb != "DELE" && verb != "RMD" && verb != "LIST", verb.constData());
    }

    void listingLineEnds_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void listingLineEnds()
    {
        QFETCH(QByteArray, lineEnd);
        TreePeer box;
        // Every line of the listing ends with this sequence, so each style must split into lines.
        box.lineEnd = lineEnd;
        box.folders["/hdd"] = {listLine('d', 0, "F")};
        box.folders["/hdd/F"] = {listLine('-', 1, "a.txt"), listLine('-', 2, "b.txt")};
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        QVERIFY(engine.run(job(Ftp::TransferJob::DeleteFolder, "/hdd", "F")).ok());
        QByteArrayList removals;
        for (const QByteArray &command : box.peer.commands()) {
            if (command.startsWith("DELE") || command.startsWith("RMD"))
                removals << command;
        }
        // Both files are deleted in reverse of their listing order, and only then the folder
        // itself.
        QCOMPARE(removals, (QByteArrayList{"DELE b.txt", "DELE a.txt", "RMD F"}));
    }

    // A folder the box will not let us enter gets no local folder either.
    void folderDownloadEntersFirst()
    {
        TreePeer box;
        // /hdd/F is missing from folders, so CWD F gets 550.
        box.folders["/hdd"] = {listLine('d', 0, "F")}; // listed, but CWD F is refused
        QTemporaryDir local;
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        const Ftp::TransferResult result
            = engine.run(job(Ftp::TransferJob::DownloadFolder, "/hdd", "F", local.path()));
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        // The local folder must not be created before the remote one has been entered.
        QVERIFY(!QFileInfo::exists(local.filePath("F")));
    }

    void failedChainPartDoesNotBlockTheNext()
    {
        TreePeer box;
        box.peer.on("SIZE", [&](const QByteArray &) { box.peer.reply("550 No such file"); });
        box.peer.on("RETR", [&](const QByteArray &name) {
            if (name == "missing.ts") {
                // The peer opens the data connection and then refuses; the engine must clean up
                // that side and keep the session usable.
                box.peer.data().start(sending({})); // takes the data connection, sends nothing
                return box.peer.reply("550 No such file");
            }
            box.peer.transfer(sending("other file"));
        });
        QTemporaryDir local;
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        Ftp::TransferJob part
            = job(Ftp::TransferJob::DownloadFile, "/hdd", "missing.ts", local.filePath("movie.ts"));
        // The second run follows on the same engine, so the failed part must not leave it stuck.
        part.closeAfter = false;
        QCOMPARE(engine.run(part).status, Ftp::TransferResult::Failed);
        const Ftp::TransferResult other = engine.run(
            job(Ftp::TransferJob::DownloadFile, "/hdd", "other.txt", local.filePath("other.txt")));
        QVERIFY2(other.ok(), qPrintable(other.reason));
        QCOMPARE(readFile(local.filePath("other.txt")), QByteArray("other file"));
        // The failed part leaves no local file behind.
        QVERIFY(!QFileInfo::exists(local.filePath("movie.ts")));
    }

    // Where the size is known, fewer bytes than that are a failure and the old file stays.
    void shortDownloadFails_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("size from the listing") << true;
        QTest::newRow("size from SIZE") << false;
    }
    void shortDownloadFails()
    {
        QFETCH(bool, listed);
        TreePeer box;
        if (listed)
            box.folders["/hdd"] = {listLine('-', 1000, "x.bin")};
        // SIZE gives 1000 too, for the row where the listing gives no size.
        box.peer.on("SIZE", [&](const QByteArray &) { box.peer.reply("213 1000"); });
        box.peer.on("RETR", [&](const QByteArray &) {
            box.peer.transfer(sending({}, 600)); // then a clean 226
        });
        QTemporaryDir local;
        writeFile(local.filePath("x.bin"), "the old copy");
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        const Ftp::TransferResult result = engine.run(
            job(Ftp::TransferJob::DownloadFile, "/hdd", "x.bin", local.filePath("x.bin")));
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        // The reason names the bytes received and the bytes expected.
        QVERIFY2(result.reason.contains("600 of 1000"), qPrintable(result.reason));
        QCOMPARE(readFile(local.filePath("x.bin")), QByteArray("the old copy"));
        // Neither a partial file nor a hidden temporary may remain beside the old copy.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.bin"});
        // SIZE is asked only when the listing gave no size.
        QCOMPARE(box.peer.verbs().contains("SIZE"), !listed);
    }

    // SIZE says 10 bytes, RETR sends 50 MB: the viewer's download stops past its limit.
    void sizeLimitHoldsWhenSizeLies()
    {
        TreePeer box;
        box.peer.on("SIZE", [&](const QByteArray &) { box.peer.reply("213 10"); });
        box.peer.on("RETR", [&](const QByteArray &) { box.peer.transfer(sending({}, 50000000)); });
        QTemporaryDir local;
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        Ftp::TransferJob view
            = job(Ftp::TransferJob::DownloadFile, "/hdd", "view.txt", local.filePath("view.tmp"));
        view.sizeLimit = 1000000;
        const Ftp::TransferResult result = engine.run(view);
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        QVERIFY2(result.reason.contains("larger than 1000000"), qPrintable(result.reason));
        // The download stops at well under 10,000,000 of the 50,000,000 bytes on offer, whatever
        // SIZE claimed.
        QVERIFY(engine.client()->transferredBytes() < 10000000);
        // Nothing is left at the target path.
        QVERIFY(!QFileInfo::exists(local.filePath("view.tmp")));
    }

    // Cancel stops the job in whatever phase it waits.
    void cancelInEveryPhase_data()
    {
        QTest::addColumn<QByteArray>("phase");
        QTest::newRow("listing trickles") << QByteArray("LIST");
        QTest::newRow("reply never comes") << QByteArray("CWD");
        QTest::newRow("transfer stalls") << QByteArray("RETR");
    }
    void cancelInEveryPhase()
    {
        QFETCH(QByteArray, phase);
        TreePeer box;
        box.folders["/hdd"] = {listLine('-', 100000, "x.bin")};
        if (phase == "LIST") {
            box.peer.on("LIST", [&](const QByteArray &) {
                // One byte every 200 ms for 100,000 bytes would take over five hours.
                DataEnd::Job trickle = sending({}, 100000);
                trickle.pieceSize = 1;
                trickle.pieceIntervalMs = 200;
                box.peer.transfer(trickle);
            });
        } else if (phase == "CWD") {
            // This handler never replies to CWD.
            box.peer.on("CWD", [](const QByteArray &) {}); // silence
        }
        // The stalled transfer is only reached in the RETR phase; earlier phases are cancelled
        // before it.
        box.peer.on("RETR", [&](const QByteArray &) {
            DataEnd::Job stall = sending({}, 1000);
            stall.stallForever = true;
            box.peer.transfer(stall);
        });
        QTemporaryDir local;
        Ftp::TransferEngine engine;
        engine.setSettings(box.settings());
        QObject::connect(engine.client(), &Ftp::FtpClient::protocolLine, &engine,
                         [&](const QString &line) {
                             // Sent commands come through as "> " followed by the verb. Cancel
                             // fires 300 ms after the phase's command, while the engine waits in
                             // it, which needs run to keep the event loop turning.
                             if (line.startsWith(QLatin1String("> ") + phase))
                                 QTimer::singleShot(300, &engine, &Ftp::TransferEngine::cancel);
                         });
        QElapsedTimer clock;
        clock.start();
        const Ftp::TransferResult result = engine.run(
            job(Ftp::TransferJob::DownloadFile, "/hdd", "x.bin", local.filePath("x.bin")));
        QCOMPARE(result.status, Ftp::TransferResult::Aborted);
        // Under 30 s is well inside the 60 s time-out set by settings().
        QVERIFY2(clock.elapsed() < 30000, "the cancel waited for the time-out");
        QVERIFY(!QFileInfo::exists(local.filePath("x.bin")));
        // No file of any kind, hidden ones included, may remain.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The delay applies per packet: 2,000,000 bytes at 640 microseconds per 1460-byte packet
    // take at least 0.87 s however fast the link is.
    void packetDelayThrottlesUploads()
    {
        TreePeer box;
        box.peer.on("STOR", [&](const QByteArray &) {
            DataEnd::Job receive;
            // With send off, the peer's data side only receives.
            receive.send = false;
            box.peer.transfer(receive);
        });
        QTemporaryDir local;
        constexpr qint64 size = 2000000;
        writeFile(local.filePath("up.bin"), QByteArray(size, 'u'));
        Ftp::TransferEngine engine;
        Ftp::SessionSettings settings = box.settings();
        settings.packetDelayUs = 640;
        engine.setSettings(settings);
        QElapsedTimer clock;
        clock.start();
        const Ftp::TransferResult result = engine.run(
            job(Ftp::TransferJob::UploadFile, "/hdd", "up.bin", local.filePath("up.bin")));
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QCOMPARE(box.peer.data().transferred(), size);
        // Packets are rounded up, then priced at 640 µs each. With a packetSize of 1460, 2,000,000
        // bytes make 1370 packets, that is 876,800 µs, or 876 ms.
        const qint64 owedMs = (size + Ftp::TransferEngine::packetSize - 1)
                              / Ftp::TransferEngine::packetSize * 640 / 1000;
        // At least 90 % of the owed time must have passed.
        QVERIFY2(elapsedMs >= owedMs * 9 / 10,
                 qPrintable(QStringLiteral("%1 ms, owed %2 ms").arg(elapsedMs).arg(owedMs)));
    }
};

QTEST_GUILESS_MAIN(TestTransferEngine)
#include "tst_transferengine.moc"
