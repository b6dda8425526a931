// The Recordings page: the tree of the box's recording index, downloads of movies and of the
// download list, and the two writers of the index (editor, rebuild). The index format, the
// look-ups and the plans are plain code (recindex, recfiles, recedit); this file moves the
// data between them, the main FTP session and the widgets.

#include "recordings/recordingsarea.h"

#include "app/messagebox.h"
#include "app/owndialog.h"
#include "ftp/ftpclient.h"
#include "ftp/listingparser.h"
#include "ftp/overwritequestion.h"
#include "ftp/remotelisting.h"
#include "ftp/tgetpathdlg.h"
#include "ftp/toverwritedlg.h"
#include "i18n/languagedispatcher.h"
#include "i18n/languagetable.h"
#include "recordings/recedit.h"
#include "recordings/treceditdlg.h"
#include "ui_recordingspage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>

using namespace Recordings;

namespace {

constexpr int rootImage = 0;
// An index larger than this is no index a box writes.
constexpr qint64 maxIndexSize = 64 * 1024 * 1024;

QString shown(const QByteArray &boxText)
{
    return Ftp::boxNameToDisplay(boxText);
}

// Every "/" at the end goes, but a lone "/" stays. For example, "/hdd/movie//" gives "/hdd/movie",
// and "/" stays "/". This lets PWD's answer compare equal to the configured folder however either
// is written.
QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

// What enterFolder hands back and leaveFolder needs in order to return the session to where it
// stood before.
struct RecordingsArea::Folder
{
    QByteArray path;     // the recordings folder, as PWD named it
    QByteArray previous; // where the session stood
};

// The recordings folder through the main session (renames, deletes, SIZE) and the transfer
// engine (uploads). The session stands in the folder while the object is used.
class RecordingsArea::BoxFolder : public RemoteFolder
{
public:
    // Holds only the area pointer, so the area must outlive the object. RecEditBtnClick and
    // RecPanicClick make it on the stack for the length of one edit or rebuild.
    explicit BoxFolder(RecordingsArea *area)
        : m_area(area)
    {}
    // Sets the shared ftpBusy flag around the transfer, so busy() and updateActions see the engine
    // at work while the upload runs.
    bool upload(const QString &localPath, const QByteArray &name) override
    {
        *m_area->m_deps.ftpBusy = true;
        const Ftp::TransferResult result = m_area->m_deps.uploadFile(localPath, name, false);
        *m_area->m_deps.ftpBusy = false;
        return result.ok();
    }
    // SIZE is tried first. A refused command or a negative answer falls back to a fresh LIST. That
    // listing's size() also matches a name that differs in ASCII case only, and gives -1 when the
    // file is missing or the LIST fails.
    qint64 remoteSize(const QByteArray &name) override
    {
        if (m_area->m_ftp->size(name) && m_area->m_ftp->sizeResult() >= 0)
            return m_area->m_ftp->sizeResult();
        // A server without SIZE: a fresh listing says it.
        const std::optional<ListingIndex> listing = m_area->listFolder();
        return listing ? listing->size(name) : -1;
    }
    // Acts on names relative to the session's current folder, which is the recordings folder while
    // the object is used.
    bool rename(const QByteArray &from, const QByteArray &to) override
    {
        return m_area->m_ftp->ren(from, to);
    }
    bool remove(const QByteArray &name) override { return m_area->m_ftp->dele(name); }

private:
    RecordingsArea *m_area;
};

// The page widget starts without a parent, so the destructor decides who deletes it.
// FileSystemType is a replaceable function object that defaults to fileSystemTypeOf. setUpPage
// must come first, because connectHandlers connects to the widgets and actions it creates.
RecordingsArea::RecordingsArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ftp(dependencies.session)
    , m_ui(std::make_unique<Ui::RecordingsPage>())
    , m_page(new QWidget)
{
    FileSystemType = [](const QString &path) { return fileSystemTypeOf(path); };
    setUpPage();
    connectHandlers();
}

RecordingsArea::~RecordingsArea()
{
    // Once the page is placed in another widget, that parent owns it and deletes it; only a page
    // that never got a parent is deleted here.
    if (!m_page->parent())
        delete m_page;
}

void RecordingsArea::setUpPage()
{
    m_ui->setupUi(m_page);
    // The download list gets the tooltip background colour, and the folder button shows only the
    // standard open-folder icon.
    QPalette tip = m_ui->RecBatchDL->palette();
    tip.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    m_ui->RecBatchDL->setPalette(tip);
    m_ui->GetRecPath->setIcon(m_page->style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_ui->GetRecPath->setText({});
    // The popup menu is a child of the tree, so the tree deletes it. Its two actions are enabled
    // one at a time by PopupRecPopup.
    m_popup = new QMenu(m_ui->RecList);
    m_popup->setObjectName(QStringLiteral("PopupRec"));
    m_addRecList = m_popup->addAction(QStringLiteral("Zur Download Liste hinzufügen"));
    m_addRecList->setObjectName(QStringLiteral("AddRecList"));
    m_delRecList = m_popup->addAction(QStringLiteral("Aus Download Liste entfernen"));
    m_delRecList->setObjectName(QStringLiteral("DelRecList"));
    // A folder of this machine: the stored one may be a path of another system.
    m_ui->MoviePath->setText(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

void RecordingsArea::connectHandlers()
{
    connect(m_ui->ReloadRecordings, &QPushButton::clicked, this,
            &RecordingsArea::ReloadRecordingsClick);
    connect(m_ui->RecList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { RecListChange(current); });
    // PopupRecPopup runs before the menu opens, so the enabled action matches the node under the
    // pointer.
    connect(m_ui->RecList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Any mouse button selects the node under the pointer, so the menu acts on it.
        if (QTreeWidgetItem *item = m_ui->RecList->itemAt(pos))
            m_ui->RecList->setCurrentItem(item);
        PopupRecPopup();
        m_popup->popup(m_ui->RecList->viewport()->mapToGlobal(pos));
    });
    connect(m_ui->RecLoad, &QPushButton::clicked, this, [this] { RecLoadClick(); });
    connect(m_ui->GetRecPath, &QPushButton::clicked, this, &RecordingsArea::GetRecPathClick);
    connect(m_addRecList, &QAction::triggered, this, &RecordingsArea::AddRecListClick);
    connect(m_delRecList, &QAction::triggered, this, &RecordingsArea::DelRecListClick);
    connect(m_ui->ClearRecDL, &QPushButton::clicked, this, &RecordingsArea::ClearRecDLClick);
    connect(m_ui->RecLoadListe, &QPushButton::clicked, this, &RecordingsArea::RecLoadListeClick);
    connect(m_ui->RecEditBtn, &QPushButton::clicked, this, &RecordingsArea::RecEditBtnClick);
    connect(m_ui->RecPanic, &QPushButton::clicked, this, &RecordingsArea::RecPanicClick);
    // Connecting or closing the session changes which action buttons may be used.
    connect(m_ftp, &Ftp::FtpClient::sessionConnected, this, &RecordingsArea::updateActions);
    connect(m_ftp, &Ftp::FtpClient::sessionClosed, this, &RecordingsArea::updateActions);
}

QLineEdit *RecordingsArea::moviePath() const
{
    return m_ui->MoviePath;
}

// Looks the key up in the "TForm1" table. With no dispatcher or no such table the result is an
// empty string.
QString RecordingsArea::message(const QString &key) const
{
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    return table ? table->GetText(key) : QString();
}

void RecordingsArea::log(const QString &line) const
{
    // Without a log callback, lines are dropped.
    if (m_deps.log)
        m_deps.log(line);
}

bool RecordingsArea::busy() const
{
    // A download or writer in progress (m_running), a read of the index (m_loading), or a transfer
    // of the shared engine (ftpBusy) each make the page busy.
    return m_running || m_loading || *m_deps.ftpBusy;
}

void RecordingsArea::enter(bool hddConfigured)
{
    // Only the local-folder controls follow the HDD setting. The action buttons follow connection
    // and busy state in updateActions.
    m_hddConfigured = hddConfigured;
    for (QWidget *control :
         {static_cast<QWidget *>(m_ui->MoviePath), static_cast<QWidget *>(m_ui->GetRecPath),
          static_cast<QWidget *>(m_ui->RecSize)})
        control->setEnabled(hddConfigured);
    updateActions();
}

void RecordingsArea::updateActions()
{
    const bool usable = *m_deps.ftpConnected && !busy();
    for (QWidget *control :
         {static_cast<QWidget *>(m_ui->ReloadRecordings), static_cast<QWidget *>(m_ui->RecLoad),
          static_cast<QWidget *>(m_ui->RecEditBtn), static_cast<QWidget *>(m_ui->RecPanic),
          static_cast<QWidget *>(m_ui->RecVerbinden), static_cast<QWidget *>(m_ui->RecLoadListe),
          static_cast<QWidget *>(m_ui->ClearRecDL)})
        control->setEnabled(usable);
}

// ---- the recordings folder on the box

QByteArray RecordingsArea::folderPath() const
{
    // The configured folder, trimmed, converted to box bytes and stripped of trailing slashes. An
    // unset folder gives an empty path, which enterFolder refuses.
    return withoutTrailingSlash(Ftp::localNameToBox(m_deps.recordingsFolder().trimmed()));
}

std::optional<RecordingsArea::Folder> RecordingsArea::enterFolder()
{
    Folder folder;
    // The commander's current folder is recorded before anything moves, so leaveFolder can go back
    // to it.
    folder.previous = m_deps.remoteList->currentDir();
    folder.path = folderPath();
    if (!*m_deps.ftpConnected || folder.path.isEmpty())
        return std::nullopt;
    // The CWD's completion re-reads the commander's list; a refused one leaves the session
    // where it was, and that folder's files must not be taken for the recordings.
    m_ftp->cwd(folder.path);
    // PWD must succeed and name exactly the configured folder. Otherwise the session is sent back,
    // and no caller acts on a wrong folder.
    if (!m_ftp->pwd() || withoutTrailingSlash(m_ftp->dirResult()) != folder.path) {
        leaveFolder(folder);
        return std::nullopt;
    }
    return folder;
}

void RecordingsArea::leaveFolder(const Folder &folder)
{
    // Only CWDs back when connected, when a previous folder is known, and when the commander is
    // not already there. For example, when the recordings folder was the previous folder, nothing
    // is sent.
    if (*m_deps.ftpConnected && !folder.previous.isEmpty()
        && m_deps.remoteList->currentDir() != folder.previous)
        m_ftp->cwd(folder.previous);
}

std::optional<ListingIndex> RecordingsArea::listFolder()
{
    ListingIndex listing;
    // The lambda captures the local listing by reference. The connection is therefore removed
    // right after dir() returns, so no later LIST can write into a dead object.
    const QMetaObject::Connection lines
        = connect(m_ftp, &Ftp::FtpClient::listingLine, this, [&listing](const QByteArray &line) {
              if (const std::optional<DIR_ENTRY> entry = Ftp::parseListingLine(line, true)) {
                  // The ".." entry is skipped. Folders and links are added with file false and
                  // size 0, links under the name linkName gives them. Names are kept as Latin-1
                  // bytes.
                  if (entry->EntryName == QLatin1String(".."))
                      return;
                  const bool file = entry->EntryKind == Ftp::entryFile;
                  listing.add(file ? entry->EntryName.toLatin1()
                                   : Ftp::linkName(entry->EntryName).toLatin1(),
                              file && entry->sizeKnown() ? qint64(entry->EntrySize) : 0, file);
              }
          });
    const bool ok = m_ftp->dir();
    disconnect(lines);
    if (!ok)
        return std::nullopt;
    return listing;
}

std::optional<QByteArray> RecordingsArea::fetchIndex()
{
    const QString local = m_deps.appDir + QStringLiteral("recordings.epl");
    // A scope guard removes the local copy on every return. The file is still open, read and
    // returned before the guard runs at scope end.
    QFile::remove(local); // a copy of an earlier read must not stand in for this one
    const auto cleanUp = qScopeGuard([&local] { QFile::remove(local); });
    *m_deps.ftpBusy = true;
    // The download is capped at maxIndexSize, and read() takes no more than that, so an oversized
    // file cannot fill memory.
    const Ftp::TransferResult result
        = m_deps.downloadFile(indexFileName, local, true, maxIndexSize);
    *m_deps.ftpBusy = false;
    QFile file(local);
    if (!result.ok() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(maxIndexSize);
}

bool RecordingsArea::reloadOnBox()
{
    // Asks the box over HTTP to reload its index. A missing httpGet callback counts as a failure
    // and shows the same notice.
    const bool ok
        = m_deps.httpGet && m_deps.httpGet(QByteArrayLiteral("/cgi-bin/reloadRecordings"));
    if (!ok)
        ShowNotice(QStringLiteral("Reload recordings failed! Please restart Your box."));
    return ok;
}

// ---- reading the index

void RecordingsArea::ReloadRecordingsClick()
{
    if (busy())
        return;
    // Clearing the download list first keeps the batch widget in step with the entries that the
    // read is about to replace.
    ClearRecDLClick();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReadRecordings();
    QApplication::restoreOverrideCursor();
}

void RecordingsArea::ReadRecordings()
{
    // With no folder given, readIndex enters the recordings folder itself and leaves it again
    // afterwards.
    readIndex(nullptr);
}

// With `entered`, the session stands in the recordings folder already and stays there.
void RecordingsArea::readIndex(const Folder *entered)
{
    // processEvents in the build loop below can deliver a click that reaches here again, so the
    // flag stops a nested read.
    if (m_loading)
        return; // a second read while one waits for the box
    m_loading = true;
    updateActions();
    // The guard resets m_loading and the buttons on every return, including the early one when the
    // index is missing.
    const auto done = qScopeGuard([this] {
        m_loading = false;
        updateActions();
    });
    QTreeWidget *tree = m_ui->RecList;
    {
        // With signals blocked, clearing the tree does not fire currentItemChanged into
        // RecListChange while m_files still describes the old tree.
        const QSignalBlocker block(tree);
        tree->clear();
    }
    m_entries.clear();
    m_files.clear();
    m_listing = {};
    m_selSize = 0;
    *m_deps.abortRequested = false;
    const QStyle *style = m_page->style();
    auto *root = new QTreeWidgetItem(tree, {message(QStringLiteral("RecMovies"))});
    root->setIcon(0, style->standardIcon(QStyle::SP_DriveHDIcon));

    std::optional<Folder> own;
    if (!entered)
        own = enterFolder();
    // The caller's folder, the one entered here, or null when entering failed. Null leaves listing
    // and data empty.
    const Folder *folder = entered ? entered : (own ? &*own : nullptr);
    std::optional<ListingIndex> listing;
    std::optional<QByteArray> data;
    if (folder)
        listing = listFolder();
    // The index is fetched only when the fresh listing holds it as a file. The folder entered here
    // is left before parsing; a caller's folder stays entered.
    if (listing && listing->containsFile(indexFileName))
        data = fetchIndex();
    if (own)
        leaveFolder(*own);
    // This notice covers a failed CWD, a failed LIST, a missing index and a failed download alike.
    // The tree then holds only the root.
    if (!data) {
        ShowNotice(QStringLiteral("recordings.epl not found!"));
        return;
    }
    // Data only exists when a folder was entered and listed, so both the listing and the folder
    // pointer are valid here.
    m_listing = std::move(*listing);
    m_readFolder = folder->path;
    const RecIndex index = parseIndex(*data);
    // An index without a "#NAME" line keeps the translated root title, stored as UTF-8, for the
    // next write.
    m_listName = index.hasName ? index.name : message(QStringLiteral("RecMovies")).toUtf8();
    m_entries = index.entries;

    const QIcon movieIcon = style->standardIcon(QStyle::SP_MediaPlay);
    const QIcon fileIcon = style->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> movies;
    movies.reserve(m_entries.size());
    m_files.reserve(m_entries.size());
    // One movie node per entry, in index order. The root child index therefore equals the index
    // into m_entries and m_files, and movieIndexOf relies on that.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const REC_ENTRY &entry = m_entries.at(i);
        MovieFiles files = movieFiles(entry, m_readFolder, m_listing);
        auto *movie = new QTreeWidgetItem({shown(entry.Description)});
        movie->setIcon(0, movieIcon);
        const QString path = shown(entry.Path);
        auto *main = new QTreeWidgetItem(movie, {path});
        main->setIcon(0, fileIcon);
        // files.files[0] is the main file; each further one becomes a child named after the full
        // box path. For example, part 2 of "/hdd/movie/a.ts" shows as "/hdd/movie/a.ts.002".
        for (int part = 1; part < files.files.size(); ++part) {
            auto *item = new QTreeWidgetItem(
                movie, {path + QLatin1Char('.') + QString::number(part).rightJustified(3, u'0')});
            item->setIcon(0, fileIcon);
        }
        movies.append(movie);
        m_files.append(std::move(files));
        // Events are processed after every 256 entries: at i = 255, 511, and so on.
        if (i % 256 == 255)
            QCoreApplication::processEvents(); // a long index keeps the window alive
    }
    {
        const QSignalBlocker block(tree);
        // All movie nodes are added in one call under the blocker, so no change signal arrives
        // mid-build.
        root->addChildren(movies);
        if (!movies.isEmpty())
            root->setExpanded(true);
    }
    m_ui->MovieUp->setEnabled(true);
}

int RecordingsArea::movieIndexOf(QTreeWidgetItem *node) const
{
    // The root and a null node have no movie. Movie nodes are children of the root; file nodes are
    // grandchildren and map to their parent.
    if (!node || !node->parent())
        return -1;
    QTreeWidgetItem *movie = node->parent()->parent() ? node->parent() : node;
    const int index = movie->parent()->indexOfChild(movie);
    // An index beyond m_entries gives -1, so a tree and list out of step never index past the end.
    return index < m_entries.size() ? index : -1;
}

void RecordingsArea::RecListChange(QTreeWidgetItem *node)
{
    // m_selSize starts at 0, so a null node, the root or a read in progress leaves no size for
    // sizeCheckPasses.
    m_selSize = 0;
    if (!node)
        return;
    if (!node->parent()) {
        m_ui->RecSize->setText(QStringLiteral("-------"));
        return;
    }
    // While loading, m_files is still incomplete, so no size is looked up.
    if (m_loading)
        return;
    const int movie = movieIndexOf(node);
    if (movie < 0)
        return;
    const QList<QByteArray> &files = m_files.at(movie).files;
    // A file node's index among its siblings is its index into files, where 0 is the main file. A
    // movie node sums all of its files. Names the listing lacks add nothing.
    if (node->parent()->parent()) { // one file of the movie
        const int file = node->parent()->indexOfChild(node);
        m_selSize = file < files.size() ? totalSize({files.at(file)}, m_listing) : 0;
    } else {
        m_selSize = totalSize(files, m_listing);
    }
    m_ui->RecSize->setText(formatSize(m_selSize));
}

// ---- downloads

QString RecordingsArea::targetFolder() const
{
    const QString path = m_ui->MoviePath->text().trimmed();
    // Only an absolute, existing folder counts; anything else gives an empty string, which callers
    // treat as no target. cleanPath normalises, for example "/home/u/Movies/" to "/home/u/Movies".
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isDir())
        return {};
    return QDir::cleanPath(path);
}

bool RecordingsArea::sizeCheckPasses(const QString &folder)
{
    // The check relies on m_selSize as the last RecListChange left it. Callers therefore refresh
    // the selection first.
    const QString type = FileSystemType(folder);
    const qint64 limit = sizeLimitFor(type);
    // A limit of 0 means no limit. A size equal to the limit passes. For example, on FAT a
    // selection of 4294967296 bytes exceeds 4294967295 and is refused.
    if (limit != 0 && limit < m_selSize) {
        ShowNotice(sizeLimitMessage(type, limit));
        return false;
    }
    return true;
}

bool RecordingsArea::RecLoadClick()
{
    QTreeWidgetItem *node = m_ui->RecList->currentItem();
    if (!node || !node->parent() || busy() || !*m_deps.ftpConnected)
        return false; // the root: nothing (its children are movies, not files)
    const QString folder = targetFolder();
    if (folder.isEmpty()) {
        ShowNotice(message(QStringLiteral("NoPath")));
        return false;
    }
    const int movie = movieIndexOf(node);
    if (movie < 0)
        return false;
    // A movie node gives -1, meaning the whole movie; a file node gives its index among the
    // movie's files.
    const int file = node->parent()->parent() ? node->parent()->indexOfChild(node) : -1;
    // Refreshes m_selSize for this node before downloadMovie's size check.
    RecListChange(node);
    return downloadMovie(movie, file, folder);
}

// One movie (file < 0) or one of its files into `folder`; true when the user aborted.
bool RecordingsArea::downloadMovie(int movie, int file, const QString &folder)
{
    const MovieFiles &files = m_files.at(movie);
    // A movie whose name would leave the folder is never fetched, and it does not count as an
    // abort.
    if (!files.name) {
        log(QStringLiteral("Skipped, the name leaves the folder: ")
            + shown(m_entries.at(movie).Path));
        return false;
    }
    // Joining happens only for a whole movie with RecVerbinden checked. All parts then go into one
    // local file named after the main file, so only a joined download is checked against the size
    // limit.
    const bool joined = file < 0 && m_ui->RecVerbinden->isChecked();
    if (joined && !sizeCheckPasses(folder))
        return false;
    // The names are relative to the recordings folder, so the session must stand in it for the
    // transfers.
    const std::optional<Folder> entered = enterFolder();
    if (!entered) {
        log(QStringLiteral("Cannot enter ") + shown(folderPath()));
        return false;
    }
    m_running = true;
    updateActions();
    OverwriteQuestion question(ownDialog<TOverwriteDlg>(m_deps.dialogOwner, m_deps.translate),
                               false);
    *m_deps.abortRequested = false;
    const QList<QByteArray> names
        = file < 0 ? files.files : QList<QByteArray>{files.files.at(file)};
    // For a joined download this first name stays the target for every part.
    QString localName = shown(names.first());
    bool failed = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!joined)
            localName = shown(names.at(i));
        // A name that is not one safe local component ends the download, together with its
        // remaining parts.
        if (!Ftp::isSafePathComponent(localName)) {
            log(QStringLiteral("Skipped, not a usable local name: ") + localName);
            break;
        }
        const QString target = QDir(folder).filePath(localName);
        // The overwrite question is asked for the first file of a joined download, since later
        // parts go into the same target, or else for each file. It is not asked once
        // question.all() holds. Declining ends the loop.
        if ((i == 0 || !joined) && !question.all() && QFileInfo::exists(target)
            && !question.confirm(localName))
            break;
        *m_deps.abortRequested = false;
        *m_deps.ftpBusy = true;
        const Ftp::TransferResult result = m_deps.downloadFile(names.at(i), target, !joined, -1);
        *m_deps.ftpBusy = false;
        // Separate files go on with the next part after a failure; a joined download stops at the
        // check below.
        if (result.status == Ftp::TransferResult::Failed) {
            log(QStringLiteral("Download canceled!"));
            failed = true;
        }
        if (*m_deps.abortRequested || (failed && joined))
            break; // a joined file with a hole is no movie: the engine drops it
    }
    // The abort flag is read, then reset, and returned. RecLoadListeClick uses it to stop the rest
    // of the batch.
    const bool aborted = *m_deps.abortRequested;
    *m_deps.abortRequested = false;
    if (joined)
        m_deps.closeTransferFile(); // keeps the joined file, or drops it after a failed part
    *m_deps.ftpBusy = false;
    // The folder is left and the busy state cleared on every path past enterFolder.
    leaveFolder(*entered);
    m_running = false;
    updateActions();
    return aborted;
}

void RecordingsArea::GetRecPathClick()
{
    TGetPathDlg *dialog = ownDialog<TGetPathDlg>(m_deps.dialogOwner, m_deps.translate);
    QString start = targetFolder();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    dialog->setSelectedPath(start);
    // An empty choice keeps the old text. A chosen path is shown with native separators and marked
    // as modified, like a typed one.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedPath().isEmpty()) {
        m_ui->MoviePath->setText(QDir::toNativeSeparators(dialog->selectedPath()));
        m_ui->MoviePath->setModified(true);
    }
}

void RecordingsArea::PopupRecPopup()
{
    // Both actions start disabled. Only a movie node, the one kind with both a parent and
    // children, enables one: add when not queued, remove when queued.
    m_addRecList->setEnabled(false);
    m_delRecList->setEnabled(false);
    QTreeWidgetItem *node = m_ui->RecList->currentItem();
    if (!node || !node->parent() || node->childCount() == 0)
        return;
    const int movie = movieIndexOf(node);
    if (movie < 0)
        return;
    (m_entries.at(movie).Queued ? m_delRecList : m_addRecList)->setEnabled(true);
    RecListChange(node);
}

void RecordingsArea::refillBatchList()
{
    // The list shows queued titles in index order, and the panel hides when it is empty.
    m_ui->RecBatchDL->clear();
    for (const REC_ENTRY &entry : m_entries) {
        if (entry.Queued)
            m_ui->RecBatchDL->addItem(shown(entry.Description));
    }
    m_ui->BatchPanel->setVisible(m_ui->RecBatchDL->count() > 0);
}

void RecordingsArea::AddRecListClick()
{
    QTreeWidgetItem *node = m_ui->RecList->currentItem();
    const int movie = movieIndexOf(node);
    if (movie < 0)
        return;
    // The whole movie is selected even from a file node, so the size check sees what a joined
    // download of the queued movie will write.
    RecListChange(node->parent()->parent() ? node->parent() : node);
    if (m_ui->RecVerbinden->isChecked()) {
        const QString folder = targetFolder();
        // The size check runs only when joining and with a usable target folder; without a folder
        // the movie is queued unchecked.
        if (!folder.isEmpty() && !sizeCheckPasses(folder))
            return;
    }
    m_entries[movie].Queued = true;
    refillBatchList();
}

void RecordingsArea::DelRecListClick()
{
    const int movie = movieIndexOf(m_ui->RecList->currentItem());
    if (movie < 0)
        return;
    m_entries[movie].Queued = false;
    refillBatchList();
}

void RecordingsArea::ClearRecDLClick()
{
    // Clears every queued flag, then refreshes the widget, which hides the panel.
    for (REC_ENTRY &entry : m_entries)
        entry.Queued = false;
    refillBatchList();
}

void RecordingsArea::RecLoadListeClick()
{
    QTreeWidgetItem *root = m_ui->RecList->topLevelItem(0);
    if (!root || busy())
        return;
    const QString folder = targetFolder();
    if (folder.isEmpty()) {
        ShowNotice(message(QStringLiteral("NoPath")));
        return;
    }
    *m_deps.abortRequested = false;
    // Root children and entries are walked together under both bounds. A failed movie does not
    // stop the batch; only a user abort does.
    for (int i = 0; i < m_entries.size() && i < root->childCount(); ++i) {
        if (!m_entries.at(i).Queued)
            continue;
        m_ui->RecList->setCurrentItem(root->child(i)); // RecSelSize follows
        // currentItemChanged does not fire when the item is already current, so the explicit call
        // still sets m_selSize.
        RecListChange(root->child(i));
        if (downloadMovie(i, -1, folder))
            break;
    }
}

// ---- the editor and the rebuild

void RecordingsArea::RecEditBtnClick()
{
    if (busy() || !*m_deps.ftpConnected)
        return;
    // Without an index in memory one is read first. If the list is still empty, there is nothing
    // to edit.
    if (m_entries.isEmpty())
        ReadRecordings();
    if (m_entries.isEmpty())
        return;
    TRecEditDlg *dialog = ownDialog<TRecEditDlg>(m_deps.dialogOwner, m_deps.translate);
    QStringList titles;
    for (const REC_ENTRY &entry : m_entries)
        titles << shown(entry.Description);
    dialog->setTitles(titles);
    if (dialog->exec() != QDialog::Accepted)
        return;

    // The folder is entered only after the dialog is accepted, and the listing that planEdit gets
    // is taken fresh after entering.
    const std::optional<Folder> folder = enterFolder();
    if (!folder) {
        log(QStringLiteral("Cannot enter ") + shown(folderPath()));
        return;
    }
    m_running = true;
    updateActions();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool written = false;
    if (const std::optional<ListingIndex> listing = listFolder()) {
        const EditPlan plan = planEdit(m_entries, dialog->rows(), dialog->ChangeFN->isChecked(),
                                       folder->path, *listing);
        for (const QString &note : plan.notes)
            log(note);
        BoxFolder box(this);
        // runEdit works through the box folder, with "recordings.$$$" in the application folder as
        // its local file.
        const EditOutcome outcome
            = runEdit(box, plan, m_listName, m_deps.appDir + QStringLiteral("recordings.$$$"));
        for (const QString &line : outcome.log)
            log(line);
        written = outcome.indexWritten;
        // The wait cursor is dropped while the notice shows and then put back. The last log line,
        // if any, explains the failure.
        if (!written) {
            QApplication::restoreOverrideCursor();
            ShowNotice(outcome.log.isEmpty() ? QStringLiteral("Upload canceled!")
                                             : outcome.log.last());
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } else {
        log(QStringLiteral("LIST failed: ") + shown(folder->path));
    }
    // The index is re-read from the folder still entered, written or not, so the tree shows the
    // box as it is now. Then the folder is left.
    m_running = false;
    readIndex(&*folder);
    leaveFolder(*folder);
    // The box is asked to reload only after a new index was written.
    if (written)
        reloadOnBox();
    QApplication::restoreOverrideCursor();
    updateActions();
}

void RecordingsArea::RecPanicClick()
{
    if (busy() || !*m_deps.ftpConnected
        || !AskYesNo(QStringLiteral("Check & Rebuild recordings.epl!\nAre You shure?")))
        return;
    const std::optional<Folder> folder = enterFolder();
    if (!folder) {
        log(QStringLiteral("Cannot enter ") + shown(folderPath()));
        return;
    }
    m_running = true;
    updateActions();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every exit after entering the folder goes through finish: the tree is re-read, the folder
    // left, and the cursor and buttons restored.
    const auto finish = [&] {
        m_running = false;
        readIndex(&*folder);
        leaveFolder(*folder);
        QApplication::restoreOverrideCursor();
        updateActions();
    };
    // The index as the box has it now, read after entering the folder: never one of memory.
    const std::optional<ListingIndex> listing = listFolder();
    if (!listing) {
        log(QStringLiteral("LIST failed: ") + shown(folder->path));
        QApplication::restoreOverrideCursor();
        ShowNotice(
            QStringLiteral("The recordings folder could not be listed; nothing was changed."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return finish();
    }
    // A folder without an index reaches planRebuild as none. An index that is listed but cannot be
    // read stops the rebuild instead.
    std::optional<QByteArray> current;
    if (listing->containsFile(indexFileName)) {
        current = fetchIndex();
        if (!current) {
            QApplication::restoreOverrideCursor();
            ShowNotice(QStringLiteral("recordings.epl could not be read; nothing was changed."));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return finish();
        }
    }
    const RebuildPlan plan = planRebuild(current, listing->fileNames(), folder->path,
                                         message(QStringLiteral("RecMovies")).toUtf8());
    for (const QString &note : plan.notes)
        log(note);
    QString result = QStringLiteral("Result:");
    // Something is written only when the plan creates an index or found lost movies; otherwise the
    // box stays untouched.
    if (plan.created || plan.lost > 0) {
        BoxFolder box(this);
        QString error;
        // replaceIndex works through the box folder with "recordings.$$$" as its local file, and
        // fills error when it fails. The failure is logged and shown, and no reload is asked for.
        if (!replaceIndex(box, plan.content, m_deps.appDir + QStringLiteral("recordings.$$$"),
                          &error)) {
            log(error);
            QApplication::restoreOverrideCursor();
            ShowNotice(error);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return finish();
        }
        // The box is asked to reload only after the index was replaced.
        reloadOnBox();
        if (plan.created)
            result += QStringLiteral("\n- New recordings.epl created!");
        if (plan.lost > 0)
            result += QStringLiteral("\n- %1 lost movies found!").arg(plan.lost);
    } else {
        result += QStringLiteral("\n- Recordings.epl is ok!\n- No lost movies found.");
    }
    QApplication::restoreOverrideCursor();
    ShowNotice(result);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    finish();
}
