/*
 * Runs the Backup / Restore page. A backup copies every plain file of the box's settings folder
 * through the transfer engine into a staging folder, which the backup store then either commits
 * under the checked name or discards. A restore uploads the ticked files under temporary names,
 * checks each size as the box reports it, renames them all, and only then reboots the box. Both
 * actions disable the tab and show a wait cursor while they run. Both enter the settings folder
 * first and return the session and listing to the previous folder afterwards, whatever the
 * outcome.
 */
#include "settings/settingsarea.h"

#include "app/inifile.h"
#include "app/messagebox.h"
#include "app/textconv.h"
#include "ftp/ftpclient.h"
#include "ftp/remotelisting.h"
#include "i18n/languagedispatcher.h"
#include "settings/backupstore.h"
#include "settings/tseteditfrm.h"
#include "ui_settingspage.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

const QByteArray SettingsArea::boxFolder = QByteArrayLiteral("/var/share/dvb2001");
// The index pairs each file with restoreOption(index); SettingsRestoreClick and uploadAll rely on
// this pairing.
const char *const SettingsArea::restoreFiles[6] = {
    "favourites.txt", "services.dat", "timer-events.dat", "libDVB.config", "views.txt", "config"};

namespace {

// A restore sends each file under this name first; the box never reads it.
const QByteArray temporarySuffix = QByteArrayLiteral(".kvx-upload");

// A name of the box's listing that may become a local file name.
bool isPlainFileName(const QByteArray &name)
{
    // Rejects empty names, the dot entries and anything with a slash or backslash, so that a
    // download stays inside the staging folder. Names containing " -> " are also rejected.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/')
           && !name.contains('\\') && !name.contains(" -> ");
}

} // namespace

SettingsArea::SettingsArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ui(std::make_unique<Ui::SettingsPage>())
    , m_store(std::make_unique<Settings::BackupStore>(dependencies.appDir, dependencies.ini))
{
    // Created without a parent. The QPointer member becomes null if the main window's page stack
    // later deletes it.
    m_page = new QTabWidget;
    m_ui->setupUi(m_page); // the page control itself is the form: PageControlSE
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSize(9);
    m_ui->SettingsMemo->setFont(courier);
    // activated fires only when the user makes a choice, not when fillNames changes the list, so
    // only a real choice enables the buttons.
    connect(m_ui->SettingsBname, qOverload<int>(&QComboBox::activated), this,
            &SettingsArea::SettingsBnameClick);
    connect(m_ui->SettingsBackup, &QPushButton::clicked, this, &SettingsArea::SettingsBackupClick);
    connect(m_ui->SettingsRestore, &QPushButton::clicked, this,
            &SettingsArea::SettingsRestoreClick);
    connect(m_ui->SettingsDel, &QPushButton::clicked, this, &SettingsArea::SettingsDelClick);
    connect(m_ui->SettingsEdit, &QPushButton::clicked, this, &SettingsArea::SettingsEditClick);
}

SettingsArea::~SettingsArea()
{
    // A page still without a parent was never handed to the main window, so it is still ours to
    // delete.
    if (m_page && !m_page->parent())
        delete m_page;
}

QWidget *SettingsArea::tab() const
{
    return m_ui->TabSE1;
}

QComboBox *SettingsArea::nameBox() const
{
    return m_ui->SettingsBname;
}

QPlainTextEdit *SettingsArea::memo() const
{
    return m_ui->SettingsMemo;
}

QTabWidget *SettingsArea::page() const
{
    return m_page;
}

QCheckBox *SettingsArea::restoreOption(int index) const
{
    QCheckBox *const options[] = {m_ui->Restore1, m_ui->Restore2, m_ui->Restore3,
                                  m_ui->Restore4, m_ui->Restore5, m_ui->Restore6};
    // Out-of-range indexes give nullptr. tickRestoreOption checks for this; SettingsRestoreClick
    // only passes 0 to 5.
    return index >= 0 && index < 6 ? options[index] : nullptr;
}

QString SettingsArea::text(const QString &key) const
{
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    const QString found = table ? table->GetText(key) : QString();
    // With no table or no text for the key, the key itself is shown, e.g. "NoFTP".
    return found.isEmpty() ? key : found;
}

void SettingsArea::log(const QString &line)
{
    m_ui->SettingsMemo->appendPlainText(line);
}

void SettingsArea::separator()
{
    log(QString(108, QLatin1Char('-')));
}

void SettingsArea::fillNames()
{
    m_ui->SettingsBname->clear();
    m_ui->SettingsBname->addItems(m_store->names());
    // Leaves nothing selected, so a name must be chosen or typed again before the next action.
    m_ui->SettingsBname->setCurrentIndex(-1);
}

void SettingsArea::setBackupButtons(bool enabled)
{
    m_ui->SettingsRestore->setEnabled(enabled);
    m_ui->SettingsDel->setEnabled(enabled);
    m_ui->SettingsEdit->setEnabled(enabled);
}

void SettingsArea::tickRestoreOption(int index)
{
    if (QCheckBox *box = restoreOption(index))
        box->setChecked(true);
}

void SettingsArea::showItem(int index)
{
    if (index == 0)
        fillNames();
}

void SettingsArea::SettingsBnameClick()
{
    // The three backup buttons are enabled only while an entry of the list is selected.
    setBackupButtons(m_ui->SettingsBname->currentIndex() >= 0);
}

QString SettingsArea::checkedName()
{
    const QString name = m_ui->SettingsBname->currentText();
    if (name.isEmpty()) {
        m_ui->SettingsBname->setFocus();
        return {};
    }
    const QString problem = Settings::backupNameProblem(name);
    if (!problem.isEmpty()) {
        log(QStringLiteral("'%1': %2").arg(name, problem));
        return {};
    }
    // Any name returned here has passed backupNameProblem; an empty name always means the caller
    // must stop.
    return m_store->canonicalName(name);
}

bool SettingsArea::enterBoxFolder()
{
    // The session must stand in the settings folder: a refused CWD leaves it elsewhere, and
    // nothing may be copied from or to another folder.
    Ftp::FtpClient *session = m_deps.session;
    // All three must hold: the CWD is accepted, PWD answers, and the folder it reports equals
    // boxFolder exactly.
    if (!session->cwd(boxFolder) || !session->pwd() || session->dirResult() != boxFolder) {
        log(QStringLiteral("Cannot change to %1: %2")
                .arg(QString::fromLatin1(boxFolder), session->lastReplyText().trimmed()));
        return false;
    }
    // The listing must show the settings folder too, because runTransfer works in the folder the
    // listing shows; if the refresh ends elsewhere, nothing is moved.
    m_deps.remoteList->setCurrentDir(boxFolder);
    m_deps.refreshRemoteList();
    if (m_deps.remoteList->currentDir() != boxFolder)
        return false;
    log(QStringLiteral("Changed directory to %1 ...").arg(QString::fromLatin1(boxFolder)));
    return true;
}

void SettingsArea::leaveBoxFolder(const QByteArray &dir)
{
    // The listing takes the folder the server reports, so it matches where the session actually
    // stands even if that differs from dir.
    if (!dir.isEmpty() && *m_deps.ftpConnected && m_deps.session->cwd(dir) && m_deps.session->pwd())
        m_deps.remoteList->setCurrentDir(m_deps.session->dirResult());
    // The refresh runs even when dir is empty or the CWD failed, so the listing still matches the
    // session.
    if (*m_deps.ftpConnected)
        m_deps.refreshRemoteList();
}

QString SettingsArea::backupDate() const
{
    const QString date = m_deps.today ? m_deps.today() : QString();
    // Falls back to the system date in the same "dd.MM.yyyy" form when no today callback is set or
    // it returns nothing.
    return date.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) : date;
}

void SettingsArea::SettingsBackupClick()
{
    if (!*m_deps.ftpConnected) {
        ShowNotice(text(QStringLiteral("NoFTP")));
        return;
    }
    const QString name = checkedName();
    // Computed before the name check. An empty name instead leads to a notice built from the typed
    // text under appDir.
    const QString folder = m_store->folderOf(name);
    if (name.isEmpty()) {
        if (!m_ui->SettingsBname->currentText().isEmpty())
            ShowNotice(QStringLiteral("Cannot create ")
                       + QDir::toNativeSeparators(
                           QDir(m_deps.appDir).filePath(m_ui->SettingsBname->currentText())));
        return;
    }
    QString error;
    // Files land in staging first; the existing backup of this name stays untouched until commit
    // succeeds.
    const QString staging = m_store->beginStaging(&error);
    if (staging.isEmpty()) {
        ShowNotice(QStringLiteral("Cannot create ") + folder);
        return;
    }
    log(QStringLiteral("Backup settings to ") + folder + QStringLiteral(" ..."));
    m_ui->TabSE1->setEnabled(false); // no second action while this one waits
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor and re-enables the tab on every return below, failures included.
    const auto done = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        m_ui->TabSE1->setEnabled(true);
    });
    const QByteArray previous = m_deps.remoteList->currentDir();
    // Short-circuit: backupInto does not run when the folder cannot be entered. leaveBoxFolder
    // runs in both cases.
    const bool complete = enterBoxFolder() && backupInto(staging);
    leaveBoxFolder(previous);
    // A failed commit discards staging as well. The error is empty when the box side failed,
    // because those paths logged their own line.
    if (!complete || !m_store->commit(staging, name, backupDate(), &error)) {
        m_store->discard(staging);
        if (!error.isEmpty())
            log(error);
        log(QStringLiteral("Backup failed; the old backup is unchanged."));
        separator();
        return;
    }
    m_ui->SettingsBname->addItem(name);
    setBackupButtons(true);
    log(QStringLiteral("OK."));
    separator();
}

bool SettingsArea::backupInto(const QString &staging)
{
    // The listing changes under our feet when a job refreshes it: take a copy.
    QList<QByteArray> files;
    // Names are collected before any download, since each job may refresh remoteList and shift its
    // entries.
    for (qsizetype i = 0; i < m_deps.remoteList->size(); ++i) {
        const DIR_ENTRY &entry = m_deps.remoteList->at(i);
        const QByteArray boxName = m_deps.remoteList->boxName(i);
        if (boxName == "." || boxName == ".." || boxName.isEmpty())
            continue;
        // Only file entries with plain names are fetched; anything else is logged as skipped and
        // left out of the backup.
        if (entry.EntryKind != Ftp::entryFile || !isPlainFileName(boxName)) {
            log(QStringLiteral("Skip ") + m_deps.remoteList->displayName(i));
            continue;
        }
        files.append(boxName);
    }
    for (const QByteArray &boxName : std::as_const(files)) {
        // The staging file takes the converted display form of the box's name.
        const QString local = Ftp::boxNameToDisplay(boxName);
        log(QStringLiteral("Download ") + local);
        *m_deps.abortRequested = false;
        Ftp::TransferJob job;
        job.kind = Ftp::TransferJob::DownloadFile;
        job.remoteDir = boxFolder;
        job.remoteName = boxName;
        job.localPath = staging + QLatin1Char('/') + local;
        const Ftp::TransferResult result = m_deps.runTransfer(job);
        if (!result.ok()) {
            log(QStringLiteral("Download of %1 failed: %2")
                    .arg(local, result.status == Ftp::TransferResult::Aborted
                                    ? QStringLiteral("aborted")
                                    : result.reason));
            // The first failure stops the loop and the remaining files are not fetched. The caller
            // then discards the whole staging folder.
            return false;
        }
    }
    return true;
}

void SettingsArea::SettingsRestoreClick()
{
    if (!*m_deps.ftpConnected) {
        ShowNotice(text(QStringLiteral("NoFTP")));
        return;
    }
    const QString typed = m_ui->SettingsBname->currentText();
    if (typed.isEmpty()) {
        m_ui->SettingsBname->setFocus();
        return;
    }
    if (!AskYesNo(QStringLiteral("Restore '") + typed + QStringLiteral("'! Are You shure?")))
        return;
    const QString name = checkedName();
    // The typed text stands in for the path in the notice when the name check failed.
    const QString folder = QDir(m_deps.appDir).filePath(name.isEmpty() ? typed : name);
    if (name.isEmpty() || !m_store->hasFolder(name)) {
        ShowNotice(QStringLiteral("Cannot find ") + folder);
        return;
    }
    QList<int> options;
    // Every ticked file must exist in the backup before anything is sent; a single missing file
    // cancels the whole restore.
    for (int i = 0; i < 6; ++i) {
        if (!restoreOption(i)->isChecked())
            continue;
        options.append(i);
        const QFileInfo local(folder + QLatin1Char('/') + QLatin1String(restoreFiles[i]));
        if (!local.isFile()) {
            log(QStringLiteral("Missing ") + local.filePath()
                + QStringLiteral(": nothing was sent, the box keeps its settings."));
            separator();
            return;
        }
    }
    if (options.isEmpty()) {
        log(QStringLiteral("No file chosen: nothing was sent, the box keeps its settings."));
        separator();
        return;
    }
    log(QStringLiteral("Restore settings from ") + folder + QStringLiteral(" ..."));
    m_ui->TabSE1->setEnabled(false); // the countdown lets other handlers run
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        m_ui->TabSE1->setEnabled(true);
    });
    const QByteArray previous = m_deps.remoteList->currentDir();
    // Short-circuit as in the backup: nothing is uploaded unless the session and listing stand in
    // boxFolder.
    const bool sent = enterBoxFolder() && uploadAll(options, folder);
    leaveBoxFolder(previous);
    if (!sent) {
        log(QStringLiteral("Restore failed: the box keeps its settings and is not restarted."));
        separator();
        return;
    }
    *m_deps.restartPending = true;
    const bool back = m_deps.rebootBox && m_deps.rebootBox();
    *m_deps.restartPending = false;
    log(back ? QStringLiteral("OK.")
             : QStringLiteral("The box did not come back; run 'Reconnect' in the configuration."));
    separator();
}

bool SettingsArea::uploadAll(const QList<int> &options, const QString &folder)
{
    Ftp::FtpClient *session = m_deps.session;
    QList<QByteArray> sent; // temporary names on the box
    // Logs the line and deletes every temporary name sent so far, then returns false from
    // uploadAll.
    const auto fail = [&](const QString &line) {
        log(line);
        removeTemporaries(sent);
        return false;
    };
    for (const int option : options) {
        const QByteArray file = restoreFiles[option];
        const QByteArray temporary = file + temporarySuffix;
        const QString local = folder + QLatin1Char('/') + QLatin1String(file);
        log(QStringLiteral("Upload ") + QLatin1String(file));
        *m_deps.abortRequested = false;
        Ftp::TransferJob job;
        job.kind = Ftp::TransferJob::UploadFile;
        job.remoteDir = boxFolder;
        job.remoteName = temporary;
        job.localPath = local;
        // Added before the transfer runs, so a partial upload of this file is removed as well.
        sent.append(temporary);
        const Ftp::TransferResult result = m_deps.runTransfer(job);
        if (!result.ok())
            return fail(QStringLiteral("Upload of %1 failed: %2")
                            .arg(QLatin1String(file), result.status == Ftp::TransferResult::Aborted
                                                          ? QStringLiteral("aborted")
                                                          : result.reason));
        // The box's own count of what arrived decides, not ours of what left.
        const qint64 expected = QFileInfo(local).size();
        // Uses SIZE on the temporary name. For example, if the local file has 2048 bytes and the
        // box reports 2000, the upload fails with "2000 of 2048 bytes".
        if (!session->size(temporary) || session->sizeResult() != expected)
            return fail(QStringLiteral("Upload of %1 is incomplete on the box (%2 of %3 bytes).")
                            .arg(QLatin1String(file))
                            .arg(session->sizeResult())
                            .arg(expected));
    }
    // Renaming starts only after every upload has been verified. sent[i] and options[i] refer to
    // the same file.
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QByteArray file = restoreFiles[options.at(i)];
        if (!session->ren(sent.at(i), file)) {
            // Files before i already carry their real names and stay on the box. Only the
            // temporaries from i on are deleted; for example, when the third rename fails, the
            // first two files are already replaced.
            sent = sent.mid(i);
            return fail(
                QStringLiteral("Cannot rename %1 on the box: %2")
                    .arg(QString::fromLatin1(sent.first()), session->lastReplyText().trimmed()));
        }
    }
    return true;
}

void SettingsArea::removeTemporaries(const QList<QByteArray> &names)
{
    // Deleting temporaries is skipped when either flag shows the connection gone.
    if (!*m_deps.ftpConnected || !m_deps.session->isConnected())
        return;
    for (const QByteArray &name : names)
        m_deps.session->dele(name); // a name that never arrived is refused: nothing to do
}

void SettingsArea::SettingsDelClick()
{
    const QString typed = m_ui->SettingsBname->currentText();
    if (typed.isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("Delete Settings '") + typed
                  + QStringLiteral("'! Are You shure?")))
        return;
    const QString name = checkedName();
    if (name.isEmpty()) {
        separator();
        return;
    }
    QString error;
    const Settings::BackupStore::Removal removal = m_store->remove(name, &error);
    // "deletet" is logged both when the folder was removed and when it was already missing.
    if (removal != Settings::BackupStore::Removal::Failed)
        log(QStringLiteral("Settings '") + name + QStringLiteral("' deletet."));
    // The list is refilled and the buttons disabled in every case, because refilling clears the
    // selection.
    fillNames();
    setBackupButtons(false);
    switch (removal) {
    case Settings::BackupStore::Removal::Removed:
        log(QStringLiteral("OK."));
        break;
    case Settings::BackupStore::Removal::FolderMissing:
        log(QStringLiteral("Settings '") + name + QStringLiteral("' path not found!"));
        break;
    case Settings::BackupStore::Removal::Failed:
        log(error);
        log(QStringLiteral("Can't delete directory. Do it manually."));
        break;
    }
    separator();
}

void SettingsArea::SettingsEditClick()
{
    const QString typed = m_ui->SettingsBname->currentText();
    if (typed.isEmpty()) {
        m_ui->SettingsBname->setFocus();
        return;
    }
    const QString name = checkedName();
    const QString folder = QDir(m_deps.appDir).filePath(name.isEmpty() ? typed : name);
    // The editor opens only for a name that passes the check and has a folder in the store.
    if (name.isEmpty() || !m_store->hasFolder(name)) {
        ShowNotice(QStringLiteral("Cannot find ") + folder);
        return;
    }
    TSetEditFrm *editor = m_deps.editor ? m_deps.editor() : nullptr;
    if (!editor)
        return;
    // A file the editor saved goes to the box at the next restore.
    connect(editor, &TSetEditFrm::fileSaved, this, &SettingsArea::tickRestoreOption,
            Qt::UniqueConnection);
    editor->SettingsFolder = folder;
    editor->SettingsName = name;
    // Modal: the click handler returns only after the editor is closed.
    editor->exec();
}
