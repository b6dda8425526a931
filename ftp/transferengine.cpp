/*
 * Runs one FTP job at a time on its own client session: a single download or upload, or a whole
 * folder downloaded, uploaded or deleted. run() resets the per-job state. runJob() then connects,
 * moves to the job's box folder, checks it by PWD, lists it and dispatches by job kind. Folder
 * jobs recurse through walkInto, which enters a subfolder, runs a callback for that level and
 * returns to the parent, checking the PWD each time. Downloads go into a QSaveFile that may stay
 * open across calls. onProgress reports progress and rate, applies the size limit and packet
 * delay, and returns cancel as abort.
 */
#include "ftp/transferengine.h"

#include "ftp/ftpclient.h"
#include "ftp/remotelisting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSaveFile>
#include <QScopeGuard>

#include <thread>

namespace Ftp {

namespace {

// "/hdd/movie/" and "/hdd/movie" name the same folder; PWD gives the second form.
QByteArray normalizedDir(QByteArray dir)
{
    // Trailing slashes are stripped, but a lone "/" is kept: "/hdd/movie//" becomes "/hdd/movie",
    // and "/" stays "/".
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

QByteArray joinBox(const QByteArray &parent, const QByteArray &name)
{
    // No slash is doubled: "/" and "x" give "/x", and "/hdd" and "x" give "/hdd/x".
    return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

QString joinLocal(const QString &folder, const QString &name)
{
    // With an empty folder, the name stays a relative path.
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString shown(const QByteArray &boxName)
{
    return boxNameToDisplay(boxName);
}

} // namespace

TransferEngine::TransferEngine(QObject *parent)
    : QObject(parent)
    , m_client(new FtpClient(this))
{
    m_client->setObjectName(QStringLiteral("EngineSession"));
    // The direct connection makes onProgress run inside the client's emit, so the abort flag
    // written through the reference reaches the client before the next chunk.
    connect(m_client, &FtpClient::progress, this, &TransferEngine::onProgress,
            Qt::DirectConnection);
    connect(m_client, &FtpClient::protocolLine, this, &TransferEngine::protocolLine);
    connect(m_client, &FtpClient::error, this, &TransferEngine::errorLine);
    connect(m_client, &FtpClient::listingLine, this, [this](const QByteArray &line) {
        // Lines count only while listRemoteDir has m_listing set. Lines that do not parse are
        // dropped.
        if (!m_listing)
            return;
        if (std::optional<DIR_ENTRY> entry = parseListingLine(line, m_settings.listAll))
            m_entries.append(std::move(*entry));
    });
}

TransferEngine::~TransferEngine()
{
    discardTransferFile(); // a chain still open at exit was never finished
}

void TransferEngine::cancel()
{
    m_abort = true;
    // A request that waits for a reply or a listing that trickles would not look at the
    // flag for a long time: the session goes at once.
    if (m_running && m_client->isBusy())
        m_client->abortSession();
}

QString TransferEngine::clientReason() const
{
    // The server's last reply text comes first. Without one, the enumerator name of the client's
    // last Result is used.
    if (!m_client->lastReplyText().isEmpty())
        return m_client->lastReplyText();
    return QString::fromLatin1(
        QMetaEnum::fromType<FtpClient::Result>().valueToKey(int(m_client->lastResult())));
}

TransferResult TransferEngine::clientFailure(const QString &what) const
{
    return TransferResult::failed(what + QStringLiteral(": ") + clientReason());
}

void TransferEngine::noteFailure(const TransferResult &result)
{
    // Only the first reason is kept. Later failures only raise the count that folderOutcome
    // reports.
    ++m_failures;
    if (m_firstFailure.isEmpty())
        m_firstFailure = result.reason;
}

TransferResult TransferEngine::run(const TransferJob &job)
{
    // A second run while one is in progress is refused, because the flags reset below belong to a
    // single job.
    if (m_running)
        return TransferResult::failed(QStringLiteral("A transfer runs already."));
    m_running = true;
    m_abort = false;
    m_jobEnded = false;
    m_failures = 0;
    m_firstFailure.clear();
    // The guard clears m_running on every way out of this function.
    const auto release = qScopeGuard([this] { m_running = false; });

    TransferResult result = runJob(job);
    // The session is quit after each job, unless it is still busy with a request.
    if (m_client->isConnected() && !m_client->isBusy())
        m_client->quit();
    // An abort overrides any other result, so a cancel reports Aborted even when it also made the
    // job fail. Failures without an abort are noted here.
    if (m_abort)
        result = {TransferResult::Aborted, QStringLiteral("Aborted")};
    else if (result.status == TransferResult::Failed)
        note(result.reason);
    return result;
}

TransferResult TransferEngine::runJob(const TransferJob &job)
{
    const QByteArray startDir = normalizedDir(job.remoteDir);
    // normalizedDir leaves an empty remoteDir empty. In that case nothing is connected or sent.
    if (startDir.isEmpty())
        return TransferResult::failed(
            QStringLiteral("No box folder is shown (FTP not connected?): nothing was done."));

    m_client->setHostName(m_settings.host);
    m_client->setPort(m_settings.port);
    m_client->setUserName(m_settings.user);
    m_client->setPassword(m_settings.password);
    // Passive mode is set at the start of every job. uploadFile switches to active mode, which
    // holds only until the next job sets passive again.
    m_client->setPassive(true);
    m_client->setTimeout(m_settings.timeout);
    // A session that is still connected is reused and not reconnected.
    if (!m_client->isConnected() && !m_client->connectToHost())
        return clientFailure(QStringLiteral("The transfer session did not connect"));
    if (aborted())
        return {TransferResult::Aborted, {}};

    // The engine must stand where the user looks: a job in any other folder (its login
    // folder after a refused CWD) would fetch or delete the wrong files.
    m_client->cwd(startDir);
    // The CWD's own answer is not checked. The PWD and the folder comparison below decide whether
    // the session is in the right folder.
    const bool located = m_client->pwd();
    if (aborted())
        return {TransferResult::Aborted, {}};
    if (!located)
        return clientFailure(
            QStringLiteral("The box folder %1 cannot be checked").arg(shown(startDir)));
    // Both sides are compared in the form PWD gives. Because startDir was normalized, a job for
    // "/hdd/movie/" matches a PWD of "/hdd/movie".
    if (m_client->dirResult() != startDir)
        return TransferResult::failed(
            QStringLiteral("The box folder %1 cannot be entered (the session stands in %2): "
                           "nothing was done.")
                .arg(shown(startDir), shown(m_client->dirResult())));
    // The listing fills m_entries before any transfer; file sizes and the folder checks of the
    // jobs are read from it.
    if (!listRemoteDir()) {
        if (aborted())
            return {TransferResult::Aborted, {}};
        return clientFailure(QStringLiteral("Cannot list %1").arg(shown(startDir)));
    }

    switch (job.kind) {
    case TransferJob::DownloadFile:
        return downloadFile(job.remoteName, job.localPath, job.closeAfter, job.sizeLimit);
    case TransferJob::UploadFile:
        return uploadFile(job.localPath, job.remoteName, job.append);
    case TransferJob::DownloadFolder:
        return downloadFolder(job);
    case TransferJob::UploadFolder:
        return uploadFolder(job);
    case TransferJob::DeleteFolder:
        return deleteFolder(job);
    }
    return TransferResult::failed(QStringLiteral("Unknown job"));
}

bool TransferEngine::listRemoteDir()
{
    // Both are cleared before the PWD, so a failed listing leaves no old entries or old folder
    // that could pass for this one.
    m_entries.clear();
    m_currentDir.clear();
    if (!m_client->pwd())
        return false;
    m_currentDir = m_client->dirResult();
    m_listing = true;
    // m_listing is true only around DIR, so listing lines from any other request are not added.
    const bool ok = m_client->dir();
    m_listing = false;
    return ok;
}

qsizetype TransferEngine::entryIndex(const QByteArray &name) const
{
    // Names are compared as Latin-1 text, one byte to one character, exactly and with case. The
    // first match wins.
    const QString wanted = QString::fromLatin1(name);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).EntryName == wanted)
            return i;
    }
    return -1;
}

// CWD into a subfolder, verified by the PWD of its listing: after a refused CWD the session
// is still in the parent, and nothing of the parent may pass for the folder's content.
bool TransferEngine::enterRemote(const QByteArray &name, const QByteArray &parent)
{
    const bool ok = m_client->cwd(name);
    if (aborted())
        return false;
    // Success needs all three conditions: the CWD is accepted, the listing succeeds, and the PWD
    // equals parent/name. Example: parent "/hdd" and name "movie" need a PWD of "/hdd/movie".
    if (ok && listRemoteDir() && m_currentDir == joinBox(parent, name))
        return true;
    if (aborted())
        return false;
    note(QStringLiteral("Skipped, cannot enter the box folder %1").arg(shown(name)));
    // If the CWD was accepted but the check failed, or the PWD no longer shows the parent, the
    // session may be somewhere else. It then returns to the parent and must prove it is there; if
    // it cannot, the whole job ends. If the CWD was refused and the session is still in the
    // parent, only this folder is skipped.
    if (ok || m_currentDir != parent) {
        if (!m_client->cwd(parent) || !listRemoteDir() || m_currentDir != parent) {
            m_jobEnded = true;
            noteFailure(clientFailure(QStringLiteral("Lost the box folder %1").arg(shown(parent))));
        }
    }
    return false;
}

bool TransferEngine::leaveRemote(const QByteArray &parent)
{
    // The CDUP answer is not relied on; the PWD of the new listing decides. A CWD to the full
    // parent path is the second try.
    m_client->cdup();
    if (aborted())
        return false;
    if (listRemoteDir() && m_currentDir == parent)
        return true;
    if (!aborted() && m_client->cwd(parent) && listRemoteDir() && m_currentDir == parent)
        return true;
    if (!aborted()) {
        m_jobEnded = true;
        noteFailure(clientFailure(QStringLiteral("Lost the box folder %1").arg(shown(parent))));
    }
    return false;
}

bool TransferEngine::walkInto(const QByteArray &name, int depth,
                              const std::function<bool(int)> &level, bool *entered)
{
    if (entered)
        *entered = false;
    if (aborted() || m_jobEnded)
        return false;
    // The job's own folder is walked with depth -1, so it becomes level 0. A folder at the limit
    // is skipped with a note, and the walk goes on because true is returned.
    if (depth + 1 >= maxLevels) {
        note(QStringLiteral("Skipped %1: more than %2 folder levels")
                 .arg(shown(joinBox(m_currentDir, name)))
                 .arg(maxLevels));
        return true;
    }
    const QByteArray parent = m_currentDir;
    if (!enterRemote(name, parent))
        return !aborted() && !m_jobEnded;
    if (entered)
        *entered = true;
    const bool goOn = level(depth + 1);
    if (aborted())
        return false;
    // If the return to the parent cannot be verified, the caller's remaining entries would be
    // handled in the wrong folder, so the walk stops.
    if (!leaveRemote(parent))
        return false;
    // A level that returned false, for example because a local folder could not be made, stops the
    // caller too, but only after the session is back in the parent.
    return goOn;
}

void TransferEngine::discardTransferFile()
{
    if (m_transferFile) {
        m_transferFile->cancelWriting();
        m_transferFile->commit(); // after cancelWriting() this only removes the temporary file
        m_transferFile.reset();
    }
}

TransferResult TransferEngine::closeTransferFile()
{
    TransferResult result;
    if (m_transferFile) {
        // commit makes the received data the target file. If it fails, an existing target is left
        // as it was.
        if (!m_transferFile->commit())
            result = TransferResult::failed(QStringLiteral("%1: %2").arg(
                m_transferFile->fileName(), m_transferFile->errorString()));
        m_transferFile.reset();
    } else if (!m_brokenChain.isEmpty()) {
        result = TransferResult::failed(
            QStringLiteral("%1: a part of the file failed, nothing was kept").arg(m_brokenChain));
    }
    // Both are cleared, so the next download starts a new chain.
    m_brokenChain.clear();
    m_progress.reset();
    return result;
}

TransferResult TransferEngine::makeEmptyFile(const QString &localPath)
{
    // The same rule as for files with data: an old file is replaced only by a finished one.
    QSaveFile empty(localPath);
    // Without the direct-write fallback, open fails when no temporary file can be made. The target
    // is then never written in place.
    empty.setDirectWriteFallback(false);
    if (!empty.open(QIODevice::WriteOnly) || !empty.commit())
        return TransferResult::failed(
            QStringLiteral("Cannot create %1: %2").arg(localPath, empty.errorString()));
    return {};
}

TransferResult TransferEngine::downloadFile(const QByteArray &remoteName, const QString &localPath,
                                            bool closeAfter, qint64 sizeLimit)
{
    const QString name = shown(remoteName);
    // m_brokenChain names a target whose chain broke. Later parts for that target are refused
    // until the call with closeAfter ends the chain.
    if (!m_brokenChain.isEmpty()) {
        if (m_brokenChain == localPath) {
            // An earlier part failed: appending the rest would leave a file with a hole.
            if (closeAfter)
                m_brokenChain.clear();
            return TransferResult::failed(
                QStringLiteral("Skipped %1: an earlier part of the file failed").arg(name));
        }
        m_brokenChain.clear(); // another target: that failure is no business of this one
    }
    // A download is chained when a file is already open from an earlier part, or when this call
    // leaves the file open. Example: parts 1 and 2 run with closeAfter false and part 3 with true.
    // If part 2 fails, the target is marked, and part 3 fails at once and clears the mark.
    const bool chained = m_transferFile || !closeAfter;
    const auto breakChain = [&] {
        discardTransferFile();
        m_progress.reset();
        if (chained && !closeAfter)
            m_brokenChain = localPath;
    };
    if (!m_transferFile) {
        // Received under a temporary name beside the target; the target appears (or is
        // replaced) only when the file is complete.
        auto file = std::make_unique<QSaveFile>(localPath);
        file->setDirectWriteFallback(false);
        if (!file->open(QIODevice::WriteOnly)) {
            const QString reason
                = QStringLiteral("Cannot create %1: %2").arg(localPath, file->errorString());
            breakChain();
            return TransferResult::failed(reason);
        }
        m_transferFile = std::move(file);
    }

    // The size, where the box says it, makes a short file a failure.
    qint64 expected = -1;
    const qsizetype index = entryIndex(remoteName);
    // The listing's size is used first. SIZE is asked only when the entry is missing, is not a
    // file, or has no known size. A negative SIZE answer leaves expected at -1, which means
    // unknown.
    if (index >= 0 && m_entries.at(index).EntryKind == entryFile && m_entries.at(index).sizeKnown())
        expected = qint64(m_entries.at(index).EntrySize);
    else if (m_client->size(remoteName) && m_client->sizeResult() >= 0)
        expected = m_client->sizeResult();
    if (aborted()) {
        breakChain();
        return {TransferResult::Aborted, {}};
    }

    emit fileStarted(QStringLiteral("Download"), name, localPath, expected);
    m_total = expected;
    m_sizeLimit = sizeLimit;
    m_overLimit = false;
    // The counters are reset for each call, so progress and rate start from zero for every part,
    // even inside a chain.
    m_progress.restartCount();
    m_lastDone = 0;
    m_displayClock.invalidate();
    m_rateClock.invalidate();
    // This is the position where this part starts, so in a chain only this part's bytes are
    // compared with received.
    const qint64 before = m_transferFile->pos();
    m_inTransfer = true;
    const bool ok = m_client->get(remoteName, m_transferFile.get());
    m_inTransfer = false;
    m_sizeLimit = -1;
    const qint64 received = m_client->transferredBytes();

    QString reason;
    // The first check that applies names the failure: over the size limit, then a client error,
    // then short by the expected size, then a local write shortfall. Example: expected 1000 and
    // received 600 give "only 600 of 1000 bytes came".
    if (m_overLimit)
        reason = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(sizeLimit);
    else if (!ok)
        reason = QStringLiteral("Download %1: %2").arg(name, clientReason());
    else if (expected >= 0 && received < expected)
        reason = QStringLiteral("Download %1: only %2 of %3 bytes came")
                     .arg(name)
                     .arg(received)
                     .arg(expected);
    else if (m_transferFile->pos() - before != received)
        reason = QStringLiteral("Download %1: %2").arg(name, m_transferFile->errorString());
    if (!reason.isEmpty() || aborted()) {
        // Any failure or abort discards the whole chain's temporary file, so an existing target
        // stays untouched.
        breakChain();
        if (aborted())
            return {TransferResult::Aborted, {}};
        note(reason);
        return TransferResult::failed(reason);
    }
    // When the size is unknown, received is used as the total so that the bar ends full.
    emit progress(received, expected >= 0 ? expected : received);
    if (closeAfter)
        return closeTransferFile();
    return {};
}

TransferResult TransferEngine::uploadFile(const QString &localPath, const QByteArray &remoteName,
                                          bool append)
{
    const QString name = shown(remoteName);
    // A download chain that is still open is committed first. A failure there is noted, but the
    // upload goes on.
    const TransferResult chain = closeTransferFile(); // an upload ends an open download chain
    if (!chain.ok())
        note(chain.reason);

    QFile source(localPath);
    // A source that cannot be opened is reported with size 0 in fileStarted, and then the failure
    // is returned.
    const qint64 total = source.open(QIODevice::ReadOnly) ? source.size() : 0;
    emit fileStarted(QStringLiteral("Upload"), localPath, name, total);
    if (!source.isOpen())
        return TransferResult::failed(
            QStringLiteral("Cannot open %1: %2").arg(localPath, source.errorString()));
    // Uploads use an active data connection, and the session stays active for this job.
    m_client->setPassive(false);
    m_total = total;
    m_progress.restartCount();
    m_lastDone = 0;
    m_displayClock.invalidate();
    m_rateClock.invalidate();
    m_inTransfer = true;
    const bool ok
        = append ? m_client->append(&source, remoteName) : m_client->put(&source, remoteName);
    m_inTransfer = false;
    m_progress.reset();
    if (aborted())
        return {TransferResult::Aborted, {}};
    QString reason;
    // A transfer the client reports as done still fails when fewer bytes went out than the local
    // file holds.
    if (!ok)
        reason = QStringLiteral("Upload %1: %2").arg(localPath, clientReason());
    else if (m_client->transferredBytes() < total)
        reason = QStringLiteral("Upload %1: only %2 of %3 bytes went")
                     .arg(localPath)
                     .arg(m_client->transferredBytes())
                     .arg(total);
    if (!reason.isEmpty()) {
        note(reason);
        return TransferResult::failed(reason);
    }
    emit progress(total, total);
    return {};
}

TransferResult TransferEngine::downloadFolder(const TransferJob &job)
{
    const QString name = shown(job.remoteName);
    // The name is checked both as shown and as raw Latin-1 bytes.
    if (!isSafePathComponent(name) || !isSafePathComponent(QString::fromLatin1(job.remoteName)))
        return TransferResult::failed(QStringLiteral("Skipped the unsafe name %1").arg(name));
    const QString localRoot
        = joinLocal(job.localPath, job.localName.isEmpty() ? name : job.localName);
    bool entered = false;
    walkInto(
        job.remoteName, -1,
        [&](int depth) {
            // Only now that the box folder is entered does the local one appear.
            QDir().mkdir(localRoot);
            const QFileInfo root(localRoot);
            if (!root.isDir() || !root.isExecutable() || !root.isWritable()) {
                m_jobEnded = true;
                noteFailure(
                    TransferResult::failed(QStringLiteral("Can't create directory ") + name));
                return false;
            }
            return downloadLevel(localRoot, depth);
        },
        &entered);
    if (aborted())
        return {TransferResult::Aborted, {}};
    return folderOutcome(entered, name);
}

// A folder job that entered its folder fails when any of its files failed; the first reason
// tells the user where to look.
TransferResult TransferEngine::folderOutcome(bool entered, const QString &name) const
{
    // The start folder was skipped without ending the job, so nothing was downloaded.
    if (!entered && !m_jobEnded)
        return TransferResult::failed(QStringLiteral("Cannot enter the box folder %1").arg(name));
    // Example: three failures give "3 failures, the first: ..."; a single failure gives its own
    // reason.
    if (m_failures > 0)
        return TransferResult::failed(
            m_failures == 1
                ? m_firstFailure
                : QStringLiteral("%1 failures, the first: %2").arg(m_failures).arg(m_firstFailure));
    return {};
}

bool TransferEngine::downloadLevel(const QString &localFolder, int depth)
{
    // walkInto lists each subfolder into m_entries and lists the parent again on the way back.
    // Looping over m_entries itself would therefore change under the loop.
    const QList<DIR_ENTRY> entries = m_entries; // the walk keeps its own copy of each level
    for (const DIR_ENTRY &entry : entries) {
        if (aborted() || m_jobEnded)
            return false;
        // Links are not followed, which keeps a looping link out of the walk, and ".." is not part
        // of the folder's content.
        if (entry.EntryName == QLatin1String("..") || entry.EntryKind == entryLink)
            continue;
        const QByteArray boxName = entry.EntryName.toLatin1();
        const QString name = shown(boxName);
        if (!isSafePathComponent(entry.EntryName) || !isSafePathComponent(name)) {
            note(QStringLiteral("Skipped the unsafe name %1").arg(name));
            continue;
        }
        const QString local = joinLocal(localFolder, name);
        if (entry.EntryKind == entryFolder) {
            const bool goOn = walkInto(
                boxName, depth,
                [&](int level) {
                    QDir().mkdir(local);
                    const QFileInfo folder(local);
                    if (!folder.isDir() || !folder.isExecutable() || !folder.isWritable()) {
                        m_jobEnded = true;
                        noteFailure(TransferResult::failed(QStringLiteral("Can't create directory ")
                                                           + name));
                        return false;
                    }
                    return downloadLevel(local, level);
                },
                nullptr);
            if (!goOn)
                return false;
            continue;
        }
        const TransferResult result
            = entry.EntrySize != 0 ? downloadFile(boxName, local, true, -1) : makeEmptyFile(local);
        if (aborted())
            return false;
        if (!result.ok()) {
            // downloadFile notes its transfer failures itself. makeEmptyFile does not, so its
            // reason is noted here.
            if (entry.EntrySize == 0)
                note(result.reason);
            noteFailure(result);
        }
    }
    return true;
}

TransferResult TransferEngine::uploadFolder(const TransferJob &job)
{
    const QString localRoot = joinLocal(job.localPath, job.localName);
    if (!isSafePathComponent(job.localName))
        return TransferResult::failed(
            QStringLiteral("Skipped the unsafe name %1").arg(job.localName));
    const QFileInfo root(localRoot);
    if (!root.isDir() || !root.isExecutable())
        return TransferResult::failed(
            QStringLiteral("Skipped, cannot enter the folder %1").arg(localRoot));
    // The box spelling of the name is looked up in the current listing, and MKD is sent only when
    // the name is missing. The listing after the MKD decides, not the MKD reply.
    const QByteArray boxName = localNameToBox(job.localName);
    if (entryIndex(boxName) < 0) {
        m_client->mkd(boxName);
        listRemoteDir();
        if (aborted())
            return {TransferResult::Aborted, {}};
        if (entryIndex(boxName) < 0)
            return TransferResult::failed(QStringLiteral("Can't create directory ")
                                          + job.localName);
    }
    bool entered = false;
    walkInto(
        boxName, -1, [&](int depth) { return uploadLevel(localRoot, depth); }, &entered);
    if (aborted())
        return {TransferResult::Aborted, {}};
    return folderOutcome(entered, job.localName);
}

bool TransferEngine::uploadLevel(const QString &localFolder, int depth)
{
    // Hidden and system entries are not sent, as the PC's "*.*" enumeration leaves them out.
    const QFileInfoList entries
        = QDir(localFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        if (aborted() || m_jobEnded)
            return false;
        const QString name = info.fileName();
        if (!isSafePathComponent(name)) {
            note(QStringLiteral("Skipped the unsafe name %1").arg(info.filePath()));
            continue;
        }
        const QByteArray boxName = localNameToBox(name);
        // Anything that is not a folder is uploaded as a file. The listing is then read again, so
        // that later checks of names in this folder see the current state.
        if (!info.isDir()) {
            const TransferResult result = uploadFile(info.filePath(), boxName, false);
            if (aborted())
                return false;
            if (!result.ok())
                noteFailure(result);
            listRemoteDir();
            continue;
        }
        // isDir is true for a link to a folder, so such links reach this check and are skipped.
        if (info.isSymLink()) {
            // Links are not followed on the box side either; one could loop.
            note(QStringLiteral("Skipped the link %1").arg(info.filePath()));
            continue;
        }
        if (!info.isExecutable() || !info.isReadable()) {
            note(QStringLiteral("Skipped, cannot enter the folder %1").arg(info.filePath()));
            continue;
        }
        // Depth is checked before the MKD, so no empty box folder is made for a level that would
        // be skipped.
        if (depth + 1 >= maxLevels) {
            note(QStringLiteral("Skipped %1: more than %2 folder levels")
                     .arg(info.filePath())
                     .arg(maxLevels));
            continue;
        }
        if (entryIndex(boxName) < 0) {
            m_client->mkd(boxName);
            listRemoteDir();
            if (aborted())
                return false;
            if (entryIndex(boxName) < 0) {
                m_jobEnded = true;
                noteFailure(
                    TransferResult::failed(QStringLiteral("Can't create directory ") + name));
                return false;
            }
        }
        const QString path = info.filePath();
        if (!walkInto(
                boxName, depth, [&](int level) { return uploadLevel(path, level); }, nullptr))
            return false;
    }
    return true;
}

TransferResult TransferEngine::deleteFolder(const TransferJob &job)
{
    emit stepChanged(QStringLiteral("Looking up..."), QString());
    m_delDirs.clear();
    const QString name = shown(job.remoteName);
    if (!isSafePathComponent(QString::fromLatin1(job.remoteName)))
        return TransferResult::failed(QStringLiteral("Skipped the unsafe name %1").arg(name));
    // This is the folder the session stands in now, where the job's own folder lies.
    const QByteArray startDir = m_currentDir;
    bool entered = false;
    // This first pass only collects. Each folder is added before its content, so m_delDirs lists
    // parents before children. Example: /hdd/a holding f and a folder b with g gives a, f, b, g.
    walkInto(
        job.remoteName, -1,
        [&](int depth) {
            m_delDirs.append({startDir, job.remoteName, entryFolder});
            return deleteLevel(depth);
        },
        &entered);
    if (aborted()) {
        // Half a look-up must not turn into half a deletion.
        note(QStringLiteral("Aborted, nothing deleted: %1").arg(name));
        return {TransferResult::Aborted, {}};
    }
    // A folder lost during the look-up stops the job before anything is deleted.
    if (m_jobEnded)
        return TransferResult::failed(m_firstFailure + QStringLiteral(": nothing deleted"));
    if (!entered)
        return TransferResult::failed(
            QStringLiteral("Cannot enter the box folder %1: nothing deleted").arg(name));

    emit stepChanged(QStringLiteral("Delete..."), QString());
    QByteArray lastDir = m_currentDir;
    bool dirRefused = false;
    // The list is walked backward, so each folder's content goes before the folder itself. In the
    // example, the order is g, b, f, a.
    for (qsizetype i = m_delDirs.size() - 1; i >= 0; --i) {
        if (aborted())
            return {TransferResult::Aborted, {}};
        const DELDIR &item = m_delDirs.at(i);
        // A CWD is sent only when an item's folder differs from the previous item's folder. A
        // refused CWD skips every following item of that folder.
        if (item.DelDir != lastDir) {
            lastDir = item.DelDir;
            dirRefused = !m_client->cwd(item.DelDir);
            if (dirRefused)
                noteFailure(clientFailure(
                    QStringLiteral("Cannot enter the box folder %1").arg(shown(item.DelDir))));
        }
        if (dirRefused)
            continue; // never delete by that name in whatever folder the session is in
        emit stepChanged(QStringLiteral("Delete..."), shown(joinBox(item.DelDir, item.DelName)));
        const bool ok = item.DelKind == entryFolder ? m_client->rmd(item.DelName)
                                                    : m_client->dele(item.DelName);
        if (!ok && !aborted())
            noteFailure(clientFailure(
                QStringLiteral("Cannot delete %1").arg(shown(joinBox(item.DelDir, item.DelName)))));
    }
    if (aborted())
        return {TransferResult::Aborted, {}};
    return folderOutcome();
}

bool TransferEngine::deleteLevel(int depth)
{
    const QList<DIR_ENTRY> entries = m_entries;
    for (const DIR_ENTRY &entry : entries) {
        if (aborted() || m_jobEnded)
            return false;
        if (entry.EntryName == QLatin1String(".."))
            continue;
        // A link is listed by the name linkName gives, as a file, and is never entered.
        const QString caption
            = entry.EntryKind == entryLink ? linkName(entry.EntryName) : entry.EntryName;
        const QByteArray boxName = caption.toLatin1();
        if (!isSafePathComponent(caption)) {
            note(QStringLiteral("Skipped the unsafe name %1").arg(shown(boxName)));
            continue;
        }
        if (entry.EntryKind != entryFolder) {
            m_delDirs.append({m_currentDir, boxName, entryFile});
            continue;
        }
        const QByteArray dir = m_currentDir;
        const bool goOn = walkInto(
            boxName, depth,
            [&](int level) {
                m_delDirs.append({dir, boxName, entryFolder});
                return deleteLevel(level);
            },
            nullptr);
        if (!goOn)
            return false;
    }
    return true;
}

void TransferEngine::onProgress(qint64 count, bool &abort)
{
    // abort is set before anything else, so a cancel also reaches listings, which take the early
    // return.
    abort = m_abort;
    if (!m_inTransfer || abort)
        return; // a listing: only a cancel stops it
    const qint64 done = m_progress.update(count);
    // Example: with sizeLimit 1000, a chunk that brings done to 1001 sets m_overLimit and aborts
    // the transfer.
    if (m_sizeLimit >= 0 && done > m_sizeLimit) {
        m_overLimit = true; // a peer whose SIZE lied is not read further
        abort = true;
        return;
    }
    // A fast link brings thousands of chunks a second; the display needs a few.
    if (!m_displayClock.isValid() || m_displayClock.elapsed() >= 50 || done == m_total) {
        m_displayClock.start();
        emit progress(done, m_total);
    }
    // A zero count drops the rate measurement. The next non-zero chunk starts the clock again, so
    // the rate covers only the bytes that follow.
    if (count == 0) {
        m_rateClock.invalidate();
    } else if (!m_rateClock.isValid()) {
        m_rateClock.start();
        m_lastRateShown = 0;
        m_rateTick = 1;
    } else {
        const qint64 elapsed = m_rateClock.nsecsElapsed();
        // Every 1000 chunks, and at least once a second for slow links with few chunks.
        if (++m_rateTick > 999 || elapsed - m_lastRateShown >= 1000000000) {
            m_rateTick = 1;
            m_lastRateShown = elapsed;
            emit rateChanged(done, double(elapsed) / 1e9);
        }
    }
    if (m_settings.packetDelayUs > 0 && done > m_lastDone) {
        // The byte count is rounded up to whole packets: one new byte counts as one packet, and
        // exactly packetSize bytes also count as one. The debt grows by packets times
        // packetDelayUs, converted to nanoseconds.
        const qint64 packets = (done - m_lastDone + packetSize - 1) / packetSize;
        m_delayDebtNs += packets * m_settings.packetDelayUs * 1000;
        // The thread sleeps only once at least 2 ms are owed, so short delays add up over several
        // chunks.
        if (m_delayDebtNs >= 2000000)
            payDelay();
    }
    m_lastDone = done;
    abort = m_abort;
}

// The packet delay: the thread sleeps for the time owed (a precise timer wait, no spin). The
// event loop does not run meanwhile, so no byte moves while the debt is paid; it runs again
// as soon as the chunk's handler returns, which keeps the dialog answering between chunks.
void TransferEngine::payDelay()
{
    QElapsedTimer clock;
    clock.start();
    std::this_thread::sleep_for(std::chrono::nanoseconds(m_delayDebtNs));
    // Example: 3 ms owed and 3.2 ms slept leave a debt of -0.2 ms, which shortens the next sleep.
    m_delayDebtNs -= clock.nsecsElapsed(); // an oversleep is credited to the next chunk
}

} // namespace Ftp
