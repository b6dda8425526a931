/*
 * Drives the Tools page: image update, NFS mounts, flash and archive backups, and add-on handling
 * on the box. Everything reaches the box through the callbacks in m_deps. runCommand sends a shell
 * line, and while runCaptured has m_capturing set, boxOutput keeps the tail of what the box prints
 * so runChecked can read the exit status from it. Each long action sets m_busy and disables the
 * buttons through setBusy, and a scope guard releases them; around each transfer the shared
 * ftpBusy flag is set. NFS entries live in five MOUNTPOINT_n sections of the NFS ini file.
 */
#include "tools/toolsarea.h"
#include "ui_toolspage.h"

#include "app/inifile.h"
#include "app/messagebox.h"
#include "app/waitforsignal.h"
#include "ftp/ftpclient.h"
#include "ftp/remotelisting.h"
#include "i18n/languagedispatcher.h"
#include "tools/addons.h"
#include "tools/backupplan.h"
#include "tools/imagestage.h"
#include "tools/nfscommands.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

namespace {

// Rows are numbered from 1, so the third row of the list is section MOUNTPOINT_3.
QString section(int row)
{
    return QStringLiteral("MOUNTPOINT_%1").arg(row);
}

const QString defaultMountPath = QStringLiteral("/var/mnt/nfs");
const QString defaultMountScript = QStringLiteral("mount -t nfs -o rw,nolock");
// The order matches the four edits NFSname, NFSscript, NFSsrc and NFSmnt, so an edit's tag indexes
// its ini key.
const QString nfsKeys[] = {QStringLiteral("Name"), QStringLiteral("MountScript"),
                           QStringLiteral("SourcePath"), QStringLiteral("MountPath")};
constexpr qsizetype maxCapture = 256 * 1024; // the tail is what the checks read

QString trailingSeparator(const QString &folder)
{
    // Any run of trailing slashes or back slashes becomes one slash, so "C:\img\" gives "C:\img/";
    // an empty folder gives "/".
    QString path = folder.trimmed();
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path + QLatin1Char('/');
}

} // namespace

// Seventy-three dashes and CRLF, logged after each action as a separator.
const QString ToolsArea::endLine = QString(73, QLatin1Char('-')) + QStringLiteral("\r\n");

ToolsArea::ToolsArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ui(std::make_unique<Ui::ToolsPage>())
    , m_page(new QWidget)
{
    m_ui->setupUi(m_page);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSize(9);
    m_ui->ToolsMemo->setFont(courier);
    // The five NFS rows always exist. enterNfsPage, leaveNfsPage and the mount loops index rows 0
    // to 4 without checks.
    for (int i = 1; i <= 5; ++i) {
        auto *row = new QTreeWidgetItem(m_ui->NFSListe, {QString::number(i), QString()});
        row->setCheckState(0, Qt::Unchecked);
    }
    // Without an explicit appDir, the folder of the program file is used, so tindroFolder becomes
    // its tftp/ subfolder.
    if (!m_deps.tindroProgram.isEmpty() && m_deps.appDir.isEmpty())
        m_deps.appDir = QFileInfo(m_deps.tindroProgram).absolutePath() + QLatin1Char('/');
    connectHandlers();
}

ToolsArea::~ToolsArea()
{
    // The process is killed and waited for up to 3 s so it does not outlive the area.
    // Disconnecting first means its signals reach nothing of this object during destruction.
    if (m_tindro) {
        m_tindro->disconnect(this);
        m_tindro->kill();
        m_tindro->waitForFinished(3000);
    }
    // Once in the window's page stack the page belongs to it.
    if (!m_page->parent())
        delete m_page;
}

QTreeWidget *ToolsArea::nfsList() const
{
    return m_ui->NFSListe;
}

void ToolsArea::start()
{
    // PageControlToolsChange is not connected to any signal. It is called here by hand, as in
    // showItem, so that m_lastToolsPage and the tab visibility follow the selected tab.
    m_ui->PageControlTools->setCurrentWidget(m_ui->TabTools2);
    PageControlToolsChange();
    m_ui->BackupControl->setCurrentWidget(m_ui->TabBackup3);
}

QWidget *ToolsArea::commandPageHost() const
{
    return m_ui->TabTools3;
}

QPlainTextEdit *ToolsArea::memo() const
{
    return m_ui->ToolsMemo;
}

QString ToolsArea::tindroFolder() const
{
    return m_deps.appDir + QStringLiteral("tftp/");
}

bool ToolsArea::tindroRunning() const
{
    return m_tindro && m_tindro->state() != QProcess::NotRunning;
}

void ToolsArea::connectHandlers()
{
    Ui::ToolsPage &ui = *m_ui;
    connect(ui.GetImgFile, &QToolButton::clicked, this, &ToolsArea::GetImgFileClick);
    connect(ui.RunUpdate, &QPushButton::clicked, this, &ToolsArea::RunUpdateClick);
    connect(ui.NFSListe, &QTreeWidget::currentItemChanged, this, &ToolsArea::NFSListeChange);
    // When nfsChecksDirty is null, clicks and address changes mark nothing.
    const auto dirty = [this] {
        if (m_deps.state.nfsChecksDirty)
            *m_deps.state.nfsChecksDirty = true;
    };
    connect(ui.NFSListe, &QTreeWidget::itemClicked, this, dirty);
    connect(ui.NFSListe, &QTreeWidget::itemChanged, this, dirty);
    connect(ui.NFSip, &QComboBox::currentTextChanged, this, dirty);
    QLineEdit *edits[] = {ui.NFSname, ui.NFSscript, ui.NFSsrc, ui.NFSmnt};
    // The tag is the edit's index into nfsKeys and m_nfsFieldDirty. Only textEdited (typing) sets
    // the flag, so text set by NFSListeChange is never written back.
    for (int tag = 0; tag < 4; ++tag) {
        connect(edits[tag], &QLineEdit::textEdited, this,
                [this, tag] { m_nfsFieldDirty[tag] = true; });
        connect(edits[tag], &QLineEdit::editingFinished, this, [this, tag] { NFSnameExit(tag); });
    }
    // Leaving the combo's edit and picking an entry both call NFSipExit, which writes only while
    // nfsChecksDirty is set.
    connect(ui.NFSip->lineEdit(), &QLineEdit::editingFinished, this, &ToolsArea::NFSipExit);
    connect(ui.NFSip, &QComboBox::activated, this, &ToolsArea::NFSipExit);
    connect(ui.RunNFS, &QPushButton::clicked, this, &ToolsArea::RunNFSClick);
    connect(ui.StopNFS, &QPushButton::clicked, this, &ToolsArea::StopNFSClick);
    connect(ui.BackupIMGstart, &QPushButton::clicked, this, &ToolsArea::BackupIMGstartClick);
    connect(ui.GetIMGpath, &QToolButton::clicked, this, &ToolsArea::GetIMGpathClick);
    connect(ui.BackupUSBstart, &QPushButton::clicked, this, &ToolsArea::BackupUSBstartClick);
    connect(ui.RestoreUSBstart, &QPushButton::clicked, this, &ToolsArea::RestoreUSBstartClick);
    connect(ui.GetUSBpath, &QToolButton::clicked, this, &ToolsArea::GetUSBpathClick);
    connect(ui.BackupFSstart, &QPushButton::clicked, this, &ToolsArea::BackupFSstartClick);
    connect(ui.GetFSpath, &QToolButton::clicked, this, &ToolsArea::GetFSpathClick);
    connect(ui.AddonRefresh, &QToolButton::clicked, this, &ToolsArea::AddonRefreshClick);
    connect(ui.AddonListe, &QTreeWidget::itemSelectionChanged, this, &ToolsArea::AddonListeClick);
    connect(ui.AddonDel, &QToolButton::clicked, this, &ToolsArea::AddonDelClick);
    connect(ui.AddonAdd, &QToolButton::clicked, this, &ToolsArea::AddonAddClick);
    connect(ui.AddonGz, &QPushButton::clicked, this, &ToolsArea::AddonGzClick);
    connect(ui.AddonRun, &QToolButton::clicked, this, &ToolsArea::AddonRunClick);
}

void ToolsArea::log(const QString &line)
{
    m_ui->ToolsMemo->appendPlainText(line);
}

QString ToolsArea::text(const QString &key) const
{
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    // Empty when there is no language dispatcher or no TForm1 table.
    return table ? table->GetText(key) : QString();
}

void ToolsArea::setBusy(bool busy)
{
    m_busy = busy;
    Ui::ToolsPage &ui = *m_ui;
    // AddonDel and AddonRun are not in this list. When not busy, their state depends on the add-on
    // selection, so AddonListeClick sets them.
    for (QWidget *button : std::initializer_list<QWidget *>{
             ui.GetImgFile, ui.RunUpdate, ui.RunNFS, ui.StopNFS, ui.BackupIMGstart, ui.GetIMGpath,
             ui.BackupUSBstart, ui.RestoreUSBstart, ui.BackupFSstart, ui.GetUSBpath, ui.GetFSpath,
             ui.AddonRefresh, ui.AddonAdd, ui.AddonGz})
        button->setEnabled(!busy);
    if (busy) {
        ui.AddonDel->setEnabled(false);
        ui.AddonRun->setEnabled(false);
    } else {
        AddonListeClick();
    }
    emit busyChanged(busy);
}

// ---- navigation

void ToolsArea::showItem(int index)
{
    // Indexes 0 to 4 map to these tabs, and any other index is ignored. Showing the add-on tab (4)
    // reloads its list at once.
    QWidget *pages[]
        = {m_ui->TabTools2, m_ui->TabTools3, m_ui->TabTools5, m_ui->TabTools6, m_ui->TabTools7};
    if (index < 0 || index > 4)
        return;
    m_ui->PageControlTools->setCurrentWidget(pages[index]);
    PageControlToolsChange();
    if (index == 4)
        AddonRefreshClick();
}

void ToolsArea::PageControlToolsChange()
{
    QTabWidget *control = m_ui->PageControlTools;
    const int now = control->currentIndex();
    // m_lastToolsPage still holds the tab shown before. Leaving the NFS tab therefore saves its
    // check marks before the new tab is entered.
    if (m_lastToolsPage != now && control->widget(m_lastToolsPage) == m_ui->TabTools5)
        leaveNfsPage();
    // Only the current tab's header stays visible, so tabs change through showItem and start, not
    // through the headers.
    for (int i = 0; i < control->count(); ++i)
        control->setTabVisible(i, i == now);
    // Moving to another tab runs that tab's enter handler. Selecting the NFS tab again (same
    // index) still reloads it through the else branch. Example: going from tab 0 to NFS runs
    // enterNfsPage; going from NFS to the backup tab runs leaveNfsPage and then enterBackupPage.
    if (m_lastToolsPage != now || control->currentWidget() != m_ui->TabTools5) {
        if (control->currentWidget() == m_ui->TabTools5)
            enterNfsPage();
        else if (control->currentWidget() == m_ui->TabTools6)
            enterBackupPage();
    } else if (control->currentWidget() == m_ui->TabTools5) {
        enterNfsPage();
    }
    m_lastToolsPage = now;
}

void ToolsArea::boxOutput(const QString &text, bool shown)
{
    // Capture and display are separate: text is kept during runCaptured even when shown is false.
    if (m_capturing) {
        m_capture += text;
        // Only the last maxCapture characters survive; for example, 300000 characters keep the
        // final 262144. runChecked reads the exit status from this tail.
        if (m_capture.size() > maxCapture)
            m_capture.remove(0, m_capture.size() - maxCapture);
    }
    if (!shown || text.isEmpty())
        return;
    m_ui->ToolsMemo->moveCursor(QTextCursor::End);
    m_ui->ToolsMemo->insertPlainText(text);
    m_ui->ToolsMemo->ensureCursorVisible();
}

bool ToolsArea::runCaptured(const QString &line, QString *output)
{
    m_capture.clear();
    m_capturing = true;
    // A missing runCommand counts as not done. m_capturing is cleared before the output is copied,
    // so text printed later does not join it.
    const bool done = m_deps.runCommand && m_deps.runCommand(line);
    m_capturing = false;
    if (output)
        *output = m_capture;
    m_capture.clear();
    return done;
}

bool ToolsArea::runChecked(const QString &line, QString *output)
{
    QString captured;
    // withExitStatus adds the exit status to the line, and exitStatus reads it back from the
    // captured output. A command that did not finish fails before any status is read.
    if (!runCaptured(Tools::withExitStatus(line), &captured)) {
        log(QStringLiteral("failed: the command did not finish: ") + line);
        return false;
    }
    if (output)
        *output = captured;
    const std::optional<int> status = Tools::exitStatus(captured);
    // A missing status (nullopt) also differs from 0, so output without a readable status fails,
    // and it is logged without an exit code.
    if (status != 0) {
        log(QStringLiteral("failed: ") + line
            + (status ? QStringLiteral(" (exit %1)").arg(*status) : QString()));
        return false;
    }
    return true;
}

// ---- image update

void ToolsArea::GetImgFileClick()
{
    if (!m_deps.chooseFile)
        return;
    const QString file = m_deps.chooseFile(QStringLiteral("Korvex Image (*.bin)"));
    if (!file.isEmpty())
        m_ui->ImgFile->setText(QDir::toNativeSeparators(file));
}

void ToolsArea::RunUpdateClick()
{
    // ftpBusy is dereferenced without a null check, so the window must always supply it.
    if (*m_deps.state.ftpBusy || m_busy || tindroRunning())
        return;
    const QString image = m_ui->ImgFile->text();
    if (image.isEmpty()) {
        ShowNotice(text(QStringLiteral("NoImageSel")));
        return;
    }
    log(QStringLiteral("Imageupdate:"));
    if (!QFileInfo::exists(image)) {
        log(QStringLiteral("File '") + image + QStringLiteral("' not found!"));
        return;
    }
    setBusy(true);
    // The guard runs setBusy(false) on every return below, the early failures included.
    const auto release = qScopeGuard([this] { setBusy(false); });
    Tools::ImageStage stage(tindroFolder());
    QString error;
    // prepare runs first, so the folder exists and holds nothing else before the copy. error keeps
    // the reason from whichever step failed.
    if (!stage.prepare(&error) || !stage.copyImage(image, &error)) {
        log(QStringLiteral("failed: ") + error);
        log(endLine);
        return;
    }
    // Tindro serves relative names from its working folder: only the image is there.
    auto *tindro = new QProcess(this);
    // m_tindro is set so that tindroRunning refuses a second start and the destructor can kill the
    // process while it runs.
    m_tindro = tindro;
    tindro->setProgram(m_deps.tindroProgram);
    tindro->setWorkingDirectory(stage.folder());
    // ForwardedChannels sends the child's output to this program's own stdout and stderr rather
    // than to a pipe that nothing reads.
    tindro->setProcessChannelMode(QProcess::ForwardedChannels);
    tindro->start();
    // Starting is a fork and an exec; the long wait is the one for the end below.
    const bool started = tindro->waitForStarted(30000);
    if (!started) {
        log(QStringLiteral("failed: Tindro could not be started: ") + tindro->errorString());
        log(endLine);
        m_tindro = nullptr;
        tindro->deleteLater();
        return;
    }
    // The event loop is run until the finished signal arrives. A process that has already ended is
    // not waited for, because its finished signal would not come again.
    if (tindro->state() != QProcess::NotRunning) {
        bool waiting = false;
        waitForSignal(waiting, tindro, &QProcess::finished, [] {});
    }
    m_tindro = nullptr;
    // deleteLater keeps the object alive until control returns to the event loop, so exitStatus
    // and exitCode below can still be read.
    tindro->deleteLater();
    // Tindro that cannot bind port 69 ends at once with an error.
    if (tindro->exitStatus() != QProcess::NormalExit || tindro->exitCode() != 0) {
        log(QStringLiteral("failed: Tindro ended with exit code %1").arg(tindro->exitCode()));
        log(endLine);
        return;
    }
    log(QStringLiteral("ok\r\n") + endLine);
}

// ---- NFS

void ToolsArea::enterNfsPage()
{
    // Signals are blocked while the address list is refilled, so clearing it does not mark the
    // checks dirty through currentTextChanged.
    m_ui->NFSip->blockSignals(true);
    m_ui->NFSip->clear();
    if (m_deps.localAddresses)
        m_ui->NFSip->addItems(m_deps.localAddresses());
    m_ui->NFSip->blockSignals(false);
    // The blocker keeps setText and setCheckState from emitting itemChanged, which would otherwise
    // mark the program's own change as dirty.
    QSignalBlocker block(m_ui->NFSListe);
    for (int i = 1; i <= 5; ++i) {
        QTreeWidgetItem *row = m_ui->NFSListe->topLevelItem(i - 1);
        // Without an ini file, the rows keep their current texts.
        if (!m_deps.nfsIni)
            break;
        row->setText(1, m_deps.nfsIni->readString(section(i), QStringLiteral("Name")));
        row->setCheckState(0, m_deps.nfsIni->readBool(section(i), QStringLiteral("Checked"), false)
                                  ? Qt::Checked
                                  : Qt::Unchecked);
    }
    // Row 1 is selected, and NFSListeChange is called by hand because currentItemChanged is
    // blocked here.
    m_ui->NFSListe->setCurrentItem(m_ui->NFSListe->topLevelItem(0));
    NFSListeChange();
    m_ui->NFSListe->setFocus();
}

void ToolsArea::leaveNfsPage()
{
    if (!m_deps.nfsIni)
        return;
    // Each row's check mark is stored as Checked in its section. The dirty flag is then cleared
    // because the marks are saved.
    for (int i = 1; i <= 5; ++i)
        m_deps.nfsIni->writeBool(section(i), QStringLiteral("Checked"),
                                 m_ui->NFSListe->topLevelItem(i - 1)->checkState(0) == Qt::Checked);
    if (m_deps.state.nfsChecksDirty)
        *m_deps.state.nfsChecksDirty = false;
}

void ToolsArea::NFSListeChange()
{
    Ui::ToolsPage &ui = *m_ui;
    // The fields are reset first, so with no row or no ini file the page shows empty fields and
    // the default mount folder. No edit counts as dirty, since these values come from the file.
    ui.NFSname->clear();
    ui.NFSsrc->clear();
    ui.NFSmnt->setText(defaultMountPath);
    std::fill(std::begin(m_nfsFieldDirty), std::end(m_nfsFieldDirty), false);
    QTreeWidgetItem *row = ui.NFSListe->currentItem();
    if (!row || !m_deps.nfsIni)
        return;
    const QString name = section(ui.NFSListe->indexOfTopLevelItem(row) + 1);
    ui.NFSname->setText(row->text(1));
    // Setting the combo's text emits currentTextChanged and so sets the dirty flag. The earlier
    // value is kept here and restored below.
    const bool dirty = m_deps.state.nfsChecksDirty && *m_deps.state.nfsChecksDirty;
    const QString address = m_deps.nfsIni->readString(name, QStringLiteral("ServerIP"));
    // An empty stored address falls back to the first local address, if there is one.
    if (!address.isEmpty())
        ui.NFSip->setCurrentText(address);
    else if (ui.NFSip->count() > 0)
        ui.NFSip->setCurrentIndex(0);
    if (m_deps.state.nfsChecksDirty)
        *m_deps.state.nfsChecksDirty = dirty; // the program's own change is no user's click
    ui.NFSscript->setText(
        m_deps.nfsIni->readString(name, QStringLiteral("MountScript"), defaultMountScript));
    ui.NFSsrc->setText(m_deps.nfsIni->readString(name, QStringLiteral("SourcePath")));
    ui.NFSmnt->setText(
        m_deps.nfsIni->readString(name, QStringLiteral("MountPath"), defaultMountPath));
}

void ToolsArea::NFSnameExit(int tag)
{
    // A field is written only if it was typed into since loading. Leaving an untouched edit
    // therefore changes nothing in the ini file.
    QTreeWidgetItem *row = m_ui->NFSListe->currentItem();
    if (!row || !m_nfsFieldDirty[tag] || !m_deps.nfsIni)
        return;
    QLineEdit *edits[] = {m_ui->NFSname, m_ui->NFSscript, m_ui->NFSsrc, m_ui->NFSmnt};
    const QString value = edits[tag]->text();
    m_deps.nfsIni->writeString(section(m_ui->NFSListe->indexOfTopLevelItem(row) + 1), nfsKeys[tag],
                               value);
    // The name also shows in column 1 of the row. Signals are blocked so that this update does not
    // count as a user's change.
    if (tag == 0) {
        QSignalBlocker block(m_ui->NFSListe);
        row->setText(1, value);
    }
    m_nfsFieldDirty[tag] = false;
}

void ToolsArea::NFSipExit()
{
    QTreeWidgetItem *row = m_ui->NFSListe->currentItem();
    // The address is saved only if the user touched the list or combo since the last save. The
    // flag serves as the address's dirty mark too.
    if (!m_deps.state.nfsChecksDirty || !*m_deps.state.nfsChecksDirty || !row || !m_deps.nfsIni)
        return;
    m_deps.nfsIni->writeString(section(m_ui->NFSListe->indexOfTopLevelItem(row) + 1),
                               QStringLiteral("ServerIP"), m_ui->NFSip->currentText());
    *m_deps.state.nfsChecksDirty = false;
}

bool ToolsArea::nfsMounted(const QString &mountPath, bool *mounted)
{
    QString mounts;
    // Returns false when the listing fails, and mounted is then left as it was, so callers must
    // check the return value first.
    if (!runChecked(QStringLiteral("cat /proc/mounts"), &mounts))
        return false;
    *mounted = Tools::hasNfsMountAt(mounts, mountPath);
    return true;
}

void ToolsArea::RunNFSClick()
{
    if (m_busy)
        return;
    // The address and script come from the edits and apply to every checked row. Each row supplies
    // only its source and mount folder, read from the ini file.
    const QString address = m_ui->NFSip->currentText().trimmed();
    if (address.isEmpty()) {
        ShowNotice(QStringLiteral("Please insert NFS-Server IP!"));
        m_ui->NFSip->setFocus();
        return;
    }
    if (!Tools::isIPv4Address(address)) {
        ShowNotice(QStringLiteral("NFS-Server IP must be an IPv4 address!"));
        m_ui->NFSip->setFocus();
        return;
    }
    const QString script = m_ui->NFSscript->text().trimmed();
    if (script.isEmpty()) {
        ShowNotice(QStringLiteral("Please insert mount script!"));
        m_ui->NFSscript->setFocus();
        return;
    }
    if (!Tools::isPlainMountScript(script)) {
        ShowNotice(QStringLiteral("The mount script must be a plain mount command!"));
        m_ui->NFSscript->setFocus();
        return;
    }
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    for (int i = 1; i <= 5; ++i) {
        // Source and folder are read from the ini file, not from the edits, so text in those
        // fields that was never written is not used.
        if (m_ui->NFSListe->topLevelItem(i - 1)->checkState(0) != Qt::Checked || !m_deps.nfsIni)
            continue;
        const QString source
            = m_deps.nfsIni->readString(section(i), QStringLiteral("SourcePath")).trimmed();
        const QString folder
            = m_deps.nfsIni->readString(section(i), QStringLiteral("MountPath")).trimmed();
        // Both missing fields are reported before the row is skipped.
        if (source.isEmpty() || folder.isEmpty()) {
            if (source.isEmpty())
                log(QStringLiteral("MountScript %1: No source path!").arg(i));
            if (folder.isEmpty())
                log(QStringLiteral("MountScript %1: No mount point!").arg(i));
            continue;
        }
        const std::optional<QString> command = Tools::mountCommand(script, address, source, folder);
        bool mounted = false;
        // A mount counts only if the command was built and sent and /proc/mounts then shows an NFS
        // mount on the folder. mountCommand returns nothing for an invalid address or script.
        const bool ran = command && m_deps.runCommand && m_deps.runCommand(*command);
        if (!ran || !nfsMounted(folder, &mounted) || !mounted)
            log(QStringLiteral("MountScript %1: failed").arg(i));
        log(endLine);
    }
}

void ToolsArea::StopNFSClick()
{
    if (m_busy)
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    for (int i = 1; i <= 5; ++i) {
        if (m_ui->NFSListe->topLevelItem(i - 1)->checkState(0) != Qt::Checked || !m_deps.nfsIni)
            continue;
        const QString folder
            = m_deps.nfsIni->readString(section(i), QStringLiteral("MountPath")).trimmed();
        if (folder.isEmpty()) {
            log(QStringLiteral("MountScript %1: No mount point!").arg(i));
            continue;
        }
        // Only an NFS mount is ours to remove: the same folder may hold the hard disk.
        bool mounted = false;
        // There are three outcomes: the listing fails; no NFS mount is present, which is reported
        // but not treated as an error; or umount runs and the folder is checked again to make sure
        // no NFS mount remains.
        if (!nfsMounted(folder, &mounted)) {
            log(QStringLiteral("MountScript %1: failed").arg(i));
        } else if (!mounted) {
            log(QStringLiteral("MountScript %1: no NFS mount on %2").arg(i).arg(folder));
        } else if (!m_deps.runCommand(Tools::unmountCommand(folder))
                   || !nfsMounted(folder, &mounted) || mounted) {
            log(QStringLiteral("MountScript %1: failed").arg(i));
        }
        log(endLine);
    }
}

// ---- backups

void ToolsArea::enterBackupPage()
{
    // Without a configured hard disk, a /hdd target becomes /tmp and image dumps go to /tmp. The
    // test ignores case and looks only at the first four characters, so "/HDD2" is changed too.
    if (m_deps.hddConfigured && !m_deps.hddConfigured()) {
        if (m_ui->BackupFSto->text().left(4).compare(QStringLiteral("/hdd"), Qt::CaseInsensitive)
            == 0)
            m_ui->BackupFSto->setText(QStringLiteral("/tmp"));
        m_ui->IMGtoTMP->setChecked(true);
    }
}

void ToolsArea::GetIMGpathClick()
{
    if (!m_deps.chooseFolder)
        return;
    const QString folder = m_deps.chooseFolder(m_ui->CopyIMGpath->text());
    if (!folder.isEmpty())
        m_ui->CopyIMGpath->setText(folder);
}

bool ToolsArea::changeRemoteDir(const QByteArray &dir)
{
    if (!m_deps.session || !*m_deps.state.ftpConnected)
        return false;
    m_deps.session->cwd(dir); // the commander re-reads the folder on the reply
    // Success is judged by the listing's current folder afterwards, not by the reply to cwd.
    return m_deps.remoteList && m_deps.remoteList->currentDir() == dir;
}

void ToolsArea::BackupIMGstartClick()
{
    if (m_busy || *m_deps.state.ftpBusy)
        return;
    const QString name = m_ui->ImageName->text().trimmed();
    if (name.isEmpty()) {
        m_ui->ImageName->setFocus();
        return;
    }
    const QString folder = m_ui->CopyIMGpath->text().trimmed();
    if (folder.isEmpty()) {
        m_ui->CopyIMGpath->setFocus();
        return;
    }
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    // For example, folder C:\bak and name box1 give C:\bak/box1.bin.
    const QString localFile = trailingSeparator(folder) + name + QStringLiteral(".bin");
    log(QStringLiteral("Copy to ") + folder);
    log(imageBackup(localFile) ? QStringLiteral("ok") : QStringLiteral("failed"));
    log(endLine);
}

// One partition at a time: the box's RAM disk holds one dump, never all of them. Each dump's
// size is checked against /proc/mtd before it is fetched, and the PC file is written under a
// temporary name, so a short image never takes the place of the old one.
bool ToolsArea::imageBackup(const QString &localFile)
{
    QString table;
    if (!runChecked(QStringLiteral("cat /proc/mtd"), &table))
        return false;
    const QList<Tools::MtdPartition> partitions = Tools::parseProcMtd(table);
    if (partitions.isEmpty()) {
        log(QStringLiteral("No flash partitions in /proc/mtd!"));
        return false;
    }
    // The dumps go to the box's /hdd or /tmp as chosen on the page. The FTP session must stand in
    // that folder, because the downloads use bare names.
    const QByteArray boxFolder = m_ui->IMGtoHDD->isChecked() ? "/hdd" : "/tmp";
    if (!changeRemoteDir(boxFolder)) {
        log(QStringLiteral("FTP: cannot enter ") + QString::fromLatin1(boxFolder));
        return false;
    }
    const QString partial = localFile + QStringLiteral(".part");
    // The partitions are written one after another into this one .part file, which stays open
    // between downloads (closeAfter is false). Any leftover from an earlier run is therefore
    // removed first.
    QFile::remove(partial);
    // The guard removes the .part on every return. After the final rename no file of that name
    // remains, so the guard then does nothing.
    const auto cleanup = qScopeGuard([&] { QFile::remove(partial); });
    bool *busy = m_deps.state.ftpBusy;
    for (const Tools::MtdPartition &partition : partitions) {
        // For example, partition 2 is dumped to /tmp/2.img and fetched as 2.img.
        const QString dumpName = QStringLiteral("%1.img").arg(partition.index);
        const QString dump = QString::fromLatin1(boxFolder) + QLatin1Char('/') + dumpName;
        const bool dumped
            = runChecked(QStringLiteral("cat /dev/mtd/%1 > %2").arg(partition.index).arg(dump));
        QString listing;
        const bool listed = dumped && runChecked(QStringLiteral("ls -l ") + dump, &listing);
        // -1: no size listed.
        const qint64 size = listed ? Tools::listedSize(listing, dump).value_or(-1) : -1;
        // A dump is fetched only when its listed size equals the partition size from /proc/mtd. A
        // missing size (-1) never matches.
        bool ok = dumped && size == partition.size;
        if (dumped && listed && !ok)
            log(QStringLiteral("failed: %1 has %2 of %3 bytes")
                    .arg(dump)
                    .arg(size)
                    .arg(partition.size));
        if (ok) {
            m_deps.refreshRemoteList();
            *busy = true;
            const Ftp::TransferResult got
                = m_deps.downloadFile(dumpName.toLatin1(), partial, false, partition.size);
            *busy = false;
            // An abort requested during the transfer fails the backup even when the transfer
            // itself reports success.
            ok = got.ok() && !*m_deps.state.abortRequested;
            if (!got.ok())
                log(QStringLiteral("failed: ") + got.reason);
        }
        // The dump is removed from the box whether or not this step succeeded, before the next
        // partition is dumped.
        runCaptured(QStringLiteral("rm -f ") + dump, nullptr);
        if (!ok) {
            m_deps.closeTransferFile(); // the parts so far; the scope guard removes them
            return false;
        }
    }
    const Ftp::TransferResult closed = m_deps.closeTransferFile();
    if (!closed.ok()) {
        log(QStringLiteral("failed: ") + closed.reason);
        return false;
    }
    QFileInfo info(partial);
    qint64 expected = 0;
    for (const Tools::MtdPartition &partition : partitions)
        expected += partition.size;
    // For example, partitions of 131072 and 4063232 bytes need a file of exactly 4194304 bytes.
    if (info.size() != expected) {
        log(QStringLiteral("failed: %1 has %2 of %3 bytes")
                .arg(partial)
                .arg(info.size())
                .arg(expected));
        return false;
    }
    // The old file is removed only now, after the complete image has passed the size check.
    QFile::remove(localFile);
    if (!QFile::rename(partial, localFile)) {
        log(QStringLiteral("failed: cannot write ") + localFile);
        return false;
    }
    // The session returns to the root folder only on success.
    changeRemoteDir("/");
    return true;
}

void ToolsArea::GetUSBpathClick()
{
    if (m_deps.chooseFolder) {
        const QString folder = m_deps.chooseFolder(m_ui->CopyUSBpath->text());
        if (!folder.isEmpty())
            m_ui->CopyUSBpath->setText(folder);
    }
}

void ToolsArea::GetFSpathClick()
{
    if (m_deps.chooseFolder) {
        const QString folder = m_deps.chooseFolder(m_ui->CopyFSpath->text());
        if (!folder.isEmpty())
            m_ui->CopyFSpath->setText(folder);
    }
}

bool ToolsArea::usbArchive(QString *boxFolder, QString *archive, QString *source) const
{
    const QString sub = m_ui->BackupUSBhdd->text().trimmed();
    // A subfolder with a ".." part or a leading slash is refused, which keeps the archive under
    // /hdd/. For example, "bak/usb" gives /hdd/bak/usb/, and an empty entry gives /hdd/.
    if (sub.split(QLatin1Char('/')).contains(QStringLiteral("..")) || sub.startsWith(u'/'))
        return false;
    *boxFolder = sub.isEmpty() ? QStringLiteral("/hdd/") : QStringLiteral("/hdd/") + sub + u'/';
    const bool usb = m_ui->BackupUSB->isChecked();
    *archive = usb ? QStringLiteral("usb.tar.gz") : QStringLiteral("cf.tar.gz");
    *source = usb ? QStringLiteral("/mnt/usb") : QStringLiteral("/mnt/cf");
    return true;
}

void ToolsArea::BackupUSBstartClick()
{
    if (m_busy || *m_deps.state.ftpBusy)
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    log(usbBackup() ? QStringLiteral("ok") : QStringLiteral("failed"));
    log(endLine);
}

// The archive is written beside the old one and takes its name only when tar succeeded.
bool ToolsArea::usbBackup()
{
    QString folder, archive, source;
    if (!usbArchive(&folder, &archive, &source)) {
        log(QStringLiteral("Backup folder must lie below /hdd!"));
        return false;
    }
    // .new is appended outside the quotes, as in '/hdd/my bak/usb.tar.gz'.new, which the shell
    // still reads as one word.
    const QString target = Tools::shellWord(folder + archive);
    if (!runChecked(QStringLiteral("tar cvzf %1.new %2").arg(target, source))
        || !runChecked(QStringLiteral("mv %1.new %1").arg(target)))
        return false;
    if (!m_ui->IsCopyUSB->isChecked())
        return true;
    const QString pc = m_ui->CopyUSBpath->text().trimmed();
    if (pc.isEmpty()) {
        log(QStringLiteral("PC copy path empty!"));
        return false;
    }
    log(QStringLiteral("Copy to ") + pc);
    QString dir = folder;
    // The trailing slash is dropped for the folder change, so /hdd/bak/ becomes /hdd/bak; with no
    // subfolder it is /hdd.
    dir.chop(1);
    if (!changeRemoteDir(Ftp::localNameToBox(dir))) {
        log(QStringLiteral("FTP: cannot enter ") + dir);
        return false;
    }
    *m_deps.state.ftpBusy = true;
    const Ftp::TransferResult got
        = m_deps.downloadFile(archive.toLatin1(), trailingSeparator(pc) + archive, true, -1);
    *m_deps.state.ftpBusy = false;
    if (!got.ok())
        log(QStringLiteral("failed: ") + got.reason);
    return got.ok();
}

void ToolsArea::RestoreUSBstartClick()
{
    if (m_busy || *m_deps.state.ftpBusy)
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    log(usbRestore() ? QStringLiteral("ok") : QStringLiteral("failed"));
    log(endLine);
}

// Only an archive whose every member lies below the stick's (or card's) own folder is
// extracted, and always into "/": nothing it holds can land elsewhere on the box.
bool ToolsArea::archiveMembersFine(const QString &boxArchive, const QString &prefix)
{
    QString listing;
    if (!runChecked(QStringLiteral("tar tzf ") + Tools::shellWord(boxArchive), &listing))
        return false;
    const QStringList members = Tools::commandOutput(listing);
    if (members.isEmpty()) {
        log(QStringLiteral("Archive refused: it is empty"));
        return false;
    }
    if (const std::optional<QString> bad = Tools::badArchiveMember(members, prefix)) {
        log(QStringLiteral("Archive refused: ") + *bad);
        return false;
    }
    return true;
}

bool ToolsArea::usbRestore()
{
    QString folder, archive, source;
    if (!usbArchive(&folder, &archive, &source)) {
        log(QStringLiteral("Backup folder must lie below /hdd!"));
        return false;
    }
    const QString boxArchive = folder + archive;
    // source /mnt/usb gives the prefix mnt/usb/, which every member must start with; it is written
    // without the leading slash.
    const QString prefix = source.mid(1) + u'/';
    if (m_ui->IsCopyUSB->isChecked()) {
        const QString pc = m_ui->CopyUSBpath->text().trimmed();
        if (pc.isEmpty()) {
            log(QStringLiteral("PC copy path empty!"));
            return false;
        }
        const QString local = trailingSeparator(pc) + archive;
        if (!QFileInfo(local).isFile()) {
            log(QStringLiteral("File ") + local + QStringLiteral("not found!"));
            return false;
        }
        log(QStringLiteral("Copy from ") + pc);
        QString dir = folder;
        dir.chop(1);
        if (!changeRemoteDir(Ftp::localNameToBox(dir))) {
            log(QStringLiteral("FTP: cannot enter ") + dir);
            return false;
        }
        // The upload goes to a .part name on the box and is checked there. Only then does it
        // replace the old archive, so a refused or broken upload leaves the old one in place.
        const QByteArray part = (archive + QStringLiteral(".part")).toLatin1();
        *m_deps.state.ftpBusy = true;
        const Ftp::TransferResult sent = m_deps.uploadFile(local, part, false);
        *m_deps.state.ftpBusy = false;
        if (!sent.ok()) {
            log(QStringLiteral("failed: ") + sent.reason);
            return false;
        }
        const QString boxPart = boxArchive + QStringLiteral(".part");
        if (!archiveMembersFine(boxPart, prefix)) {
            runCaptured(QStringLiteral("rm -f ") + Tools::shellWord(boxPart), nullptr);
            return false;
        }
        if (!runChecked(QStringLiteral("mv %1 %2")
                            .arg(Tools::shellWord(boxPart), Tools::shellWord(boxArchive))))
            return false;
    } else if (!archiveMembersFine(boxArchive, prefix)) {
        return false;
    }
    // Reached only after the member check has passed, for either the uploaded archive or the one
    // already on the box.
    return runChecked(QStringLiteral("tar xvzf %1 -C /").arg(Tools::shellWord(boxArchive)));
}

void ToolsArea::BackupFSstartClick()
{
    if (m_busy || *m_deps.state.ftpBusy)
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    if (filesystemBackup())
        log(QStringLiteral("ok"));
    log(endLine);
}

bool ToolsArea::filesystemBackup()
{
    // Back slashes become slashes and trailing ones collapse to one, so "/hdd\fs\" gives
    // "/hdd/fs/". A relative path or one with a ".." segment is then refused.
    QString target = m_ui->BackupFSto->text().trimmed().replace(u'\\', u'/');
    while (target.endsWith(u'/'))
        target.chop(1);
    target += u'/';
    if (!target.startsWith(u'/') || target.contains(QStringLiteral("/../"))) {
        log(QStringLiteral("failed: no absolute target folder"));
        return false;
    }
    QString table;
    if (!runChecked(QStringLiteral("cat /proc/mtd"), &table)) {
        log(QStringLiteral("failed"));
        return false;
    }
    // The first partition whose name mentions cramfs or squashfs is used; -1 means none was found.
    int cramfs = -1;
    int squashfs = -1;
    for (const Tools::MtdPartition &partition : Tools::parseProcMtd(table)) {
        if (cramfs < 0 && partition.name.contains(QLatin1String("cramfs"), Qt::CaseInsensitive))
            cramfs = partition.index;
        if (squashfs < 0 && partition.name.contains(QLatin1String("squashfs"), Qt::CaseInsensitive))
            squashfs = partition.index;
    }
    if (cramfs >= 0)
        log(QStringLiteral("mtd%1: Cramfs detected.").arg(cramfs));
    if (squashfs >= 0)
        log(QStringLiteral("mtd%1: SquashedFS detected.").arg(squashfs));
    if (cramfs < 0 && squashfs < 0) {
        log(QStringLiteral("Cramfs & SquashedFS not detected!"));
        return false;
    }
    log(QString());
    struct Kind
    {
        bool wanted;
        int mtd;
        QString folder, type, archive;
    };
    // A kind is handled only when its box is checked and its partition was found. The squashfs
    // kind is mounted and archived under the name image.
    const Kind kinds[]
        = {{m_ui->BackupCramfs->isChecked() && cramfs >= 0, cramfs, QStringLiteral("cramfs"),
            QStringLiteral("cramfs"), QStringLiteral("cramfs.tar")},
           {m_ui->BackupSquashedFS->isChecked() && squashfs >= 0, squashfs, QStringLiteral("image"),
            QStringLiteral("squashfs"), QStringLiteral("image.tar")}};
    QStringList made;
    for (const Kind &kind : kinds) {
        if (!kind.wanted)
            continue;
        const QString archive = Tools::shellWord(target + kind.archive);
        const QString point = QStringLiteral("/var/tmp/") + kind.folder;
        // The partition is mounted read-only under /var/tmp and archived from there with relative
        // member names such as ./cramfs. The archive takes its final name only after tar
        // succeeded.
        const bool mounted = runChecked(QStringLiteral("mkdir -p ") + point)
                             && runChecked(QStringLiteral("mount -t %1 -o ro /dev/mtdblock/%2 %3")
                                               .arg(kind.type)
                                               .arg(kind.mtd)
                                               .arg(point));
        const bool archived
            = mounted
              && runChecked(QStringLiteral("cd /var/tmp && tar -cf %1.new ./%2 && mv %1.new %1")
                                .arg(archive, kind.folder));
        // An unmount is tried whenever the mount succeeded, even if tar failed, so a failed step
        // does not leave the partition mounted.
        const bool unmounted = !mounted || runChecked(QStringLiteral("umount ") + point);
        if (!archived || !unmounted) {
            log(QStringLiteral("failed"));
            return false;
        }
        made << kind.archive;
    }
    // There is nothing to copy when copying is off or no kind was archived.
    if (!m_ui->IsCopyFS->isChecked() || made.isEmpty())
        return true;
    const QString pc = m_ui->CopyFSpath->text().trimmed();
    if (pc.isEmpty()) {
        log(QStringLiteral("PC copy path empty!"));
        return false;
    }
    log(QStringLiteral("Copy to ") + pc);
    QString dir = target;
    dir.chop(1);
    // A target of / leaves dir empty after the chop, so the root is used instead.
    if (!changeRemoteDir(Ftp::localNameToBox(dir.isEmpty() ? QStringLiteral("/") : dir))) {
        log(QStringLiteral("failed: FTP cannot enter ") + dir);
        return false;
    }
    for (const QString &archive : made) { // only this run's archives
        *m_deps.state.ftpBusy = true;
        const Ftp::TransferResult got
            = m_deps.downloadFile(archive.toLatin1(), trailingSeparator(pc) + archive, true, -1);
        *m_deps.state.ftpBusy = false;
        if (!got.ok()) {
            log(QStringLiteral("failed: ") + got.reason);
            return false;
        }
    }
    return true;
}

// ---- add-ons

QList<QByteArray> ToolsArea::remoteNames() const
{
    QList<QByteArray> names;
    // The parent entry, entries shown with " -> " and anything that is not a file are left out.
    // The box's own byte name of each entry is returned, not its display text.
    for (qsizetype i = 0; i < m_deps.remoteList->size(); ++i) {
        const QString name = m_deps.remoteList->at(i).EntryName;
        if (name == QLatin1String("..") || name.contains(QLatin1String(" -> "))
            || m_deps.remoteList->at(i).EntryKind != Ftp::entryFile)
            continue;
        names.append(m_deps.remoteList->boxName(i));
    }
    return names;
}

void ToolsArea::AddonRefreshClick()
{
    // The main session is the commander's while a transfer runs.
    if (!*m_deps.state.ftpConnected || *m_deps.state.ftpBusy || m_busy)
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    m_ui->AddonListe->clear();
    // The lib folder is fixed. The var folder comes from the experts page's plug-in path, with a
    // default when no callback is given.
    const std::pair<QByteArray, QString> folders[]
        = {{QByteArrayLiteral("/lib/tuxbox/plugins"), QStringLiteral("lib")},
           {(m_deps.pluginsPath ? m_deps.pluginsPath() : QStringLiteral("/var/tuxbox/plugins"))
                .toLatin1(),
            QStringLiteral("var")}};
    QList<QTreeWidgetItem *> rows;
    for (const auto &[folder, location] : folders) {
        if (!changeRemoteDir(folder))
            continue; // another folder's plug-ins are not these
        const QList<QByteArray> names = remoteNames();
        // Lower-case names let a .cfg find its matching .so whatever the case of either name.
        QSet<QByteArray> lowerNames;
        for (const QByteArray &name : names)
            lowerNames.insert(name.toLower());
        for (const QByteArray &name : names) {
            if (!name.contains(".cfg"))
                continue;
            const QByteArray base = Tools::addonBase(name);
            if (base.isEmpty() || !lowerNames.contains((base + ".so").toLower()))
                continue;
            // The cfg is read into a buffer limited to maxCfgSize, and one that overflows is
            // skipped rather than parsed.
            Tools::BoundedBuffer cfg(Tools::maxCfgSize);
            cfg.open(QIODevice::WriteOnly);
            *m_deps.state.ftpBusy = true;
            const bool got = m_deps.session->get(name, &cfg, -1);
            *m_deps.state.ftpBusy = false;
            if (!got || cfg.overflowed())
                continue;
            if (const std::optional<QByteArray> title = Tools::addonNameFromCfg(cfg.data())) {
                auto *row = new QTreeWidgetItem;
                row->setText(0, Ftp::boxNameToDisplay(base));
                // The box name of the base is kept in UserRole, and delete and run use it rather
                // than the display text.
                row->setData(0, Qt::UserRole, base);
                row->setText(1, Ftp::boxNameToDisplay(*title));
                row->setText(2, location);
                rows.append(row);
            }
        }
    }
    // All rows are added at once. AddonDel is disabled because clear dropped the selection.
    m_ui->AddonListe->addTopLevelItems(rows);
    m_ui->AddonDel->setEnabled(false);
}

void ToolsArea::AddonListeClick()
{
    const bool selected = !m_busy && !m_ui->AddonListe->selectedItems().isEmpty();
    m_ui->AddonDel->setEnabled(selected);
    m_ui->AddonRun->setEnabled(selected);
}

void ToolsArea::AddonDelClick()
{
    QTreeWidgetItem *row = m_ui->AddonListe->currentItem();
    if (!*m_deps.state.ftpConnected || *m_deps.state.ftpBusy || m_busy || !row)
        return;
    const QByteArray base = row->data(0, Qt::UserRole).toByteArray();
    // The location column written by AddonRefreshClick picks the folder; any value other than lib
    // means /var/tuxbox/plugins.
    const QByteArray folder
        = row->text(2) == QLatin1String("lib") ? "/lib/tuxbox/plugins" : "/var/tuxbox/plugins";
    if (!AskYesNo(QStringLiteral("Delete Addon '") + row->text(1)
                  + QStringLiteral("'! Are You shure?")))
        return;
    setBusy(true);
    // The guard is dismissed before finishAddonChange, which calls setBusy(false) itself before
    // refreshing. Otherwise AddonRefreshClick would still see m_busy and return.
    auto release = qScopeGuard([this] { setBusy(false); });
    bool ok = changeRemoteDir(folder);
    if (!ok)
        log(QStringLiteral("FTP: cannot enter ") + QString::fromLatin1(folder));
    // The add-on's files are picked from the fresh listing by addonFiles. If the folder change
    // failed, nothing is deleted.
    const QList<QByteArray> files
        = ok ? Tools::addonFiles(remoteNames(), base) : QList<QByteArray>();
    for (const QByteArray &file : files) {
        log(QStringLiteral("Delete ") + Ftp::boxNameToDisplay(file) + QStringLiteral(" ..."));
        // A failed delete is logged, and the remaining files are still tried.
        if (!m_deps.session->dele(file)) {
            log(QStringLiteral("failed: ") + m_deps.session->lastReplyText());
            ok = false;
        }
    }
    release.dismiss();
    finishAddonChange(ok);
}

void ToolsArea::AddonAddClick()
{
    if (!*m_deps.state.ftpConnected || *m_deps.state.ftpBusy || m_busy || !m_deps.chooseFile)
        return;
    const QString chosen = m_deps.chooseFile(QStringLiteral("Addon-File (*.so)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The base is the name up to the first dot, so game.so gives game and every regular file named
    // game.* in that folder is uploaded.
    const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    setBusy(true);
    auto release = qScopeGuard([this] { setBusy(false); });
    if (base.isEmpty() || !changeRemoteDir("/var/tuxbox/plugins")) {
        log(QStringLiteral("failed"));
        log(endLine);
        return;
    }
    bool ok = true;
    QString last;
    const QFileInfoList files
        = QDir(info.absolutePath())
              .entryInfoList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || file.isSymLink())
            continue; // regular files only
        const QByteArray target = Ftp::localNameToBox(file.fileName());
        // Each file goes up as name.kvxpart and is renamed on the box after the transfer, so a
        // broken upload never stands under the real name. If the rename fails, the temporary file
        // is deleted.
        const QByteArray temporary = target + ".kvxpart";
        log(QStringLiteral("Upload ") + file.fileName() + QStringLiteral(" ..."));
        *m_deps.state.ftpBusy = true;
        const Ftp::TransferResult sent
            = m_deps.uploadFile(file.absoluteFilePath(), temporary, false);
        *m_deps.state.ftpBusy = false;
        if (!sent.ok() || !m_deps.session->ren(temporary, target)) {
            log(QStringLiteral("failed: ")
                + (sent.ok() ? m_deps.session->lastReplyText() : sent.reason));
            if (sent.ok())
                m_deps.session->dele(temporary);
            ok = false;
            // The first failure stops the remaining uploads.
            break;
        }
        last = file.fileName();
    }
    // SITE chmod sets the mode on the chosen file's name. last only records that at least one file
    // went up.
    if (!last.isEmpty() && ok) {
        log(QStringLiteral("Set attributes ") + last + QStringLiteral(" to 755 ..."));
        if (!m_deps.session->quote("SITE chmod 755 " + Ftp::localNameToBox(info.fileName())))
            ok = false;
    }
    release.dismiss();
    // Uploading no file at all counts as a failure.
    finishAddonChange(ok && !last.isEmpty());
}

void ToolsArea::finishAddonChange(bool ok)
{
    log(ok ? QStringLiteral("OK") : QStringLiteral("failed"));
    log(endLine);
    // setBusy(false) must come before AddonRefreshClick, which returns at once while m_busy is
    // set.
    m_deps.refreshRemoteList();
    setBusy(false);
    AddonRefreshClick(); // the list shows what the box has now
}

void ToolsArea::AddonGzClick()
{
    if (!*m_deps.state.ftpConnected || *m_deps.state.ftpBusy || m_busy || !m_deps.chooseFile)
        return;
    const QString chosen = m_deps.chooseFile(QStringLiteral("Addon-Package (*.tar.gz)"));
    if (chosen.isEmpty())
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    const QFileInfo info(chosen);
    // The package is only placed in /tmp; installing it is left to the box.
    if (!info.isFile() || !changeRemoteDir("/tmp")) {
        log(QStringLiteral("failed"));
        log(endLine);
        return;
    }
    log(QStringLiteral("Upload ") + info.fileName() + QStringLiteral(" to /tmp ..."));
    *m_deps.state.ftpBusy = true;
    const Ftp::TransferResult sent
        = m_deps.uploadFile(chosen, Ftp::localNameToBox(info.fileName()), false);
    *m_deps.state.ftpBusy = false;
    if (sent.ok()) {
        log(QStringLiteral("Please execute the manual addon-installation from your image."));
        log(QStringLiteral("OK"));
    } else {
        log(QStringLiteral("failed: ") + sent.reason);
    }
    log(endLine);
    m_deps.refreshRemoteList();
}

void ToolsArea::AddonRunClick()
{
    QTreeWidgetItem *row = m_ui->AddonListe->currentItem();
    // The guard unchecks the AddonRun button on every return, the early ones included.
    const auto up = qScopeGuard([this] { m_ui->AddonRun->setChecked(false); });
    if (!*m_deps.state.ftpConnected || m_busy || !row || !m_deps.httpGet)
        return;
    if (!AskYesNo(QStringLiteral("Execute Addon '") + row->text(1)
                  + QStringLiteral("'! Are You shure?")))
        return;
    setBusy(true);
    const auto release = qScopeGuard([this] { setBusy(false); });
    // The log text says the reply comes when the plug-in closes, and the wait cursor covers that
    // whole call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    log(QStringLiteral("Send startPlugin command..."));
    log(QStringLiteral("Wait for close Plugin..."));
    const bool ok
        = m_deps.httpGet(Tools::startPluginPath(row->data(0, Qt::UserRole).toByteArray()));
    QApplication::restoreOverrideCursor();
    log(ok ? QStringLiteral("OK") : QStringLiteral("Error!"));
}
