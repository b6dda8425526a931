// The commander page of the main window: the remote list of the main FTP session with its
// navigation and file operations, the local file list, and the transfer buttons between them.
// The remote list shows RemoteList row by row; the files of both sides are handled by plain
// code (RemoteListing, LocalFileOps, the transfer engine), the handlers only connect them.

#include "ftpclient.h"
#include "languagedispatcher.h"
#include "languagetable.h"
#include "listingparser.h"
#include "localfileops.h"
#include "messagebox.h"
#include "overwritequestion.h"
#include "remotelisting.h"
#include "tattributedlg.h"
#include "teditdlg.h"
#include "teditorfrm.h"
#include "textconv.h"
#include "tform1.h"
#include "toverwritedlg.h"
#include "transferengine.h"
#include "tupdowndlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>

namespace {

// Data kept on the local rows beside their texts.
constexpr int captionRole = Qt::UserRole + 1; // the name before an edit
constexpr int pathRole = Qt::UserRole + 3;    // full path
constexpr int isDirRole = Qt::UserRole + 4;   // a folder (or the ".." row)

constexpr qint64 viewLimit = 1000000;

const QString dotDot = QStringLiteral("..");

// The window's own dialog: the one made at start, or (window tests without the others) a new one.
template <typename Dialog> Dialog *dialogOf(TForm1 *owner)
{
    if (auto *dialog = owner->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly))
        return dialog;
    auto *dialog = new Dialog(owner);
    owner->translateWindow(dialog);
    return dialog;
}

QList<int> selectedRows(QTreeWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            rows.append(i);
    }
    return rows;
}

} // namespace

void TForm1::connectCommander()
{
    if (CommanderConnected)
        return;
    CommanderConnected = true;

    Engine = new Ftp::TransferEngine(this);
    Engine->setObjectName(QStringLiteral("Engine"));
    connect(Engine, &Ftp::TransferEngine::logLine, this,
            [this](const QString &line) { logLine(MemoFTP, line); });
    connect(Engine, &Ftp::TransferEngine::protocolLine, this,
            [this](const QString &line) { logLine(FtpPRT, line); });
    connect(Engine, &Ftp::TransferEngine::errorLine, this,
            [this](const QString &line) { logLine(CfgProtokoll, line); });

    connect(Ftp1, &Ftp::FtpClient::requestDone, this,
            [this](Ftp::FtpClient::Request request, int replyCode) {
                Ftp1RequestDone(static_cast<int>(request), replyCode);
            });
    connect(Ftp1, &Ftp::FtpClient::progress, this, &TForm1::Ftp1Progress, Qt::DirectConnection);
    connect(Ftp1, &Ftp::FtpClient::protocolLine, this, &TForm1::Ftp1Display);
    connect(Ftp1, &Ftp::FtpClient::error, this, &TForm1::Ftp1Error);

    connect(DirBackFTP, &QPushButton::clicked, this, &TForm1::DirBackFTPClick);
    connect(ListFTP, &QTreeWidget::itemDoubleClicked, this, &TForm1::ListFTPDblClick);
    connect(ListFTP, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        const int row = ListFTP->indexOfTopLevelItem(item);
        if (column == 0 && row >= 0 && row < RemoteList.size()
            && item->text(0) != RemoteList.displayName(row))
            ListFTPEdited(item, item->text(0));
    });
    connect(ListFTP, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupFTPPopup();
        PopupFTP->popup(ListFTP->viewport()->mapToGlobal(pos));
    });
    connect(FTPView1, &QAction::triggered, this, &TForm1::FTPView1Click);
    connect(FTPEdit1, &QAction::triggered, this, &TForm1::FTPEdit1Click);
    connect(Rename1, &QAction::triggered, this, &TForm1::Rename1Click);
    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    connect(Attributes1, &QAction::triggered, this, &TForm1::Attributes1Click);
    connect(NewFolder1, &QAction::triggered, this, &TForm1::NewFolder1Click);

    connect(FTPDownload, &QPushButton::clicked, this, &TForm1::FTPDownloadClick);
    connect(FTPUpload, &QPushButton::clicked, this, &TForm1::FTPUploadClick);

    connect(LocalFTP, &QTreeWidget::itemDoubleClicked, this, &TForm1::LocalFTPDblClick);
    connect(LocalFTP, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        const QString old = item->data(0, captionRole).toString();
        if (column != 0 || item->text(0) == old)
            return;
        const QString name = item->text(0);
        const QString from = item->data(0, pathRole).toString();
        const QString to = QDir(LocalFolder()).filePath(name);
        if (!Ftp::isSafePathComponent(name) || QFileInfo::exists(to) || !QFile::rename(from, to)) {
            logLine(MemoFTP, QStringLiteral("Rename failed: ") + old);
            QSignalBlocker block(LocalFTP);
            item->setText(0, old);
            return;
        }
        QSignalBlocker block(LocalFTP);
        item->setData(0, captionRole, name);
        item->setData(0, pathRole, to);
    });
    connect(LocalFTP, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupFTP2Popup();
        PopupFTP2->popup(LocalFTP->viewport()->mapToGlobal(pos));
    });
    // The settings load puts the stored folder into the combo; any pick there shows that folder.
    connect(FTPLocalTree, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QVariant path = FTPLocalTree->itemData(index);
        ShowLocalFolder(path.isValid() ? path.toString() : FTPLocalTree->itemText(index));
    });
    connect(FTPOpen2, &QAction::triggered, this, &TForm1::FTPOpen2Click);
    connect(FTPView2, &QAction::triggered, this, &TForm1::FTPView2Click);
    connect(FTPEdit2, &QAction::triggered, this, &TForm1::FTPEdit2Click);
    connect(Rename2, &QAction::triggered, this, &TForm1::Rename2Click);
    connect(Delete2, &QAction::triggered, this, &TForm1::Delete2Click);
    connect(Cut2, &QAction::triggered, this, &TForm1::Cut2Click);
    connect(Copy2, &QAction::triggered, this, &TForm1::Copy2Click);
    connect(Paste2, &QAction::triggered, this, &TForm1::Paste2Click);
    connect(Attribute2, &QAction::triggered, this, &TForm1::Attribute2Click);
    connect(NewFolder2, &QAction::triggered, this, &TForm1::NewFolder2Click);

    OpenLocalFile
        = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    if (LocalShownFolder.isEmpty())
        ShowLocalFolder(LocalFTPDirectory);
}

// ---- main session events

void TForm1::Ftp1RequestDone(int request, int)
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    const auto kind = static_cast<Ftp::FtpClient::Request>(request);
    if (kind == Ftp::FtpClient::Request::Cwd || kind == Ftp::FtpClient::Request::CDup) {
        // A refused CWD ends the same way: the unchanged folder is shown and re-read. The
        // folder is kept as the box named it; only the caption is converted.
        if (Ftp1->pwd()) {
            RemoteList.setCurrentDir(Ftp1->dirResult());
            const QString dir = Ftp::boxNameToDisplay(Ftp1->dirResult());
            FTPCurDir->setText(dir);
            logLine(MemoFTP, QStringLiteral("Moved to: ") + dir);
        } else {
            RemoteList.setCurrentDir({}); // not known: no job may run in it
        }
        RefreshRemoteList();
    } else if (kind == Ftp::FtpClient::Request::Dele) {
        DeleteDone = true; // whatever the server answered; the re-read list shows the truth
    }
}

void TForm1::Ftp1Progress(qint64, bool &abort)
{
    abort = FtpBusy && AbortRequested;
}

void TForm1::Ftp1Display(const QString &line)
{
    if (!KeepAliveActive)
        logLine(MemoFTP, line); // FtpPRT gets it from the session set-up
}

void TForm1::Ftp1Error(const QString &message)
{
    logLine(CfgProtokoll, message);
}

// ---- remote list

void TForm1::ParseListingLine(const QByteArray &line)
{
    RemoteList.addLine(line, FtpListAll);
}

void TForm1::RefreshRemoteList()
{
    const bool pendingAbort = AbortRequested; // a pending abort must not stop the listing
    AbortRequested = false;
    RemoteList.clear();
    // Lines as they arrive, cut at CR LF, LF or CR.
    const QMetaObject::Connection lines
        = connect(Ftp1, &Ftp::FtpClient::listingLine, this, &TForm1::ParseListingLine);
    Ftp1->dir(); // a failure is in the log; the list shows what came
    disconnect(lines);
    RemoteList.sort();
    ShowRemoteList();
    AbortRequested = pendingAbort;
}

void TForm1::ShowRemoteList()
{
    static const QIcon icons[] = {style()->standardIcon(QStyle::SP_DirIcon),
                                  style()->standardIcon(QStyle::SP_FileLinkIcon),
                                  style()->standardIcon(QStyle::SP_FileIcon)};
    QSignalBlocker block(ListFTP);
    ListFTP->clear();
    // One insertion for the whole listing: row by row, a view of 40,000 rows grows slowly.
    QList<QTreeWidgetItem *> rows;
    rows.reserve(RemoteList.size());
    const QLocale locale;
    for (qsizetype i = 0; i < RemoteList.size(); ++i) {
        const DIR_ENTRY &entry = RemoteList.at(i);
        auto *item = new QTreeWidgetItem;
        item->setText(0, RemoteList.displayName(i));
        if (entry.EntryKind != Ftp::entryFile)
            item->setText(1, QStringLiteral("DIR"));
        else if (entry.sizeKnown())
            item->setText(1, locale.toString(static_cast<qlonglong>(entry.EntrySize)));
        else
            item->setText(1, QStringLiteral("?")); // the box listed no size a file can have
        item->setText(2, QString::number(entry.EntryPerm));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setIcon(0, icons[entry.EntryKind / 2]);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        rows.append(item);
    }
    ListFTP->addTopLevelItems(rows);
}

bool TForm1::ListFTPCompare(const DIR_ENTRY &a, const DIR_ENTRY &b)
{
    return Ftp::RemoteListing::lessThan(a, b);
}

double TForm1::ParseSizeText(const QString &text)
{
    QByteArray digits = text.left(80).toLatin1();
    digits.replace(".", "");
    return std::strtod(digits.constData(), nullptr); // stops at the first foreign character
}

qint64 TForm1::LookupRemoteSize(const QString &name, double *size)
{
    return RemoteList.lookupSize(name, size); // the exact size, whatever the digit grouping
}

void TForm1::ResetFtpTransfer()
{
    // The session keeps no transfer state between requests: listings and transfers each name
    // their own target. Nothing is left to put back.
}

void TForm1::DirBackFTPClick()
{
    if (FtpBusy || !FtpConnected)
        return;
    Ftp1->cdup();
}

void TForm1::ListFTPDblClick()
{
    QTreeWidgetItem *item = ListFTP->currentItem();
    const int row = item ? ListFTP->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= RemoteList.size() || !item->isSelected() || FtpBusy || !FtpConnected)
        return;
    const DIR_ENTRY &entry = RemoteList.at(row);
    if (entry.EntryKind >= Ftp::entryFile)
        return;
    Ftp1->cwd(Ftp::linkName(entry.EntryName).toLatin1()); // relative; ".." moves up
}

void TForm1::ListFTPEdited(QTreeWidgetItem *item, const QString &text)
{
    const int row = ListFTP->indexOfTopLevelItem(item);
    if (row < 0 || row >= RemoteList.size())
        return;
    if (text.isEmpty() || !FtpConnected) {
        QSignalBlocker block(ListFTP);
        item->setText(0, RemoteList.displayName(row));
        return;
    }
    const QByteArray name = Ftp::localNameToBox(text);
    Ftp1->ren(RemoteList.boxName(row), name); // the reply shows in the log
    RemoteList.rename(row, name);
}

// ---- local list

QString TForm1::LocalFolder() const
{
    return LocalShownFolder;
}

void TForm1::ShowLocalFolder(const QString &path)
{
    // A stored folder of another machine ("c:\") stays stored, the home folder is shown.
    QString folder = QDir::cleanPath(path);
    if (path.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    else
        LocalFTPDirectory = folder;
    LocalShownFolder = QDir(folder).absolutePath();

    {
        QSignalBlocker block(FTPLocalTree);
        FTPLocalTree->clear();
        QStringList chain;
        for (QDir dir(LocalShownFolder);;) {
            chain.prepend(dir.absolutePath());
            if (dir.isRoot() || !dir.cdUp())
                break;
        }
        for (const QString &entry : chain)
            FTPLocalTree->addItem(style()->standardIcon(QStyle::SP_DirIcon),
                                  QDir::toNativeSeparators(entry), entry);
        FTPLocalTree->setCurrentIndex(FTPLocalTree->count() - 1);
    }
    UpdateFileList();
}

void TForm1::UpdateFileList()
{
    QSignalBlocker block(LocalFTP);
    LocalFTP->clear();
    const QDir dir(LocalShownFolder);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> rows;
    if (!dir.isRoot()) {
        auto *up = new QTreeWidgetItem({dotDot});
        up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
        up->setData(0, pathRole, QFileInfo(dir.absolutePath()).absolutePath());
        up->setData(0, isDirRole, true);
        up->setData(0, captionRole, dotDot);
        rows.append(up);
    }
    // Files of every attribute: hidden and system entries too.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        auto *row = new QTreeWidgetItem;
        row->setText(0, info.fileName());
        if (!info.isDir())
            row->setText(1, QLocale().toString(info.size()));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(2, info.isDir() ? QStringLiteral("Ordner") : info.suffix());
        row->setText(3, QLocale().toString(info.lastModified().date(), QLocale::ShortFormat)
                            + QLatin1Char(' ')
                            + info.lastModified().toString(QStringLiteral("HH:mm:ss")));
        row->setText(4, Ftp::LocalFileOps::permissionDigits(info.permissions()));
        row->setIcon(0, info.isDir() ? folderIcon : fileIcon);
        row->setData(0, pathRole, info.absoluteFilePath());
        row->setData(0, isDirRole, info.isDir());
        row->setData(0, captionRole, info.fileName());
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        rows.append(row);
    }
    LocalFTP->addTopLevelItems(rows);
}

void TForm1::LocalFTPDblClick()
{
    QTreeWidgetItem *item = LocalFTP->currentItem();
    if (!item)
        return;
    if (item->data(0, isDirRole).toBool())
        ShowLocalFolder(item->data(0, pathRole).toString());
    else if (OpenLocalFile)
        OpenLocalFile(item->data(0, pathRole).toString());
}

// ---- transfer buttons

void TForm1::FTPDownloadClick()
{
    if (FtpBusy)
        return;
    if (!FtpConnected) {
        ShowNotice(QStringLiteral("FTP not connected"));
        return;
    }
    OverwriteQuestion question(dialogOf<TOverwriteDlg>(this), false);
    AbortRequested = false;
    for (int i = 0; i < ListFTP->topLevelItemCount() && i < RemoteList.size() && !AbortRequested;
         ++i) {
        QTreeWidgetItem *item = ListFTP->topLevelItem(i);
        const DIR_ENTRY entry = RemoteList.at(i);
        const QByteArray boxName = RemoteList.boxName(i);
        const QString caption = RemoteList.displayName(i);
        if (entry.EntryName == dotDot) {
            item->setSelected(false);
            continue;
        }
        if (!item->isSelected())
            continue;
        if (entry.EntryKind == Ftp::entryLink) {
            ShowNotice(caption + QStringLiteral(" is a link. Transfer not possible!"));
            continue;
        }
        // A box name is outside input: it may not climb out of the local folder.
        if (!Ftp::isSafePathComponent(entry.EntryName) || !Ftp::isSafePathComponent(caption)) {
            logLine(MemoFTP, QStringLiteral("Skipped, not a usable local name: ") + caption);
            item->setSelected(false);
            continue;
        }
        if (entry.EntryKind == Ftp::entryFolder) {
            Ftp::TransferJob job;
            job.kind = Ftp::TransferJob::DownloadFolder;
            job.remoteName = boxName;
            job.localPath = LocalFolder();
            job.localName = caption;
            RunTransfer(job);
            item->setSelected(false);
            ShowLocalFolder(LocalShownFolder); // rebuilds the combo at the same folder
            continue;
        }
        // Empty files too: the question, and an old file replaced only by a finished one.
        const QString target = QDir(LocalFolder()).filePath(caption);
        if (QFileInfo::exists(target) && !question.confirm(caption))
            continue; // stays selected
        Ftp::TransferResult result;
        if (entry.EntrySize != 0) { // an unknown size is fetched, not assumed empty
            FtpBusy = true;
            result = DownloadFile(boxName, target, true);
            FtpBusy = false;
        } else {
            result = Ftp::TransferEngine::makeEmptyFile(target);
            if (!result.ok())
                ShowNotice(result.reason);
        }
        if (result.status == Ftp::TransferResult::Failed)
            logLine(MemoFTP, QStringLiteral("Download canceled!"));
        item->setSelected(false);
    }
    AbortRequested = false;
    FtpBusy = false;
    UpdateFileList();
}

void TForm1::FTPUploadClick()
{
    if (FtpBusy)
        return;
    if (!FtpConnected) {
        ShowNotice(QStringLiteral("FTP not connected"));
        return;
    }
    OverwriteQuestion question(dialogOf<TOverwriteDlg>(this), false);
    AbortRequested = false;
    QStringList names; // the local list may be rebuilt meanwhile; walk by name
    for (int i = 0; i < LocalFTP->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LocalFTP->topLevelItem(i);
        if (row->isSelected() && row->text(0) != dotDot)
            names.append(row->text(0));
    }
    const QString folder = LocalFolder();
    for (const QString &name : names) {
        if (AbortRequested)
            break;
        const QString path = QDir(folder).filePath(name);
        const auto deselect = [this, &name] {
            for (int i = 0; i < LocalFTP->topLevelItemCount(); ++i) {
                if (LocalFTP->topLevelItem(i)->text(0) == name)
                    LocalFTP->topLevelItem(i)->setSelected(false);
            }
        };
        // Names sent to the box must stay one component there.
        if (!Ftp::isSafePathComponent(name)) {
            logLine(MemoFTP, QStringLiteral("Skipped, not a usable box name: ") + name);
            deselect();
            continue;
        }
        const QByteArray boxName = Ftp::localNameToBox(name);
        const QFileInfo info(path);
        if (info.isDir()) {
            Ftp::TransferJob job;
            job.kind = Ftp::TransferJob::UploadFolder;
            job.remoteName = boxName;
            job.localPath = folder;
            job.localName = name;
            RunTransfer(job);
            deselect();
            RefreshRemoteList();
            continue;
        }
        if (!info.isFile()) { // vanished meanwhile
            deselect();
            RefreshRemoteList();
            continue;
        }
        if (RemoteList.indexOf(boxName) >= 0 && !question.confirm(name))
            continue; // stays selected
        FtpBusy = true;
        const Ftp::TransferResult result = UploadFile(path, boxName, false);
        FtpBusy = false;
        if (result.status == Ftp::TransferResult::Failed)
            logLine(MemoFTP, QStringLiteral("Upload canceled!"));
        deselect();
        RefreshRemoteList();
    }
    AbortRequested = false;
    FtpBusy = false;
}

// ---- remote context menu

void TForm1::PopupFTPPopup()
{
    const QList<int> rows = selectedRows(ListFTP);
    if (rows.isEmpty() || rows.first() >= RemoteList.size()
        || RemoteList.at(rows.first()).EntryName == dotDot) {
        for (QAction *action : {FTPView1, FTPEdit1, Rename1, Delete1, Attributes1})
            action->setEnabled(false);
        NewFolder1->setEnabled(true);
        return;
    }
    const DIR_ENTRY &first = RemoteList.at(rows.first());
    const bool single = rows.size() == 1;
    FTPView1->setEnabled(single && first.EntryKind == Ftp::entryFile);
    FTPEdit1->setEnabled(single && first.EntryKind == Ftp::entryFile);
    Rename1->setEnabled(single && !first.EntryName.contains(QLatin1String(" -> ")));
    Delete1->setEnabled(true);
    Attributes1->setEnabled(true);
    NewFolder1->setEnabled(rows.size() <= 1);
}

namespace {

// The first selected row of the remote list that is an entry other than "..", or -1.
int firstSelectedEntry(QTreeWidget *list, const Ftp::RemoteListing &listing)
{
    const QList<int> rows = selectedRows(list);
    if (rows.isEmpty() || rows.first() >= listing.size()
        || listing.at(rows.first()).EntryName == dotDot)
        return -1;
    return rows.first();
}

QTreeWidgetItem *firstSelected(QTreeWidget *list)
{
    const QList<int> rows = selectedRows(list);
    return rows.isEmpty() ? nullptr : list->topLevelItem(rows.first());
}

} // namespace

void TForm1::FTPView1Click()
{
    const int row = firstSelectedEntry(ListFTP, RemoteList);
    if (FtpBusy || row < 0)
        return;
    const QString caption = RemoteList.displayName(row);
    const QByteArray boxName = RemoteList.boxName(row);
    // SIZE first; a box that refuses it still has the listing's exact size.
    qint64 size = -1;
    if (Ftp1->size(boxName))
        size = Ftp1->sizeResult();
    if (size < 0)
        size = static_cast<qint64>(RemoteList.at(row).EntrySize);
    if (size > viewLimit) {
        ShowNotice(QStringLiteral("Size > 1 MByte"));
        return;
    }
    const bool edit = m_editRemote;
    const QString temp = AppDir + QStringLiteral("view.tmp");
    QFile::remove(temp); // a stale copy must not stand in for a failed download
    AbortRequested = false;
    // Whatever SIZE said, the download stops past the limit.
    const Ftp::TransferResult fetched = DownloadFile(boxName, temp, true, viewLimit);
    if (fetched.ok() && QFileInfo::exists(temp)) {
        TEditorFrm *editor = dialogOf<TEditorFrm>(this);
        editor->EditorTitle = caption;
        editor->EditorFile = temp;
        editor->ViewOnly = !edit;
        if (editor->exec() == QDialog::Accepted && edit
            && AskYesNo(caption + GetText(QStringLiteral("ReplaceShure")))) {
            AbortRequested = false;
            UploadFile(temp, boxName, false);
        }
    }
    QFile::remove(temp);
}

void TForm1::FTPEdit1Click()
{
    m_editRemote = true;
    const auto reset = qScopeGuard([this] { m_editRemote = false; });
    FTPView1Click();
}

void TForm1::Rename1Click()
{
    const int row = firstSelectedEntry(ListFTP, RemoteList);
    if (row < 0)
        return;
    QTreeWidgetItem *item = ListFTP->topLevelItem(row);
    ListFTP->setCurrentItem(item);
    ListFTP->editItem(item, 0);
}

void TForm1::Delete1Click()
{
    if (FtpBusy)
        return;
    if (!FtpConnected) {
        // The list may be stale: a name in it could stand for another folder's file.
        ShowNotice(QStringLiteral("FTP not connected"));
        return;
    }
    OverwriteQuestion question(dialogOf<TOverwriteDlg>(this), true);
    AbortRequested = false;
    for (int i = 0; i < ListFTP->topLevelItemCount() && i < RemoteList.size() && !AbortRequested;) {
        QTreeWidgetItem *item = ListFTP->topLevelItem(i);
        const DIR_ENTRY entry = RemoteList.at(i);
        if (!item->isSelected() || entry.EntryName == dotDot
            || !question.confirm(RemoteList.displayName(i))) {
            ++i;
            continue;
        }
        if (entry.EntryKind == Ftp::entryFolder) {
            Ftp::TransferJob job;
            job.kind = Ftp::TransferJob::DeleteFolder;
            job.remoteName = RemoteList.boxName(i);
            RunTransfer(job);
            ++i; // the row stays until the list is re-read
            continue;
        }
        QByteArray name = RemoteList.boxName(i);
        const qsizetype arrow = name.indexOf("->");
        if (entry.EntryKind == Ftp::entryLink && arrow >= 0)
            name = name.left(arrow).chopped(arrow > 0 && name.at(arrow - 1) == ' ' ? 1 : 0);
        DeleteDone = false;
        Ftp1->dele(name);
        if (DeleteDone && Ftp1->lastResult() == Ftp::FtpClient::Result::Ok) {
            RemoteList.removeAt(i);
            delete ListFTP->takeTopLevelItem(i); // the next row moves into its place
        } else {
            ++i;
        }
    }
    AbortRequested = false;
    RefreshRemoteList();
}

void TForm1::Attributes1Click()
{
    const int row = firstSelectedEntry(ListFTP, RemoteList);
    if (FtpBusy || row < 0)
        return;
    QTreeWidgetItem *item = ListFTP->topLevelItem(row);
    TAttributeDlg *dialog = dialogOf<TAttributeDlg>(this);
    dialog->AttrValue = item->text(2);
    if (dialog->exec() != QDialog::Accepted)
        return;
    Ftp1->quote("SITE chmod " + dialog->AttrValue.toLatin1() + ' ' + RemoteList.boxName(row));
    item->setText(2, dialog->AttrValue);
}

void TForm1::NewFolder1Click()
{
    if (FtpBusy)
        return;
    TEditDlg *dialog = dialogOf<TEditDlg>(this);
    dialog->Label1->setText(GetText(QStringLiteral("NewPath")));
    dialog->Edit1->clear();
    if (dialog->exec() != QDialog::Accepted)
        return;
    Ftp1->mkd(Ftp::localNameToBox(dialog->Edit1->text()));
    RefreshRemoteList();
}

// ---- local context menu

namespace {

// The ".." row heads the list unless the folder is a root; it is the list's first row.
bool firstRowSelected(QTreeWidget *list)
{
    return list->topLevelItemCount() > 0 && list->topLevelItem(0)->text(0) == dotDot
           && list->topLevelItem(0)->isSelected();
}

QStringList selectedLocalPaths(QTreeWidget *list)
{
    QStringList paths;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->isSelected() && item->text(0) != dotDot)
            paths.append(item->data(0, pathRole).toString());
    }
    return paths;
}

} // namespace

void TForm1::PopupFTP2Popup()
{
    const QList<QTreeWidgetItem *> selected = LocalFTP->selectedItems();
    if (selected.isEmpty()) {
        for (QAction *action :
             {FTPOpen2, FTPView2, FTPEdit2, Rename2, Delete2, Cut2, Copy2, Paste2, Attribute2})
            action->setEnabled(false);
        NewFolder2->setEnabled(true);
        return;
    }
    const bool single = selected.size() == 1;
    const bool first = firstRowSelected(LocalFTP);
    const bool folder = selected.first()->data(0, isDirRole).toBool();
    FTPView2->setEnabled(single && !first && !folder);
    FTPEdit2->setEnabled(single && !first && !folder);
    Rename2->setEnabled(single && !first);
    for (QAction *action : {FTPOpen2, Delete2, Cut2, Copy2, Attribute2})
        action->setEnabled(!first);
    Paste2->setEnabled(!LocalClipboard.isEmpty());
    NewFolder2->setEnabled(selected.size() <= 1);
}

void TForm1::FTPOpen2Click()
{
    for (const QString &path : selectedLocalPaths(LocalFTP)) {
        if (OpenLocalFile)
            OpenLocalFile(path);
    }
}

void TForm1::FTPView2Click()
{
    const QStringList paths = selectedLocalPaths(LocalFTP);
    if (paths.isEmpty())
        return;
    const QFileInfo info(paths.first());
    if (!info.isFile()) {
        ShowNotice(GetText(QStringLiteral("CantOpen")));
        return;
    }
    TEditorFrm *editor = dialogOf<TEditorFrm>(this);
    editor->EditorTitle = info.fileName();
    editor->EditorFile = info.absoluteFilePath();
    editor->ViewOnly = !m_editLocal;
    editor->exec();
    UpdateFileList();
}

void TForm1::FTPEdit2Click()
{
    m_editLocal = true;
    const auto reset = qScopeGuard([this] { m_editLocal = false; });
    FTPView2Click();
}

void TForm1::Rename2Click()
{
    QTreeWidgetItem *item = firstSelected(LocalFTP);
    if (!item || item->text(0) == dotDot)
        return;
    LocalFTP->setCurrentItem(item);
    LocalFTP->editItem(item, 0);
}

void TForm1::Delete2Click()
{
    const QStringList paths = selectedLocalPaths(LocalFTP);
    if (paths.isEmpty())
        return;
    const QString question
        = paths.size() == 1
              ? QStringLiteral("\"%1\" löschen?").arg(QFileInfo(paths.first()).fileName())
              : QStringLiteral("%1 Einträge löschen?").arg(paths.size());
    if (!AskYesNo(question))
        return;
    for (const QString &path : paths) {
        if (!Ftp::LocalFileOps::removeRecursively(path))
            logLine(MemoFTP, QStringLiteral("Delete failed: ") + path);
    }
    LocalClipboard.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
    UpdateFileList();
}

void TForm1::Cut2Click()
{
    LocalClipboard = selectedLocalPaths(LocalFTP);
    LocalClipboardCut = true;
}

void TForm1::Copy2Click()
{
    LocalClipboard = selectedLocalPaths(LocalFTP);
    LocalClipboardCut = false;
}

void TForm1::Paste2Click()
{
    OverwriteQuestion question(dialogOf<TOverwriteDlg>(this), false);
    const QString folder = LocalFolder();
    for (const QString &source : LocalClipboard) {
        const QFileInfo info(source);
        const QString target = QDir(folder).filePath(info.fileName());
        if (!info.exists() || QFileInfo(target) == info)
            continue; // gone, or pasted onto itself
        if (QFileInfo::exists(target) && !question.confirm(info.fileName()))
            continue;
        QString error;
        if (!Ftp::LocalFileOps::paste(source, folder, LocalClipboardCut, &error))
            logLine(MemoFTP, QStringLiteral("Paste failed: ") + error);
    }
    if (LocalClipboardCut)
        LocalClipboard.clear(); // the sources are gone
    UpdateFileList();
}

void TForm1::Attribute2Click()
{
    const QStringList paths = selectedLocalPaths(LocalFTP);
    if (paths.isEmpty())
        return;
    TAttributeDlg *dialog = dialogOf<TAttributeDlg>(this);
    dialog->AttrValue = Ftp::LocalFileOps::permissionDigits(QFileInfo(paths.first()).permissions());
    if (dialog->exec() != QDialog::Accepted)
        return;
    for (const QString &path : paths) {
        QString error;
        if (!Ftp::LocalFileOps::setPermissionDigits(path, dialog->AttrValue, &error))
            logLine(MemoFTP, error);
    }
    UpdateFileList();
}

void TForm1::NewFolder2Click()
{
    TEditDlg *dialog = dialogOf<TEditDlg>(this);
    dialog->Label1->setText(GetText(QStringLiteral("NewPath")));
    dialog->Edit1->clear();
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QString name = dialog->Edit1->text().trimmed();
    if (!Ftp::LocalFileOps::makeFolder(LocalFolder(), name))
        logLine(MemoFTP, QStringLiteral("New folder failed: ") + name);
    UpdateFileList();
}
