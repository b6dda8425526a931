// The FTP work area: the remote list of the main FTP session with its navigation and file
// operations, the local file list, and the transfer buttons between them. The remote list shows
// the listing row by row; the files of both sides are handled by plain code (RemoteListing,
// LocalFileOps, the transfer engine), the handlers only connect them.

#include "ftp/commanderarea.h"
#include "app/boundedlog.h"

#include "app/messagebox.h"
#include "app/owndialog.h"
#include "app/textconv.h"
#include "ftp/ftpclient.h"
#include "ftp/listingparser.h"
#include "ftp/localfileops.h"
#include "ftp/overwritequestion.h"
#include "ftp/tattributedlg.h"
#include "ftp/teditdlg.h"
#include "ftp/teditorfrm.h"
#include "ftp/toverwritedlg.h"
#include "ftp/tupdowndlg.h"
#include "i18n/languagedispatcher.h"
#include "i18n/languagetable.h"
#include "ui_commanderpage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Data kept on the local rows beside their texts.
constexpr int captionRole = Qt::UserRole + 1; // the name before an edit
// For the ".." row this is the parent of the shown folder, so a double click there moves up.
constexpr int pathRole = Qt::UserRole + 3;    // full path
// LocalFTPDblClick chooses between browsing and opening by this flag.
constexpr int isDirRole = Qt::UserRole + 4;   // a folder (or the ".." row)

// 1,000,000 bytes. Larger remote files are refused for view and edit, and their download is cut at
// this size.
constexpr qint64 viewLimit = 1000000;

const QString dotDot = QStringLiteral("..");

// The widths of the 800-pixel design.
constexpr int designWidth = 800;
// Design widths that scaleTo multiplies by windowWidth / 800.
constexpr int hostPanelWidth = 280;
constexpr std::array<int, 3> remoteColumns{140, 88, 32};
constexpr std::array<int, 4> localWidths{36, 76, 140, 68}; // attributes, modified, name, size
// Maps each entry of localWidths to its column: 36 to column 4 (attributes), 76 to column 3
// (modified), 140 to column 0 (name) and 68 to column 1 (size). Column 2, the type, is hidden and
// gets no width.
constexpr std::array<int, 4> localColumns{4, 3, 0, 1};

// Sets the object name and hands the same widget back, so creating and naming fit in one
// expression.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Indices in row order, so first() is the topmost selected row.
QList<int> selectedRows(QTreeWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            rows.append(i);
    }
    return rows;
}

// Only the current page's tab shows: pages change through the outlook bar.
void showCurrentTabOnly(QTabWidget *pages)
{
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabVisible(i, i == pages->currentIndex());
}

} // namespace

// The page is made without a parent; the destructor deletes it only if no page stack has taken it
// over.
CommanderArea::CommanderArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ftp(dependencies.session)
    , m_ui(std::make_unique<Ui::CommanderPage>())
    , m_page(new QWidget)
{
    // The menus are made in setUpPage before connectHandlers wires their actions.
    setUpPage();
    connectHandlers();
}

CommanderArea::~CommanderArea()
{
    // Once in the window's page stack the page belongs to it.
    if (!m_page->parent())
        delete m_page;
}

void CommanderArea::setUpPage()
{
    m_ui->setupUi(m_page);
    const QStyle *style = m_page->style();
    m_ui->DirBackFTP->setIcon(style->standardIcon(QStyle::SP_FileDialogToParent));
    m_ui->FTPhostPanel->setFixedWidth(hostPanelWidth);
    for (int column = 0; column < 3; ++column)
        m_ui->ListFTP->header()->resizeSection(column, remoteColumns[column]);
    m_ui->LocalFTP->setColumnHidden(2, true); // the type
    // Hidden columns keep their size. The visible ones take the widths held in
    // m_localColumnWidths, which scaleTo keeps up to date.
    for (std::size_t i = 0; i < localColumns.size(); ++i) {
        if (!m_ui->LocalFTP->isColumnHidden(localColumns[i]))
            m_ui->LocalFTP->header()->resizeSection(localColumns[i], m_localColumnWidths[i]);
    }
    QFont courier = m_ui->MemoFTP->font();
    // Only a hint for font matching, so the log gets a fixed-width font where the system has one.
    courier.setStyleHint(QFont::Monospace);
    m_ui->MemoFTP->setFont(courier);

    Menus &menus = m_menus;
    // Each menu is the child of its list, so it goes with the list. The object names let the
    // actions be found by name.
    menus.PopupFTP = named(new QMenu(m_ui->ListFTP), "PopupFTP");
    menus.FTPView1 = named(menus.PopupFTP->addAction(QStringLiteral("Ansehen")), "FTPView1");
    menus.FTPEdit1 = named(menus.PopupFTP->addAction(QStringLiteral("Bearbeiten")), "FTPEdit1");
    menus.PopupFTP->addSeparator();
    menus.Rename1 = named(menus.PopupFTP->addAction(QStringLiteral("Umbenennen")), "Rename1");
    menus.Delete1 = named(menus.PopupFTP->addAction(QStringLiteral("Löschen")), "Delete1");
    menus.Attributes1
        = named(menus.PopupFTP->addAction(QStringLiteral("Attribute")), "Attributes1");
    menus.PopupFTP->addSeparator();
    menus.NewFolder1
        = named(menus.PopupFTP->addAction(QStringLiteral("Neues Verzeichnis")), "NewFolder1");

    menus.PopupFTP2 = named(new QMenu(m_ui->LocalFTP), "PopupFTP2");
    menus.FTPOpen2 = named(menus.PopupFTP2->addAction(QStringLiteral("Öffnen")), "FTPOpen2");
    menus.FTPView2 = named(menus.PopupFTP2->addAction(QStringLiteral("Ansehen")), "FTPView2");
    menus.FTPEdit2 = named(menus.PopupFTP2->addAction(QStringLiteral("Bearbeiten")), "FTPEdit2");
    menus.PopupFTP2->addSeparator();
    menus.Rename2 = named(menus.PopupFTP2->addAction(QStringLiteral("Umbenennen")), "Rename2");
    menus.Delete2 = named(menus.PopupFTP2->addAction(QStringLiteral("Löschen")), "Delete2");
    menus.PopupFTP2->addSeparator();
    menus.Cut2 = named(menus.PopupFTP2->addAction(QStringLiteral("Ausschneiden")), "Cut2");
    menus.Copy2 = named(menus.PopupFTP2->addAction(QStringLiteral("Kopieren")), "Copy2");
    menus.Paste2 = named(menus.PopupFTP2->addAction(QStringLiteral("Einfügen")), "Paste2");
    menus.PopupFTP2->addSeparator();
    menus.Attribute2 = named(menus.PopupFTP2->addAction(QStringLiteral("Attribute")), "Attribute2");
    menus.NewFolder2
        = named(menus.PopupFTP2->addAction(QStringLiteral("Neues Verzeichnis")), "NewFolder2");
}

void CommanderArea::sessionConnected()
{
    m_ui->FTPCurDir->clear(); // no folder is known until the first change of folder
    // An empty current folder means "unknown". RunTransfer passes it as the job's remote folder.
    m_remoteList.setCurrentDir({});
}

void CommanderArea::sessionClosed()
{
    // A session that closes before any change of folder leaves the last folder as it was.
    if (!m_remoteList.currentDir().isEmpty())
        m_lastFolder = m_ui->FTPCurDir->text();
    // The label text is saved as m_lastFolder before it is replaced by the "not connected" text.
    m_remoteList.sessionClosed();
    m_ui->FTPCurDir->setText(QStringLiteral("FTP not connected"));
}

void CommanderArea::showStoredLocalFolder()
{
    // Adding the first item to the cleared combo makes it current and fires
    // currentIndexChanged(0). That item has no data, so the handler shows its text as the folder.
    m_ui->FTPLocalTree->clear();
    m_ui->FTPLocalTree->addItem(m_stored.localFtpDirectory);
}

QString CommanderArea::message(const QString &key) const
{
    // Texts come from the main window's table. With no dispatcher or table the text is empty, and
    // there is no fallback.
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    return table ? table->GetText(key) : QString();
}

void CommanderArea::log(const QString &line)
{
    m_ui->MemoFTP->appendPlainText(line);
}

void CommanderArea::setLogLines(int lines)
{
    LimitLogLines(m_ui->MemoFTP, lines);
}

// ---- navigation

void CommanderArea::start()
{
    m_ui->PageControlFTP->setCurrentWidget(m_ui->TabCommander);
    showCurrentTabOnly(m_ui->PageControlFTP);
    m_ui->MemoFTP->clear();
}

void CommanderArea::showItem(int index)
{
    // Only indices 0 (commander) and 1 (recordings) are pages here; any other index is ignored.
    if (index == 0 || index == 1) {
        m_ui->PageControlFTP->setCurrentWidget(index == 0 ? m_ui->TabCommander
                                                          : m_ui->TabRecordings);
        showCurrentTabOnly(m_ui->PageControlFTP);
    }
}

void CommanderArea::PageControlFTPChange()
{
    showCurrentTabOnly(m_ui->PageControlFTP);
}

void CommanderArea::enter(bool)
{
    // The log is scrolled to its end. Without a session the list is emptied and the remote
    // controls are disabled.
    m_ui->MemoFTP->moveCursor(QTextCursor::End);
    m_ui->MemoFTP->ensureCursorVisible();
    if (!ftpConnected()) {
        m_ui->ListFTP->clear();
        m_ui->FTPCurDir->setText(QStringLiteral("FTP not connected"));
    }
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_ui->ListFTP, m_ui->FTPUpload, m_ui->FTPDownload})
        control->setEnabled(ftpConnected());
}

void CommanderArea::scaleTo(int windowWidth)
{
    // Scaled from the widths of the 800-pixel design every time: scaling the last result would
    // lose a pixel to truncation at each step of a dragged window edge.
    const double factor = static_cast<double>(windowWidth) / designWidth;
    // Example: a 1000-pixel window gives 1.25. The host panel becomes 350, the remote columns 175,
    // 110 and 40, and the local widths 45, 95, 175 and 85.
    const auto scaled = [factor](int value) { return qRound(value * factor); };
    m_ui->FTPhostPanel->setFixedWidth(scaled(hostPanelWidth));
    for (int column = 0; column < m_ui->ListFTP->columnCount() && column < 3; ++column)
        m_ui->ListFTP->header()->resizeSection(column, scaled(remoteColumns[column]));
    for (std::size_t i = 0; i < localWidths.size(); ++i) {
        // All four widths are stored, but only visible columns that exist are resized now.
        m_localColumnWidths[i] = scaled(localWidths[i]);
        if (localColumns[i] < m_ui->LocalFTP->columnCount()
            && !m_ui->LocalFTP->isColumnHidden(localColumns[i]))
            m_ui->LocalFTP->header()->resizeSection(localColumns[i], m_localColumnWidths[i]);
    }
}

// ---- handlers

void CommanderArea::connectHandlers()
{
    // The engine is a child of this object and lives as long as the area.
    m_engine = new Ftp::TransferEngine(this);
    m_engine->setObjectName(QStringLiteral("Engine"));
    connect(m_engine, &Ftp::TransferEngine::logLine, this,
            [this](const QString &line) { log(line); });
    connect(m_engine, &Ftp::TransferEngine::protocolLine, this,
            [this](const QString &line) { emit protocolLine(line); });
    connect(m_engine, &Ftp::TransferEngine::errorLine, this,
            [this](const QString &line) { emit errorLine(line); });

    connect(m_ftp, &Ftp::FtpClient::requestDone, this,
            [this](Ftp::FtpClient::Request request, int replyCode) {
                Ftp1RequestDone(static_cast<int>(request), replyCode);
            });
    // The slot writes through the bool reference. Only a direct call inside the emit lets the
    // session see that write before it goes on.
    connect(m_ftp, &Ftp::FtpClient::progress, this, &CommanderArea::Ftp1Progress,
            Qt::DirectConnection);
    connect(m_ftp, &Ftp::FtpClient::protocolLine, this, &CommanderArea::Ftp1Display);
    connect(m_ftp, &Ftp::FtpClient::error, this, &CommanderArea::Ftp1Error);

    connect(m_ui->DirBackFTP, &QPushButton::clicked, this, &CommanderArea::DirBackFTPClick);
    connect(m_ui->ListFTP, &QTreeWidget::itemDoubleClicked, this, &CommanderArea::ListFTPDblClick);
    connect(m_ui->ListFTP, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int column) {
                // itemChanged also fires for text set by code. Comparing with the listing's
                // display name lets only a real edit within the listing reach ListFTPEdited.
                const int row = m_ui->ListFTP->indexOfTopLevelItem(item);
                if (column == 0 && row >= 0 && row < remoteList().size()
                    && item->text(0) != remoteList().displayName(row))
                    ListFTPEdited(item, item->text(0));
            });
    connect(m_ui->ListFTP, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Actions are enabled for the current selection before the menu opens.
        PopupFTPPopup();
        m_menus.PopupFTP->popup(m_ui->ListFTP->viewport()->mapToGlobal(pos));
    });
    connect(m_menus.FTPView1, &QAction::triggered, this, &CommanderArea::FTPView1Click);
    connect(m_menus.FTPEdit1, &QAction::triggered, this, &CommanderArea::FTPEdit1Click);
    connect(m_menus.Rename1, &QAction::triggered, this, &CommanderArea::Rename1Click);
    connect(m_menus.Delete1, &QAction::triggered, this, &CommanderArea::Delete1Click);
    connect(m_menus.Attributes1, &QAction::triggered, this, &CommanderArea::Attributes1Click);
    connect(m_menus.NewFolder1, &QAction::triggered, this, &CommanderArea::NewFolder1Click);

    connect(m_ui->FTPDownload, &QPushButton::clicked, this, &CommanderArea::FTPDownloadClick);
    connect(m_ui->FTPUpload, &QPushButton::clicked, this, &CommanderArea::FTPUploadClick);

    connect(m_ui->LocalFTP, &QTreeWidget::itemDoubleClicked, this,
            &CommanderArea::LocalFTPDblClick);
    connect(m_ui->LocalFTP, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int column) {
                // captionRole holds the name before the edit. An unchanged text, including the
                // text set back below, means no rename.
                const QString old = item->data(0, captionRole).toString();
                if (column != 0 || item->text(0) == old)
                    return;
                const QString name = item->text(0);
                const QString from = item->data(0, pathRole).toString();
                const QString to = QDir(LocalFolder()).filePath(name);
                // Refused when the new name is not one path component, when the target exists, or
                // when the rename fails. The text is put back under a signal blocker so this
                // handler is not entered again.
                if (!Ftp::isSafePathComponent(name) || QFileInfo::exists(to)
                    || !QFile::rename(from, to)) {
                    log(QStringLiteral("Rename failed: ") + old);
                    QSignalBlocker block(m_ui->LocalFTP);
                    item->setText(0, old);
                    return;
                }
                QSignalBlocker block(m_ui->LocalFTP);
                // Both roles follow the new name, so the next edit and a double click use the
                // renamed path.
                item->setData(0, captionRole, name);
                item->setData(0, pathRole, to);
            });
    connect(m_ui->LocalFTP, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupFTP2Popup();
        m_menus.PopupFTP2->popup(m_ui->LocalFTP->viewport()->mapToGlobal(pos));
    });
    // The settings load puts the stored folder into the combo; any pick there shows that folder.
    connect(m_ui->FTPLocalTree, &QComboBox::currentIndexChanged, this, [this](int index) {
        // -1 comes when the combo is cleared.
        if (index < 0)
            return;
        const QVariant path = m_ui->FTPLocalTree->itemData(index);
        // Items built by ShowLocalFolder carry the full path as data. The stored folder added by
        // showStoredLocalFolder has only text.
        ShowLocalFolder(path.isValid() ? path.toString() : m_ui->FTPLocalTree->itemText(index));
    });
    connect(m_menus.FTPOpen2, &QAction::triggered, this, &CommanderArea::FTPOpen2Click);
    connect(m_menus.FTPView2, &QAction::triggered, this, &CommanderArea::FTPView2Click);
    connect(m_menus.FTPEdit2, &QAction::triggered, this, &CommanderArea::FTPEdit2Click);
    connect(m_menus.Rename2, &QAction::triggered, this, &CommanderArea::Rename2Click);
    connect(m_menus.Delete2, &QAction::triggered, this, &CommanderArea::Delete2Click);
    connect(m_menus.Cut2, &QAction::triggered, this, &CommanderArea::Cut2Click);
    connect(m_menus.Copy2, &QAction::triggered, this, &CommanderArea::Copy2Click);
    connect(m_menus.Paste2, &QAction::triggered, this, &CommanderArea::Paste2Click);
    connect(m_menus.Attribute2, &QAction::triggered, this, &CommanderArea::Attribute2Click);
    connect(m_menus.NewFolder2, &QAction::triggered, this, &CommanderArea::NewFolder2Click);

    // Opening files goes through this replaceable hook, which defaults to the desktop's handler
    // for the path.
    OpenLocalFile
        = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // At construction the stored folder is shown unless a folder is already on screen.
    if (m_localShownFolder.isEmpty())
        ShowLocalFolder(m_stored.localFtpDirectory);
}

// ---- main session events

void CommanderArea::Ftp1RequestDone(int request, int)
{
    // Pops every stacked override cursor, not just one.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    const auto kind = static_cast<Ftp::FtpClient::Request>(request);
    if (kind == Ftp::FtpClient::Request::Cwd || kind == Ftp::FtpClient::Request::CDup) {
        // A refused CWD ends the same way: the unchanged folder is shown and re-read. The
        // folder is kept as the box named it; only the caption is converted.
        if (m_ftp->pwd()) {
            remoteList().setCurrentDir(m_ftp->dirResult());
            const QString dir = Ftp::boxNameToDisplay(m_ftp->dirResult());
            m_ui->FTPCurDir->setText(dir);
            log(QStringLiteral("Moved to: ") + dir);
        } else {
            remoteList().setCurrentDir({}); // not known: no job may run in it
        }
        // The list is read again after every change of folder, whether or not the CWD was
        // accepted.
        RefreshRemoteList();
    } else if (kind == Ftp::FtpClient::Request::Dele) {
        m_deleteDone = true; // whatever the server answered; the re-read list shows the truth
    }
}

void CommanderArea::Ftp1Progress(qint64, bool &abort)
{
    // An abort is passed on only while a transfer marked the area busy.
    abort = ftpBusy() && abortRequested();
}

void CommanderArea::Ftp1Display(const QString &line)
{
    if (!*m_deps.state.keepAliveActive)
        log(line); // FtpPRT gets it from the session set-up
}

void CommanderArea::Ftp1Error(const QString &message)
{
    emit errorLine(message);
}

// ---- remote list

void CommanderArea::ParseListingLine(const QByteArray &line)
{
    // The list-all setting decides how each line is read.
    remoteList().addLine(line, m_stored.ftpListAll);
}

void CommanderArea::RefreshRemoteList()
{
    const bool pendingAbort = abortRequested(); // a pending abort must not stop the listing
    // The flag is restored at the end, so an abort requested before this refresh still reaches the
    // job that asked for it.
    abortRequested() = false;
    remoteList().clear();
    // Lines as they arrive, cut at CR LF, LF or CR.
    const QMetaObject::Connection lines
        = connect(m_ftp, &Ftp::FtpClient::listingLine, this, &CommanderArea::ParseListingLine);
    // The connection lives only for this call, so dir() must deliver its lines before it returns.
    // Sorting and showing follow once all lines are in.
    m_ftp->dir(); // a failure is in the log; the list shows what came
    disconnect(lines);
    remoteList().sort();
    ShowRemoteList();
    abortRequested() = pendingAbort;
}

void CommanderArea::ShowRemoteList()
{
    // Built once from the list's style on the first call and shared by every later call.
    static const QIcon icons[] = {m_ui->ListFTP->style()->standardIcon(QStyle::SP_DirIcon),
                                  m_ui->ListFTP->style()->standardIcon(QStyle::SP_FileLinkIcon),
                                  m_ui->ListFTP->style()->standardIcon(QStyle::SP_FileIcon)};
    // Blocking signals keeps the rebuild from reaching the rename handler.
    QSignalBlocker block(m_ui->ListFTP);
    m_ui->ListFTP->clear();
    // One insertion for the whole listing: row by row, a view of 40,000 rows grows slowly.
    QList<QTreeWidgetItem *> rows;
    rows.reserve(remoteList().size());
    const QLocale locale;
    for (qsizetype i = 0; i < remoteList().size(); ++i) {
        const DIR_ENTRY &entry = remoteList().at(i);
        auto *item = new QTreeWidgetItem;
        item->setText(0, remoteList().displayName(i));
        // Anything but a plain file shows "DIR". A file without a known size shows "?" instead of
        // a number.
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
        // Editable rows allow renaming in place, which goes through the itemChanged handler.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        rows.append(item);
    }
    m_ui->ListFTP->addTopLevelItems(rows);
}

bool CommanderArea::ListFTPCompare(const DIR_ENTRY &a, const DIR_ENTRY &b)
{
    return Ftp::RemoteListing::lessThan(a, b);
}

double CommanderArea::ParseSizeText(const QString &text)
{
    // Reads at most 80 characters and drops dots as digit grouping. For example, "1.234.567 Bytes"
    // gives 1234567.
    QByteArray digits = text.left(80).toLatin1();
    digits.replace(".", "");
    return std::strtod(digits.constData(), nullptr); // stops at the first foreign character
}

qint64 CommanderArea::LookupRemoteSize(const QString &name, double *size)
{
    return remoteList().lookupSize(name, size); // the exact size, whatever the digit grouping
}

void CommanderArea::ResetFtpTransfer()
{
    // The session keeps no transfer state between requests: listings and transfers each name
    // their own target. Nothing is left to put back.
}

void CommanderArea::DirBackFTPClick()
{
    // Ignored while busy or without a session; the new folder arrives through Ftp1RequestDone.
    if (ftpBusy() || !ftpConnected())
        return;
    m_ftp->cdup();
}

void CommanderArea::ListFTPDblClick()
{
    QTreeWidgetItem *item = m_ui->ListFTP->currentItem();
    const int row = item ? m_ui->ListFTP->indexOfTopLevelItem(item) : -1;
    // Only a selected row within the listing is entered, and only while connected and idle.
    if (row < 0 || row >= remoteList().size() || !item->isSelected() || ftpBusy()
        || !ftpConnected())
        return;
    const DIR_ENTRY &entry = remoteList().at(row);
    // Kinds from entryFile upward are not folders that can be entered.
    if (entry.EntryKind >= Ftp::entryFile)
        return;
    m_ftp->cwd(Ftp::linkName(entry.EntryName).toLatin1()); // relative; ".." moves up
}

void CommanderArea::ListFTPEdited(QTreeWidgetItem *item, const QString &text)
{
    const int row = m_ui->ListFTP->indexOfTopLevelItem(item);
    if (row < 0 || row >= remoteList().size())
        return;
    // An empty name, or no session, puts the listed name back without asking the box.
    if (text.isEmpty() || !ftpConnected()) {
        QSignalBlocker block(m_ui->ListFTP);
        item->setText(0, remoteList().displayName(row));
        return;
    }
    const QByteArray name = Ftp::localNameToBox(text);
    m_ftp->ren(remoteList().boxName(row), name); // the reply shows in the log
    // The listing takes the new name at once, without reading the folder again.
    remoteList().rename(row, name);
}

// ---- local list

void CommanderArea::ShowLocalFolder(const QString &path)
{
    // A stored folder of another machine ("c:\") stays stored, the home folder is shown.
    QString folder = QDir::cleanPath(path);
    // Example: a stored "c:\" that is not a folder here leaves m_stored unchanged, and the home
    // folder is shown.
    if (path.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    else
        m_stored.localFtpDirectory = folder;
    m_localShownFolder = QDir(folder).absolutePath();

    {
        QSignalBlocker block(m_ui->FTPLocalTree);
        m_ui->FTPLocalTree->clear();
        QStringList chain;
        // Walks up to the root and prepends, so the combo lists root first. For /home/user/x it
        // lists "/", "/home", "/home/user" and "/home/user/x", and selects the last.
        for (QDir dir(m_localShownFolder);;) {
            chain.prepend(dir.absolutePath());
            if (dir.isRoot() || !dir.cdUp())
                break;
        }
        for (const QString &entry : chain)
            m_ui->FTPLocalTree->addItem(m_ui->ListFTP->style()->standardIcon(QStyle::SP_DirIcon),
                                        QDir::toNativeSeparators(entry), entry);
        // The blocker keeps this selection from calling ShowLocalFolder again through the combo
        // handler.
        m_ui->FTPLocalTree->setCurrentIndex(m_ui->FTPLocalTree->count() - 1);
    }
    UpdateFileList();
}

void CommanderArea::UpdateFileList()
{
    QSignalBlocker block(m_ui->LocalFTP);
    m_ui->LocalFTP->clear();
    const QDir dir(m_localShownFolder);
    const QIcon folderIcon = m_ui->ListFTP->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = m_ui->ListFTP->style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> rows;
    // The ".." row comes only below a root. Its path is the parent of the shown folder.
    if (!dir.isRoot()) {
        auto *up = new QTreeWidgetItem({dotDot});
        up->setIcon(0, m_ui->ListFTP->style()->standardIcon(QStyle::SP_FileDialogToParent));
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
        // Folders get no size text.
        if (!info.isDir())
            row->setText(1, QLocale().toString(info.size()));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The type column is hidden, but is still filled: "Ordner" for folders, otherwise the
        // suffix.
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
    m_ui->LocalFTP->addTopLevelItems(rows);
}

void CommanderArea::LocalFTPDblClick()
{
    QTreeWidgetItem *item = m_ui->LocalFTP->currentItem();
    if (!item)
        return;
    // Folders and ".." are browsed. Files go to OpenLocalFile when it is set.
    if (item->data(0, isDirRole).toBool())
        ShowLocalFolder(item->data(0, pathRole).toString());
    else if (OpenLocalFile)
        OpenLocalFile(item->data(0, pathRole).toString());
}

// ---- transfer buttons

bool CommanderArea::readyForRemoteAction()
{
    // Busy returns quietly, while a missing session is reported to the user.
    if (ftpBusy())
        return false;
    if (!ftpConnected()) {
        // The list may be stale: a name in it could stand for another folder's file.
        ShowNotice(QStringLiteral("FTP not connected"));
        return false;
    }
    return true;
}

void CommanderArea::FTPDownloadClick()
{
    if (!readyForRemoteAction())
        return;
    // One question for the whole loop.
    OverwriteQuestion question(ownDialog<TOverwriteDlg>(m_deps.dialogOwner, m_deps.translate),
                               false);
    // RunTransfer sets this flag when a job is aborted, which ends the loop before the next row.
    abortRequested() = false;
    // Both counts bound the loop, since the view and the listing may differ in length.
    for (int i = 0;
         i < m_ui->ListFTP->topLevelItemCount() && i < remoteList().size() && !abortRequested();
         ++i) {
        QTreeWidgetItem *item = m_ui->ListFTP->topLevelItem(i);
        const DIR_ENTRY entry = remoteList().at(i);
        const QByteArray boxName = remoteList().boxName(i);
        const QString caption = remoteList().displayName(i);
        // ".." is never transferred and is deselected.
        if (entry.EntryName == dotDot) {
            item->setSelected(false);
            continue;
        }
        if (!item->isSelected())
            continue;
        // Links are reported and skipped but stay selected.
        if (entry.EntryKind == Ftp::entryLink) {
            ShowNotice(caption + QStringLiteral(" is a link. Transfer not possible!"));
            continue;
        }
        // A box name is outside input: it may not climb out of the local folder.
        if (!Ftp::isSafePathComponent(entry.EntryName) || !Ftp::isSafePathComponent(caption)) {
            log(QStringLiteral("Skipped, not a usable local name: ") + caption);
            item->setSelected(false);
            continue;
        }
        if (entry.EntryKind == Ftp::entryFolder) {
            // A folder goes as one job into the shown local folder under its display name.
            Ftp::TransferJob job;
            job.kind = Ftp::TransferJob::DownloadFolder;
            job.remoteName = boxName;
            job.localPath = LocalFolder();
            job.localName = caption;
            RunTransfer(job);
            item->setSelected(false);
            ShowLocalFolder(m_localShownFolder); // rebuilds the combo at the same folder
            continue;
        }
        // Empty files too: the question, and an old file replaced only by a finished one.
        const QString target = QDir(LocalFolder()).filePath(caption);
        if (QFileInfo::exists(target) && !question.confirm(caption))
            continue; // stays selected
        Ftp::TransferResult result;
        if (entry.EntrySize != 0) { // an unknown size is fetched, not assumed empty
            ftpBusy() = true;
            // The busy flag around the download lets Ftp1Progress honour an abort.
            result = DownloadFile(boxName, target, true);
            ftpBusy() = false;
        } else {
            // A size of exactly 0 makes the empty file locally without any transfer.
            result = Ftp::TransferEngine::makeEmptyFile(target);
            if (!result.ok())
                ShowNotice(result.reason);
        }
        if (result.status == Ftp::TransferResult::Failed)
            log(QStringLiteral("Download canceled!"));
        item->setSelected(false);
    }
    abortRequested() = false;
    // Both flags are cleared after the loop, whether it ran through or stopped, and the local list
    // is read again.
    ftpBusy() = false;
    UpdateFileList();
}

void CommanderArea::FTPUploadClick()
{
    if (!readyForRemoteAction())
        return;
    OverwriteQuestion question(ownDialog<TOverwriteDlg>(m_deps.dialogOwner, m_deps.translate),
                               false);
    abortRequested() = false;
    QStringList names; // the local list may be rebuilt meanwhile; walk by name
    for (int i = 0; i < m_ui->LocalFTP->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_ui->LocalFTP->topLevelItem(i);
        if (row->isSelected() && row->text(0) != dotDot)
            names.append(row->text(0));
    }
    const QString folder = LocalFolder();
    for (const QString &name : names) {
        if (abortRequested())
            break;
        const QString path = QDir(folder).filePath(name);
        // Rows are deselected by name, because the local list may have been rebuilt meanwhile.
        const auto deselect = [this, &name] {
            for (int i = 0; i < m_ui->LocalFTP->topLevelItemCount(); ++i) {
                if (m_ui->LocalFTP->topLevelItem(i)->text(0) == name)
                    m_ui->LocalFTP->topLevelItem(i)->setSelected(false);
            }
        };
        // Names sent to the box must stay one component there.
        if (!Ftp::isSafePathComponent(name)) {
            log(QStringLiteral("Skipped, not a usable box name: ") + name);
            deselect();
            continue;
        }
        // The local name is converted to the box's form before any lookup or transfer.
        const QByteArray boxName = Ftp::localNameToBox(name);
        const QFileInfo info(path);
        // A folder goes as one job. The remote list is read again after every item, so the
        // overwrite check below sees earlier uploads.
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
        if (remoteList().indexOf(boxName) >= 0 && !question.confirm(name))
            continue; // stays selected
        ftpBusy() = true;
        // The upload replaces the file and does not append to it.
        const Ftp::TransferResult result = UploadFile(path, boxName, false);
        ftpBusy() = false;
        if (result.status == Ftp::TransferResult::Failed)
            log(QStringLiteral("Upload canceled!"));
        deselect();
        RefreshRemoteList();
    }
    abortRequested() = false;
    ftpBusy() = false;
}

// ---- remote context menu

void CommanderArea::PopupFTPPopup()
{
    const QList<int> rows = selectedRows(m_ui->ListFTP);
    // With nothing selected, or ".." first, only "new folder" stays enabled.
    if (rows.isEmpty() || rows.first() >= remoteList().size()
        || remoteList().at(rows.first()).EntryName == dotDot) {
        for (QAction *action : {m_menus.FTPView1, m_menus.FTPEdit1, m_menus.Rename1,
                                m_menus.Delete1, m_menus.Attributes1})
            action->setEnabled(false);
        m_menus.NewFolder1->setEnabled(true);
        return;
    }
    const DIR_ENTRY &first = remoteList().at(rows.first());
    const bool single = rows.size() == 1;
    m_menus.FTPView1->setEnabled(single && first.EntryKind == Ftp::entryFile);
    m_menus.FTPEdit1->setEnabled(single && first.EntryKind == Ftp::entryFile);
    // View and edit work only on a single file. Rename is refused for names shown with " -> ", the
    // listing's form for links.
    m_menus.Rename1->setEnabled(single && !first.EntryName.contains(QLatin1String(" -> ")));
    m_menus.Delete1->setEnabled(true);
    m_menus.Attributes1->setEnabled(true);
    // A new folder may be made with at most one row selected.
    m_menus.NewFolder1->setEnabled(rows.size() <= 1);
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
    // The first selected row, ".." included, or null when nothing is selected.
    return rows.isEmpty() ? nullptr : list->topLevelItem(rows.first());
}

} // namespace

void CommanderArea::FTPView1Click()
{
    const int row = firstSelectedEntry(m_ui->ListFTP, remoteList());
    if (ftpBusy() || row < 0)
        return;
    const QString caption = remoteList().displayName(row);
    const QByteArray boxName = remoteList().boxName(row);
    // SIZE first; a box that refuses it still has the listing's exact size.
    qint64 size = -1;
    // A refused SIZE, or a negative result, falls back to the size in the listing.
    if (m_ftp->size(boxName))
        size = m_ftp->sizeResult();
    if (size < 0)
        size = static_cast<qint64>(remoteList().at(row).EntrySize);
    if (size > viewLimit) {
        ShowNotice(QStringLiteral("Size > 1 MByte"));
        return;
    }
    // Read once, because FTPEdit1Click's guard clears the flag when this call returns.
    const bool edit = m_editRemote;
    // The copy lives in the program's folder as view.tmp.
    const QString temp = m_deps.appDir + QStringLiteral("view.tmp");
    QFile::remove(temp); // a stale copy must not stand in for a failed download
    abortRequested() = false;
    // Whatever SIZE said, the download stops past the limit.
    const Ftp::TransferResult fetched = DownloadFile(boxName, temp, true, viewLimit);
    if (fetched.ok() && QFileInfo::exists(temp)) {
        TEditorFrm *editor = ownDialog<TEditorFrm>(m_deps.dialogOwner, m_deps.translate);
        editor->EditorTitle = caption;
        editor->EditorFile = temp;
        editor->ViewOnly = !edit;
        // It is uploaded back only when the editor was accepted in edit mode and the user confirms
        // the replacement.
        if (editor->exec() == QDialog::Accepted && edit
            && AskYesNo(caption + message(QStringLiteral("ReplaceShure")))) {
            abortRequested() = false;
            UploadFile(temp, boxName, false);
        }
    }
    // The copy is removed on every path after a download attempt.
    QFile::remove(temp);
}

void CommanderArea::FTPEdit1Click()
{
    m_editRemote = true;
    // The guard clears the flag on every return of FTPView1Click, early ones included.
    const auto reset = qScopeGuard([this] { m_editRemote = false; });
    FTPView1Click();
}

void CommanderArea::Rename1Click()
{
    const int row = firstSelectedEntry(m_ui->ListFTP, remoteList());
    if (row < 0)
        return;
    QTreeWidgetItem *item = m_ui->ListFTP->topLevelItem(row);
    m_ui->ListFTP->setCurrentItem(item);
    // Editing starts in place. The itemChanged handler then passes the new name on to
    // ListFTPEdited.
    m_ui->ListFTP->editItem(item, 0);
}

void CommanderArea::Delete1Click()
{
    if (!readyForRemoteAction())
        return;
    OverwriteQuestion question(ownDialog<TOverwriteDlg>(m_deps.dialogOwner, m_deps.translate),
                               true);
    abortRequested() = false;
    // i moves on only when the row stays. A deleted row leaves both the listing and the view, so
    // the same i points at the next row.
    for (int i = 0;
         i < m_ui->ListFTP->topLevelItemCount() && i < remoteList().size() && !abortRequested();) {
        QTreeWidgetItem *item = m_ui->ListFTP->topLevelItem(i);
        const DIR_ENTRY entry = remoteList().at(i);
        if (!item->isSelected() || entry.EntryName == dotDot
            || !question.confirm(remoteList().displayName(i))) {
            ++i;
            continue;
        }
        // Folders go as a DeleteFolder job.
        if (entry.EntryKind == Ftp::entryFolder) {
            Ftp::TransferJob job;
            job.kind = Ftp::TransferJob::DeleteFolder;
            job.remoteName = remoteList().boxName(i);
            RunTransfer(job);
            ++i; // the row stays until the list is re-read
            continue;
        }
        QByteArray name = remoteList().boxName(i);
        const qsizetype arrow = name.indexOf("->");
        if (entry.EntryKind == Ftp::entryLink && arrow >= 0)
            name = name.left(arrow).chopped(arrow > 0 && name.at(arrow - 1) == ' ' ? 1 : 0);
        // Ftp1RequestDone sets this flag for a Dele. The row goes only when that happened and the
        // last result was Ok.
        m_deleteDone = false;
        m_ftp->dele(name);
        if (m_deleteDone && m_ftp->lastResult() == Ftp::FtpClient::Result::Ok) {
            remoteList().removeAt(i);
            delete m_ui->ListFTP->takeTopLevelItem(i); // the next row moves into its place
        } else {
            ++i;
        }
    }
    abortRequested() = false;
    // The list is read again at the end, so folder deletions and refused deletions show as the box
    // has them.
    RefreshRemoteList();
}

void CommanderArea::Attributes1Click()
{
    const int row = firstSelectedEntry(m_ui->ListFTP, remoteList());
    if (ftpBusy() || row < 0)
        return;
    QTreeWidgetItem *item = m_ui->ListFTP->topLevelItem(row);
    TAttributeDlg *dialog = ownDialog<TAttributeDlg>(m_deps.dialogOwner, m_deps.translate);
    // Column 2 holds the permission digits. The dialog starts from them and the column takes the
    // new value without reading the reply.
    dialog->AttrValue = item->text(2);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Sent as a SITE chmod command with the dialog's digits and the raw box name.
    m_ftp->quote("SITE chmod " + dialog->AttrValue.toLatin1() + ' ' + remoteList().boxName(row));
    item->setText(2, dialog->AttrValue);
}

void CommanderArea::NewFolder1Click()
{
    if (ftpBusy())
        return;
    TEditDlg *dialog = ownDialog<TEditDlg>(m_deps.dialogOwner, m_deps.translate);
    dialog->Label1->setText(message(QStringLiteral("NewPath")));
    dialog->Edit1->clear();
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The typed name is converted to the box's form, and the list is read again so the folder
    // shows.
    m_ftp->mkd(Ftp::localNameToBox(dialog->Edit1->text()));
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
    // Paths come from pathRole, and ".." is left out.
    QStringList paths;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->isSelected() && item->text(0) != dotDot)
            paths.append(item->data(0, pathRole).toString());
    }
    return paths;
}

} // namespace

void CommanderArea::PopupFTP2Popup()
{
    const QList<QTreeWidgetItem *> selected = m_ui->LocalFTP->selectedItems();
    // With nothing selected, only "new folder" stays enabled.
    if (selected.isEmpty()) {
        for (QAction *action :
             {m_menus.FTPOpen2, m_menus.FTPView2, m_menus.FTPEdit2, m_menus.Rename2,
              m_menus.Delete2, m_menus.Cut2, m_menus.Copy2, m_menus.Paste2, m_menus.Attribute2})
            action->setEnabled(false);
        m_menus.NewFolder2->setEnabled(true);
        return;
    }
    const bool single = selected.size() == 1;
    // A selected ".." row disables every action that works on entries.
    const bool first = firstRowSelected(m_ui->LocalFTP);
    const bool folder = selected.first()->data(0, isDirRole).toBool();
    m_menus.FTPView2->setEnabled(single && !first && !folder);
    m_menus.FTPEdit2->setEnabled(single && !first && !folder);
    m_menus.Rename2->setEnabled(single && !first);
    for (QAction *action :
         {m_menus.FTPOpen2, m_menus.Delete2, m_menus.Cut2, m_menus.Copy2, m_menus.Attribute2})
        action->setEnabled(!first);
    // Paste depends only on the clipboard, not on the selection.
    m_menus.Paste2->setEnabled(!m_localClipboard.isEmpty());
    m_menus.NewFolder2->setEnabled(selected.size() <= 1);
}

void CommanderArea::FTPOpen2Click()
{
    for (const QString &path : selectedLocalPaths(m_ui->LocalFTP)) {
        // Every selected path is handed to the hook.
        if (OpenLocalFile)
            OpenLocalFile(path);
    }
}

void CommanderArea::FTPView2Click()
{
    const QStringList paths = selectedLocalPaths(m_ui->LocalFTP);
    if (paths.isEmpty())
        return;
    const QFileInfo info(paths.first());
    // Only regular files open. A folder gets the "CantOpen" notice.
    if (!info.isFile()) {
        ShowNotice(message(QStringLiteral("CantOpen")));
        return;
    }
    TEditorFrm *editor = ownDialog<TEditorFrm>(m_deps.dialogOwner, m_deps.translate);
    editor->EditorTitle = info.fileName();
    editor->EditorFile = info.absoluteFilePath();
    // The editor works on the file itself. The list is read again afterwards, since an edit can
    // change size and date.
    editor->ViewOnly = !m_editLocal;
    editor->exec();
    UpdateFileList();
}

void CommanderArea::FTPEdit2Click()
{
    m_editLocal = true;
    // Same pattern as FTPEdit1Click: the guard clears the edit mode on every return.
    const auto reset = qScopeGuard([this] { m_editLocal = false; });
    FTPView2Click();
}

void CommanderArea::Rename2Click()
{
    QTreeWidgetItem *item = firstSelected(m_ui->LocalFTP);
    // ".." cannot be renamed.
    if (!item || item->text(0) == dotDot)
        return;
    m_ui->LocalFTP->setCurrentItem(item);
    m_ui->LocalFTP->editItem(item, 0);
}

void CommanderArea::Delete2Click()
{
    const QStringList paths = selectedLocalPaths(m_ui->LocalFTP);
    if (paths.isEmpty())
        return;
    // One entry is named in the question; several are counted.
    const QString question
        = paths.size() == 1
              ? QStringLiteral("\"%1\" löschen?").arg(QFileInfo(paths.first()).fileName())
              : QStringLiteral("%1 Einträge löschen?").arg(paths.size());
    if (!AskYesNo(question))
        return;
    for (const QString &path : paths) {
        // Each path is removed on its own. A failure is logged and the rest go on.
        if (!Ftp::LocalFileOps::removeRecursively(path))
            log(QStringLiteral("Delete failed: ") + path);
    }
    // Clipboard paths that no longer exist are dropped, so a paste finds only sources that still
    // exist.
    m_localClipboard.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
    UpdateFileList();
}

void CommanderArea::Cut2Click()
{
    // Only the paths are kept; the files move at paste time.
    m_localClipboard = selectedLocalPaths(m_ui->LocalFTP);
    m_localClipboardCut = true;
}

void CommanderArea::Copy2Click()
{
    m_localClipboard = selectedLocalPaths(m_ui->LocalFTP);
    m_localClipboardCut = false;
}

void CommanderArea::Paste2Click()
{
    OverwriteQuestion question(ownDialog<TOverwriteDlg>(m_deps.dialogOwner, m_deps.translate),
                               false);
    const QString folder = LocalFolder();
    // Each source goes into the shown folder under its own file name.
    for (const QString &source : m_localClipboard) {
        const QFileInfo info(source);
        const QString target = QDir(folder).filePath(info.fileName());
        if (!info.exists() || QFileInfo(target) == info)
            continue; // gone, or pasted onto itself
        if (QFileInfo::exists(target) && !question.confirm(info.fileName()))
            continue;
        QString error;
        // A cut moves the source and a copy duplicates it. Errors are logged and the next source
        // goes on.
        if (!Ftp::LocalFileOps::paste(source, folder, m_localClipboardCut, &error))
            log(QStringLiteral("Paste failed: ") + error);
    }
    if (m_localClipboardCut)
        m_localClipboard.clear(); // the sources are gone
    UpdateFileList();
}

void CommanderArea::Attribute2Click()
{
    // The dialog starts from the first path's digits, and its result is applied to every selected
    // path.
    const QStringList paths = selectedLocalPaths(m_ui->LocalFTP);
    if (paths.isEmpty())
        return;
    TAttributeDlg *dialog = ownDialog<TAttributeDlg>(m_deps.dialogOwner, m_deps.translate);
    dialog->AttrValue = Ftp::LocalFileOps::permissionDigits(QFileInfo(paths.first()).permissions());
    if (dialog->exec() != QDialog::Accepted)
        return;
    for (const QString &path : paths) {
        QString error;
        if (!Ftp::LocalFileOps::setPermissionDigits(path, dialog->AttrValue, &error))
            log(error);
    }
    UpdateFileList();
}

void CommanderArea::NewFolder2Click()
{
    TEditDlg *dialog = ownDialog<TEditDlg>(m_deps.dialogOwner, m_deps.translate);
    dialog->Label1->setText(message(QStringLiteral("NewPath")));
    dialog->Edit1->clear();
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The name is trimmed. A failure is logged and the list is read again either way.
    const QString name = dialog->Edit1->text().trimmed();
    if (!Ftp::LocalFileOps::makeFolder(LocalFolder(), name))
        log(QStringLiteral("New folder failed: ") + name);
    UpdateFileList();
}
Ftp::TransferResult CommanderArea::RunTransfer(Ftp::TransferJob job)
{
    // Without a session the result is Failed, shown as a notice, and the abort flag is cleared.
    // When a transfer already runs, it returns Failed at once, with no notice and the abort flag
    // untouched.
    Ftp::TransferResult result;
    // The program's transfer dialog, made at start; without it no job runs.
    auto *dialog
        = m_deps.dialogOwner
              ? m_deps.dialogOwner->findChild<TUpDownDlg *>(QString(), Qt::FindDirectChildrenOnly)
              : nullptr;
    if (!ftpConnected()) {
        // The list on screen may be stale: no job may act on a folder nobody can see.
        result = Ftp::TransferResult::failed(QStringLiteral("FTP not connected"));
    } else if (!dialog || dialog->isVisible() || m_engine->isRunning()) {
        // A transfer runs already: the engine session carries one job at a time.
        return Ftp::TransferResult::failed(QStringLiteral("A transfer runs already."));
    } else {
        // UniqueConnection keeps repeated jobs from stacking keep-alive connections.
        connect(dialog, &TUpDownDlg::keepAliveDue, this, &CommanderArea::KeepMainSessionAlive,
                Qt::UniqueConnection);
        // The job works in the listing's folder. That folder is empty when it is unknown.
        job.remoteDir = remoteList().currentDir();
        m_engine->setSettings(m_deps.engineSettings());
        result = dialog->runJob(m_engine, job);
        if (job.kind == Ftp::TransferJob::UploadFile || job.kind == Ftp::TransferJob::UploadFolder)
            m_stored.packetDelay = dialog->Speed->value(); // the user's last choice survives
    }
    // The abort flag follows the result, so the loops of the transfer buttons stop after an
    // aborted job.
    abortRequested() = result.status == Ftp::TransferResult::Aborted;
    if (result.status == Ftp::TransferResult::Failed)
        ShowNotice(result.reason);
    return result;
}

Ftp::TransferResult CommanderArea::DownloadFile(const QByteArray &remoteName,
                                                const QString &localPath, bool closeAfter,
                                                qint64 sizeLimit)
{
    Ftp::TransferJob job;
    job.kind = Ftp::TransferJob::DownloadFile;
    job.remoteName = remoteName;
    job.localPath = localPath;
    job.closeAfter = closeAfter;
    job.sizeLimit = sizeLimit;
    // sizeLimit cuts the download, and closeAfter goes to the engine with the job.
    return RunTransfer(job);
}

Ftp::TransferResult CommanderArea::UploadFile(const QString &localPath,
                                              const QByteArray &remoteName, bool append)
{
    Ftp::TransferJob job;
    job.kind = Ftp::TransferJob::UploadFile;
    job.remoteName = remoteName;
    job.localPath = localPath;
    job.append = append;
    // append decides whether the box file is added to or replaced.
    return RunTransfer(job);
}

Ftp::TransferResult CommanderArea::CloseTransferFile()
{
    // Closes the engine's open transfer file and shows any failure as a notice.
    const Ftp::TransferResult result = m_engine->closeTransferFile();
    if (!result.ok())
        ShowNotice(result.reason);
    return result;
}

void CommanderArea::KeepMainSessionAlive()
{
    // Skipped without a session or while the session is busy. The flag stays set only during the
    // PWD call.
    if (!ftpConnected() || m_ftp->isBusy())
        return;
    *m_deps.state.keepAliveActive = true; // the main session's protocol display skips these lines
    m_ftp->pwd();
    *m_deps.state.keepAliveActive = false;
}
