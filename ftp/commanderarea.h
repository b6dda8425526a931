#pragma once

#include "ftp/remotelisting.h"
#include "ftp/transferengine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace I18n {
class LanguageDispatcher;
}
namespace Ftp {
class FtpClient;
}
namespace Ui {
class CommanderPage;
}

// The FTP work area: the pages "Commander" (the remote list of the main FTP session, the local
// file list, the transfer buttons between them and the FTP log) and "Recordings" (whose content
// the Recordings page brings). It owns those widgets (objectName = fixed name) and the commander's
// state; the main window forwards its handlers here and puts the page into its page stack. Every
// file transfer between PC and box runs through DownloadFile / UploadFile / RunTransfer, the
// transfer engine and its dialog.
class CommanderArea : public QObject
{
    Q_OBJECT

public:
    // Flags and values the main window shares with the area; the area reads and writes them
    // in place. Every pointer is set and outlives the area.
    struct SharedState
    {
        bool *ftpConnected = nullptr;
        bool *ftpBusy = nullptr;         // a transfer loop runs; Escape asks to abort it
        bool *abortRequested = nullptr;  // Escape, Beenden, the transfer dialog
        bool *keepAliveActive = nullptr; // the main session's PWD: its lines stay out of the log
    };

    // Values kvx.ini keeps for the commander; the settings binding loads and saves them here.
    struct StoredValues
    {
        bool ftpListAll = false;   // [Network] FTPListAll: the listings show hidden files
        int packetDelay = 0;       // [Network] PacketDelay: the upload speed last chosen
        QString localFtpDirectory; // [Network] LastPath: the folder last shown locally
    };

    // What the area uses and does not own.
    struct Dependencies
    {
        Ftp::FtpClient *session = nullptr; // the main FTP session
        SharedState state;
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
        QString appDir;                                      // the view/edit copies go here
        // Parent of the dialogs the area uses (the program's own, made at start, are its direct
        // children); a dialog not there is made on it and passed to `translate`.
        QWidget *dialogOwner = nullptr;
        std::function<void(QWidget *)> translate;
        // Host and login of the transfer engine's own session, read when a job starts.
        std::function<Ftp::SessionSettings()> engineSettings;
    };

    explicit CommanderArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~CommanderArea() override;

    // The work area for the main window's page stack.
    QWidget *page() const { return m_page; }
    Ftp::TransferEngine *engine() const { return m_engine; }

    // Navigation: outlook bar item 0 (Commander) or 1 (Recordings); the area was entered (its
    // controls follow the session and the HDD setting); the program starts.
    void showItem(int index);
    void enter(bool hddConfigured);
    void start();
    void PageControlFTPChange();
    void setLogLines(int lines);
    // Column and panel widths from the 800-pixel design, scaled to the window width.
    void scaleTo(int windowWidth);
    std::array<int, 4> localColumnWidths() const { return m_localColumnWidths; }

    StoredValues &stored() { return m_stored; }
    const StoredValues &stored() const { return m_stored; }
    // The listing ListFTP shows and the folder it is of (the box's bytes).
    Ftp::RemoteListing &remoteList() { return m_remoteList; }
    const Ftp::RemoteListing &remoteList() const { return m_remoteList; }
    // The folder shown when the main session last closed ("Last FTP dir").
    QString lastFolder() const { return m_lastFolder; }
    // The main session came up (no folder known until the first change) or closed.
    void sessionConnected();
    void sessionClosed();
    // The settings were loaded: the local folder box offers the stored folder.
    void showStoredLocalFolder();
    // A line in the FTP log (MemoFTP), for the Recordings page.
    void appendLog(const QString &line) { log(line); }

    // Transfers (see the main window's entry points of the same names).
    Ftp::TransferResult DownloadFile(const QByteArray &remoteName, const QString &localPath,
                                     bool closeAfter, qint64 sizeLimit = -1);
    Ftp::TransferResult UploadFile(const QString &localPath, const QByteArray &remoteName,
                                   bool append);
    Ftp::TransferResult CloseTransferFile();
    Ftp::TransferResult RunTransfer(Ftp::TransferJob job);
    void KeepMainSessionAlive();

    // Main session events.
    void Ftp1RequestDone(int request, int replyCode);
    void Ftp1Progress(qint64 bytes, bool &abort);
    void Ftp1Display(const QString &line);
    void Ftp1Error(const QString &message);

    // Remote list.
    void ParseListingLine(const QByteArray &line);
    void RefreshRemoteList();
    void ShowRemoteList();
    qint64 LookupRemoteSize(const QString &name, double *size = nullptr);
    static double ParseSizeText(const QString &text);
    static bool ListFTPCompare(const DIR_ENTRY &a, const DIR_ENTRY &b);
    void ResetFtpTransfer();
    void DirBackFTPClick();
    void ListFTPDblClick();
    void ListFTPEdited(QTreeWidgetItem *item, const QString &text);

    // Local list.
    void ShowLocalFolder(const QString &path);
    void UpdateFileList();
    QString LocalFolder() const { return m_localShownFolder; }
    void LocalFTPDblClick();

    // Actions.
    void FTPDownloadClick();
    void FTPUploadClick();
    void PopupFTPPopup();
    void FTPView1Click();
    void FTPEdit1Click();
    void Rename1Click();
    void Delete1Click();
    void Attributes1Click();
    void NewFolder1Click();
    void PopupFTP2Popup();
    void FTPOpen2Click();
    void FTPView2Click();
    void FTPEdit2Click();
    void Rename2Click();
    void Delete2Click();
    void Cut2Click();
    void Copy2Click();
    void Paste2Click();
    void Attribute2Click();
    void NewFolder2Click();

    // Opens a local file with the desktop's program for it; tests watch it.
    std::function<bool(const QString &path)> OpenLocalFile;
    // Paths of the last cut or copy.
    const QStringList &localClipboard() const { return m_localClipboard; }

signals:
    // A line for the FTP protocol memo (FtpPRT) and one for the main log (CfgProtokoll).
    void protocolLine(const QString &line);
    void errorLine(const QString &line);

private:
    // The pop-up menus of the two lists, by their fixed names.
    struct Menus
    {
        QMenu *PopupFTP = nullptr, *PopupFTP2 = nullptr;
        QAction *FTPView1 = nullptr, *FTPEdit1 = nullptr, *Rename1 = nullptr, *Delete1 = nullptr,
                *Attributes1 = nullptr, *NewFolder1 = nullptr;
        QAction *FTPOpen2 = nullptr, *FTPView2 = nullptr, *FTPEdit2 = nullptr, *Rename2 = nullptr,
                *Delete2 = nullptr, *Cut2 = nullptr, *Copy2 = nullptr, *Paste2 = nullptr,
                *Attribute2 = nullptr, *NewFolder2 = nullptr;
    };

    void setUpPage();
    void connectHandlers();
    void log(const QString &line);
    QString message(const QString &key) const;

    bool &ftpConnected() const { return *m_deps.state.ftpConnected; }
    bool &ftpBusy() const { return *m_deps.state.ftpBusy; }
    // Busy: silently no; not connected: says so. The remote actions start only on yes.
    bool readyForRemoteAction();
    bool &abortRequested() const { return *m_deps.state.abortRequested; }

    Dependencies m_deps;
    Ftp::FtpClient *m_ftp;
    std::unique_ptr<Ui::CommanderPage> m_ui;
    QWidget *m_page;
    Menus m_menus;
    Ftp::TransferEngine *m_engine = nullptr;

    std::array<int, 4> m_localColumnWidths{36, 76, 140, 68}; // attributes, modified, name, size
    StoredValues m_stored;
    Ftp::RemoteListing m_remoteList;
    QString m_lastFolder;
    QStringList m_localClipboard;
    bool m_localClipboardCut = false;
    QString m_localShownFolder; // LocalFTPDirectory, or the home folder when that is not here
    bool m_deleteDone = false;  // a DELE of the main session has ended (whatever the reply)
    bool m_editRemote = false;
    bool m_editLocal = false;
};
