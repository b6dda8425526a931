// The commander page of the main window: the remote list of the main FTP session with its
// navigation and file operations, the local file list, and the transfer buttons between them.

#include "ftpclient.h"
#include "languagedispatcher.h"
#include "languagetable.h"
#include "listingparser.h"
#include "messagebox.h"
#include "tattributedlg.h"
#include "teditdlg.h"
#include "teditorfrm.h"
#include "textconv.h"
#include "tform1.h"
#include "toverwritedlg.h"
#include "tupdowndlg.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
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

#include <algorithm>
#include <cstdlib>

namespace {

// Data kept on the rows beside their texts.
constexpr int kindRole = Qt::UserRole;        // remote: 0 folder, 2 link, 4 file
constexpr int captionRole = Qt::UserRole + 1; // remote and local: the name before an edit
constexpr int sizeRole = Qt::UserRole + 2;    // remote: exact size in bytes
constexpr int pathRole = Qt::UserRole + 3;    // local: full path
constexpr int isDirRole = Qt::UserRole + 4;   // local: a folder (or the ".." row)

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

int kindOf(const QTreeWidgetItem *item)
{
    return item->data(0, kindRole).toInt();
}

QString boxToLocalName(const QString &boxName)
{
    return QString::fromLatin1(BoxTextToLocal(boxName.toLatin1()));
}

bool copyRecursively(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink())
        return QFile::copy(source, target);
    if (!QDir().mkpath(target))
        return false;
    const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!copyRecursively(QDir(source).filePath(name), QDir(target).filePath(name)))
            return false;
    }
    return true;
}

} // namespace

void TForm1::connectCommander()
{
    if (CommanderConnected)
        return;
    CommanderConnected = true;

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
        if (column == 0 && item->text(0) != item->data(0, captionRole).toString())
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
        // A refused CWD ends the same way: the unchanged folder is shown and re-read.
        if (Ftp1->pwd()) {
            const QString dir = QString::fromLatin1(BoxTextToLocal(Ftp1->dirResult()));
            FTPCurDir->setText(dir);
            logLine(MemoFTP, QStringLiteral("Moved to: ") + dir);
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

void TForm1::ParseListingLine(const QString &line)
{
    const std::optional<DIR_ENTRY> entry = Ftp::parseListingLine(line, FtpListAll);
    if (!entry)
        return;
    static const QIcon icons[] = {style()->standardIcon(QStyle::SP_DirIcon),
                                  style()->standardIcon(QStyle::SP_FileLinkIcon),
                                  style()->standardIcon(QStyle::SP_FileIcon)};
    auto *item = new QTreeWidgetItem;
    item->setText(0, entry->EntryName);
    item->setText(1, entry->EntryKind == Ftp::entryFile
                         ? QLocale().toString(static_cast<qlonglong>(entry->EntrySize))
                         : QStringLiteral("DIR"));
    item->setText(2, QString::number(entry->EntryPerm));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setIcon(0, icons[entry->EntryKind / 2]);
    item->setData(0, kindRole, entry->EntryKind);
    item->setData(0, captionRole, entry->EntryName);
    item->setData(0, sizeRole, entry->EntryKind == Ftp::entryFile ? entry->EntrySize : 0.0);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (m_pendingRows)
        m_pendingRows->append(item);
    else
        ListFTP->addTopLevelItem(item);
}

void TForm1::RefreshRemoteList()
{
    ListFTP->clear();
    const bool pendingAbort = AbortRequested; // a pending abort must not stop the listing
    AbortRequested = false;

    QBuffer listing;
    listing.open(QIODevice::WriteOnly);
    Ftp1->dir(&listing); // a failure is in the log; the list shows what came
    const QList<QByteArray> lines = listing.data().split('\n');

    // One insertion for the whole listing: row by row, a view of 40,000 rows grows slowly.
    QList<QTreeWidgetItem *> rows;
    m_pendingRows = &rows;
    for (const QByteArray &line : lines)
        ParseListingLine(QString::fromLatin1(line));
    m_pendingRows = nullptr;
    std::stable_sort(rows.begin(), rows.end(), &TForm1::ListFTPCompare);
    ListFTP->addTopLevelItems(rows);
    AbortRequested = pendingAbort;
}

bool TForm1::ListFTPCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b)
{
    const int kindA = kindOf(a);
    const int kindB = kindOf(b);
    if (kindA != kindB)
        return kindA < kindB;
    // ASCII letters folded, every other character by its code
    const QString textA = a->text(0);
    const QString textB = b->text(0);
    const qsizetype common = std::min(textA.size(), textB.size());
    for (qsizetype i = 0; i < common; ++i) {
        auto fold = [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
        };
        const char16_t x = fold(textA.at(i));
        const char16_t y = fold(textB.at(i));
        if (x != y)
            return x < y;
    }
    return textA.size() < textB.size();
}

double TForm1::ParseSizeText(const QString &text)
{
    QByteArray digits = text.left(80).toLatin1();
    digits.replace(".", "");
    return std::strtod(digits.constData(), nullptr); // stops at the first foreign character
}

qint64 TForm1::LookupRemoteSize(const QString &name, double *size)
{
    const QString wanted = name.toLower();
    for (int i = 0; i < ListFTP->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListFTP->topLevelItem(i);
        if (item->text(0) == dotDot || item->text(0).toLower() != wanted)
            continue;
        // The exact size kept on the row; the column text only reads back under "." grouping.
        const QVariant exact = item->data(0, sizeRole);
        const double value = exact.isValid() ? exact.toDouble() : ParseSizeText(item->text(1));
        if (size)
            *size = value;
        return static_cast<qint64>(value);
    }
    return -1;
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
    if (!item || !item->isSelected() || FtpBusy || !FtpConnected)
        return;
    if (kindOf(item) >= Ftp::entryFile)
        return;
    Ftp1->cwd(Ftp::linkName(item->text(0)).toLatin1()); // relative; ".." moves up
}

void TForm1::ListFTPEdited(QTreeWidgetItem *item, const QString &text)
{
    const QString old = item->data(0, captionRole).toString();
    if (text.isEmpty()) {
        QSignalBlocker block(ListFTP);
        item->setText(0, old);
        return;
    }
    Ftp1->ren(old.toLatin1(), text.toLatin1()); // the reply shows in the log
    QSignalBlocker block(ListFTP);
    item->setData(0, captionRole, text);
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
        const QFile::Permissions p = info.permissions();
        const int owner = (p & QFile::ReadOwner ? 4 : 0) + (p & QFile::WriteOwner ? 2 : 0)
                          + (p & QFile::ExeOwner ? 1 : 0);
        const int group = (p & QFile::ReadGroup ? 4 : 0) + (p & QFile::WriteGroup ? 2 : 0)
                          + (p & QFile::ExeGroup ? 1 : 0);
        const int other = (p & QFile::ReadOther ? 4 : 0) + (p & QFile::WriteOther ? 2 : 0)
                          + (p & QFile::ExeOther ? 1 : 0);
        row->setText(4, QStringLiteral("%1%2%3").arg(owner).arg(group).arg(other));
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
    bool all = false;
    AbortRequested = false;
    for (int i = 0; i < ListFTP->topLevelItemCount() && !AbortRequested; ++i) {
        QTreeWidgetItem *item = ListFTP->topLevelItem(i);
        const QString caption = item->text(0);
        if (caption == dotDot) {
            item->setSelected(false);
            continue;
        }
        if (!item->isSelected())
            continue;
        const int kind = kindOf(item);
        if (kind == Ftp::entryLink) {
            ShowNotice(caption + QStringLiteral(" is a link. Transfer not possible!"));
            continue;
        }
        // A box name is outside input: it may not climb out of the local folder.
        const QString localName = boxToLocalName(caption);
        if (!Ftp::isSafePathComponent(caption) || !Ftp::isSafePathComponent(localName)) {
            logLine(MemoFTP, QStringLiteral("Skipped, not a usable local name: ") + caption);
            item->setSelected(false);
            continue;
        }
        if (kind == Ftp::entryFolder) {
            TUpDownDlg *engine = dialogOf<TUpDownDlg>(this);
            engine->TransferJob = TUpDownDlg::JobDownloadFolder;
            engine->RemoteDir = EnsureTrailingSlash(FTPCurDir->text());
            engine->RemoteName = caption;
            engine->LocalDir = LocalFolder() + QLatin1Char('/');
            engine->LocalName = localName;
            engine->exec();
            item->setSelected(false);
            ShowLocalFolder(LocalShownFolder); // rebuilds the combo at the same folder
            continue;
        }
        const QString target = QDir(LocalFolder()).filePath(localName);
        if (!all && QFileInfo::exists(target)) {
            TOverwriteDlg *ask = dialogOf<TOverwriteDlg>(this);
            ask->DeleteMode = false;
            ask->Datei->setText(localName);
            ask->exec();
            if (ask->OverwriteAnswer == TOverwriteDlg::AnswerNo)
                continue; // stays selected
            all = ask->OverwriteAnswer == TOverwriteDlg::AnswerAll;
        }
        try {
            if (item->data(0, sizeRole).toDouble() > 0) {
                FtpBusy = true;
                DownloadFile(caption, target, true);
                FtpBusy = false;
            } else {
                // Nothing to fetch: the empty file is made here, without a data connection.
                QFile empty(target);
                if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    logLine(MemoFTP, QStringLiteral("Download canceled!"));
            }
        } catch (const std::exception &) {
            FtpBusy = false;
            logLine(MemoFTP, QStringLiteral("Download canceled!"));
        }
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
    bool all = false;
    AbortRequested = false;
    const QList<QTreeWidgetItem *> rows = [this] {
        QList<QTreeWidgetItem *> list;
        for (int i = 0; i < LocalFTP->topLevelItemCount(); ++i)
            list.append(LocalFTP->topLevelItem(i));
        return list;
    }();
    QStringList paths; // the local list may be rebuilt meanwhile; walk by name
    for (QTreeWidgetItem *row : rows) {
        if (row->isSelected() && row->text(0) != dotDot)
            paths.append(row->text(0));
    }
    const QString folder = LocalFolder();
    for (const QString &name : paths) {
        if (AbortRequested)
            break;
        const QString path = QDir(folder).filePath(name);
        auto deselect = [this, &name] {
            for (int i = 0; i < LocalFTP->topLevelItemCount(); ++i) {
                if (LocalFTP->topLevelItem(i)->text(0) == name)
                    LocalFTP->topLevelItem(i)->setSelected(false);
            }
        };
        // Names sent to the box must stay one component there, in the box's byte form.
        if (!Ftp::isSafePathComponent(name) || QString::fromLatin1(name.toLatin1()) != name) {
            logLine(MemoFTP, QStringLiteral("Skipped, not a usable box name: ") + name);
            deselect();
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir()) {
            TUpDownDlg *engine = dialogOf<TUpDownDlg>(this);
            engine->TransferJob = TUpDownDlg::JobUploadFolder;
            engine->RemoteDir = FTPCurDir->text();
            engine->RemoteName = name;
            engine->LocalName = name;
            engine->LocalDir = folder + QLatin1Char('/');
            engine->exec();
            deselect();
            RefreshRemoteList();
            continue;
        }
        if (!info.isFile()) { // vanished meanwhile
            deselect();
            RefreshRemoteList();
            continue;
        }
        if (!all) {
            bool exists = false;
            for (int i = 0; i < ListFTP->topLevelItemCount() && !exists; ++i)
                exists = boxToLocalName(ListFTP->topLevelItem(i)->text(0)) == name;
            if (exists) {
                TOverwriteDlg *ask = dialogOf<TOverwriteDlg>(this);
                ask->DeleteMode = false;
                ask->Datei->setText(name);
                ask->exec();
                if (ask->OverwriteAnswer == TOverwriteDlg::AnswerNo)
                    continue; // stays selected
                all = ask->OverwriteAnswer == TOverwriteDlg::AnswerAll;
            }
        }
        try {
            FtpBusy = true;
            UploadFile(path, name, false);
            FtpBusy = false;
        } catch (const std::exception &) {
            FtpBusy = false;
            logLine(MemoFTP, QStringLiteral("Upload canceled!"));
        }
        deselect();
        RefreshRemoteList();
    }
    AbortRequested = false;
    FtpBusy = false;
}

// ---- remote context menu

void TForm1::PopupFTPPopup()
{
    const QList<QTreeWidgetItem *> selected = ListFTP->selectedItems();
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < ListFTP->topLevelItemCount() && !first; ++i) {
        if (ListFTP->topLevelItem(i)->isSelected())
            first = ListFTP->topLevelItem(i);
    }
    if (!first || first->text(0) == dotDot) {
        for (QAction *action : {FTPView1, FTPEdit1, Rename1, Delete1, Attributes1})
            action->setEnabled(false);
        NewFolder1->setEnabled(true);
        return;
    }
    const bool single = selected.size() == 1;
    FTPView1->setEnabled(single && kindOf(first) == Ftp::entryFile);
    FTPEdit1->setEnabled(single && kindOf(first) == Ftp::entryFile);
    Rename1->setEnabled(single && !first->text(0).contains(QLatin1String(" -> ")));
    Delete1->setEnabled(true);
    Attributes1->setEnabled(true);
    NewFolder1->setEnabled(selected.size() <= 1);
}

namespace {

QTreeWidgetItem *firstSelected(QTreeWidget *list)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            return list->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

void TForm1::FTPView1Click()
{
    QTreeWidgetItem *item = firstSelected(ListFTP);
    if (FtpBusy || !item || item->text(0) == dotDot)
        return;
    const QString caption = item->text(0);
    Ftp1->size(caption.toLatin1());
    if (Ftp1->sizeResult() > viewLimit) {
        ShowNotice(QStringLiteral("Size > 1 MByte"));
        return;
    }
    const bool edit = m_editRemote;
    const QString temp = AppDir + QStringLiteral("view.tmp");
    QFile::remove(temp); // a stale copy must not stand in for a failed download
    AbortRequested = false;
    DownloadFile(caption, temp, true);
    if (QFileInfo::exists(temp)) {
        TEditorFrm *editor = dialogOf<TEditorFrm>(this);
        editor->EditorTitle = caption;
        editor->EditorFile = temp;
        editor->ViewOnly = !edit;
        if (editor->exec() == QDialog::Accepted && edit
            && AskYesNo(caption + GetText(QStringLiteral("ReplaceShure")))) {
            AbortRequested = false;
            UploadFile(temp, boxToLocalName(caption), false);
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
    QTreeWidgetItem *item = firstSelected(ListFTP);
    if (!item || item->text(0) == dotDot)
        return;
    ListFTP->setCurrentItem(item);
    ListFTP->editItem(item, 0);
}

void TForm1::Delete1Click()
{
    if (FtpBusy)
        return;
    bool all = false;
    AbortRequested = false;
    for (int i = 0; i < ListFTP->topLevelItemCount() && !AbortRequested;) {
        QTreeWidgetItem *item = ListFTP->topLevelItem(i);
        const QString caption = item->text(0);
        if (!item->isSelected() || caption == dotDot) {
            ++i;
            continue;
        }
        if (!all) {
            TOverwriteDlg *ask = dialogOf<TOverwriteDlg>(this);
            ask->DeleteMode = true;
            ask->Datei->setText(caption);
            ask->exec();
            if (ask->OverwriteAnswer == TOverwriteDlg::AnswerNo) {
                ++i;
                continue;
            }
            all = ask->OverwriteAnswer == TOverwriteDlg::AnswerAll;
        }
        if (kindOf(item) == Ftp::entryFolder) {
            TUpDownDlg *engine = dialogOf<TUpDownDlg>(this);
            engine->TransferJob = TUpDownDlg::JobDeleteFolder;
            engine->RemoteDir = FTPCurDir->text();
            engine->RemoteName = caption;
            engine->exec();
            ++i; // the row stays until the list is re-read
            continue;
        }
        QString name = caption;
        const qsizetype arrow = name.indexOf(QLatin1String("->"));
        if (kindOf(item) == Ftp::entryLink && arrow >= 0)
            name = name.left(arrow).chopped(arrow > 0 && name.at(arrow - 1) == ' ' ? 1 : 0);
        DeleteDone = false;
        Ftp1->dele(name.toLatin1());
        if (DeleteDone)
            delete ListFTP->takeTopLevelItem(i); // the next row moves into its place
        else
            ++i;
    }
    AbortRequested = false;
    RefreshRemoteList();
}

void TForm1::Attributes1Click()
{
    QTreeWidgetItem *item = firstSelected(ListFTP);
    if (FtpBusy || !item || item->text(0) == dotDot)
        return;
    TAttributeDlg *dialog = dialogOf<TAttributeDlg>(this);
    dialog->AttrValue = item->text(2);
    if (dialog->exec() != QDialog::Accepted)
        return;
    Ftp1->quote("SITE chmod " + dialog->AttrValue.toLatin1() + ' ' + item->text(0).toLatin1());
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
    Ftp1->mkd(dialog->Edit1->text().toLatin1());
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
        const QFileInfo info(path);
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                               : QFile::remove(path);
        if (!removed)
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
    bool all = false;
    const QString folder = LocalFolder();
    for (const QString &source : LocalClipboard) {
        const QFileInfo info(source);
        const QString target = QDir(folder).filePath(info.fileName());
        if (!info.exists() || QFileInfo(target) == info)
            continue; // gone, or pasted onto itself
        if (info.isDir()
            && (folder + QLatin1Char('/')).startsWith(info.absoluteFilePath() + QLatin1Char('/'))) {
            logLine(MemoFTP, QStringLiteral("Cannot paste a folder into itself: ") + source);
            continue;
        }
        if (QFileInfo::exists(target)) {
            if (!all) {
                TOverwriteDlg *ask = dialogOf<TOverwriteDlg>(this);
                ask->DeleteMode = false;
                ask->Datei->setText(info.fileName());
                ask->exec();
                if (ask->OverwriteAnswer == TOverwriteDlg::AnswerNo)
                    continue;
                all = ask->OverwriteAnswer == TOverwriteDlg::AnswerAll;
            }
            const QFileInfo old(target);
            if (old.isDir() && !old.isSymLink() ? !QDir(target).removeRecursively()
                                                : !QFile::remove(target)) {
                logLine(MemoFTP, QStringLiteral("Paste failed: ") + target);
                continue;
            }
        }
        bool done = false;
        if (LocalClipboardCut)
            done
                = QFile::rename(source, target)
                  || (copyRecursively(source, target)
                      && (info.isDir() ? QDir(source).removeRecursively() : QFile::remove(source)));
        else
            done = copyRecursively(source, target);
        if (!done)
            logLine(MemoFTP, QStringLiteral("Paste failed: ") + source);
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
    const QFile::Permissions p = QFileInfo(paths.first()).permissions();
    auto digit = [p](QFile::Permission r, QFile::Permission w, QFile::Permission x) {
        return QChar('0' + (p & r ? 4 : 0) + (p & w ? 2 : 0) + (p & x ? 1 : 0));
    };
    TAttributeDlg *dialog = dialogOf<TAttributeDlg>(this);
    dialog->AttrValue = QString(digit(QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner))
                        + digit(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup)
                        + digit(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther);
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QString value = dialog->AttrValue;
    auto bits
        = [&value](int column, QFile::Permission r, QFile::Permission w, QFile::Permission x) {
              const int d = value.at(column).unicode() - '0';
              QFile::Permissions result;
              if (d & 4)
                  result |= r;
              if (d & 2)
                  result |= w;
              if (d & 1)
                  result |= x;
              return result;
          };
    const QFile::Permissions wanted
        = bits(0, QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner)
          | bits(0, QFile::ReadUser, QFile::WriteUser, QFile::ExeUser)
          | bits(1, QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup)
          | bits(2, QFile::ReadOther, QFile::WriteOther, QFile::ExeOther);
    for (const QString &path : paths) {
        if (!QFile::setPermissions(path, wanted))
            logLine(MemoFTP, QStringLiteral("Attributes not set: ") + path);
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
    if (!Ftp::isSafePathComponent(name) || !QDir(LocalFolder()).mkdir(name))
        logLine(MemoFTP, QStringLiteral("New folder failed: ") + name);
    UpdateFileList();
}
