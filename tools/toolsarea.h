#pragma once

#include "ftp/transferengine.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QTreeWidget;
class QProcess;
class QWidget;

namespace App {
class IniFile;
}
namespace Ftp {
class FtpClient;
class RemoteListing;
} // namespace Ftp
namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class ToolsPage;
}

// The Tools work area: the pages "TFTP Image-Update", "NFS-Mount", "Backup System" and
// "Addons", and the Tools log. Box shell lines go through the Telnet runner, files through
// the transfer engine and the main FTP session; the area owns its widgets (objectName = fixed
// name) and one busy state that disables its buttons while any of its jobs runs. The page
// "Kommando senden" is left empty for its owner: commandPageHost().
class ToolsArea : public QObject
{
    Q_OBJECT

public:
    // Flags the main window shares; the area reads and writes them in place.
    struct SharedState
    {
        bool *ftpConnected = nullptr;
        bool *ftpBusy = nullptr;
        bool *abortRequested = nullptr;
        bool *nfsChecksDirty = nullptr; // the NFS check marks are saved at exit while set
    };

    struct Dependencies
    {
        SharedState state;
        Ftp::FtpClient *session = nullptr;        // the main FTP session
        Ftp::RemoteListing *remoteList = nullptr; // its listing, re-read after each CWD
        std::function<void()> refreshRemoteList;  // re-reads it (the commander shows it)
        // One shell line through the Telnet runner; true only when it ran to its end marker
        // (false: not sent, refused, or the wait ended with Escape).
        std::function<bool(const QString &line)> runCommand;
        // Transfers through the engine, in the folder the main session shows.
        std::function<Ftp::TransferResult(const QByteArray &remoteName, const QString &localPath,
                                          bool closeAfter, qint64 sizeLimit)>
            downloadFile;
        std::function<Ftp::TransferResult(const QString &localPath, const QByteArray &remoteName,
                                          bool append)>
            uploadFile;
        std::function<Ftp::TransferResult()> closeTransferFile;
        // GET of a box path through the web server; true when it succeeded.
        std::function<bool(const QByteArray &path)> httpGet;
        App::IniFile *nfsIni = nullptr;                      // kvxnfs.ini
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
        QString appDir;
        QString tindroProgram; // Tindro.ovl beside kvx; tests give their own
        std::function<QStringList()> localAddresses;
        std::function<bool()> hddConfigured;
        std::function<QString()> pluginsPath; // PathPlugins of the Experts page
        // File and folder choosers; tests answer them. Empty: cancelled.
        std::function<QString(const QString &filter)> chooseFile;
        std::function<QString(const QString &start)> chooseFolder;
    };

    explicit ToolsArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~ToolsArea() override;

    QWidget *page() const { return m_page; }
    // The page "Kommando senden": empty, with a layout, for the web commands' own page.
    QWidget *commandPageHost() const;
    QPlainTextEdit *memo() const;
    // The NFS page's check list, which the settings binding loads and saves.
    QTreeWidget *nfsList() const;
    // At start: the first page of the area and of the backup pages.
    void start();

    // Navigation: outlook bar item 0 to 4 of the Tools group.
    void showItem(int index);
    void PageControlToolsChange();
    // Output of the Telnet session for the Tools log (shown: the Tools area is on screen).
    void boxOutput(const QString &text, bool shown);

    void setNfsChecksDirtyFlag(bool *flag) { m_deps.state.nfsChecksDirty = flag; }
    // Tests answer the file and folder choosers.
    void setChoosers(std::function<QString(const QString &)> file,
                     std::function<QString(const QString &)> folder)
    {
        m_deps.chooseFile = std::move(file);
        m_deps.chooseFolder = std::move(folder);
    }
    bool ToolsBusy() const { return m_busy; }
    // Tindro's folder: it holds the image copy and nothing else.
    QString tindroFolder() const;
    bool tindroRunning() const;

    // Handlers.
    void GetImgFileClick();
    void RunUpdateClick();
    void NFSListeChange();
    void NFSnameExit(int tag);
    void NFSipExit();
    void RunNFSClick();
    void StopNFSClick();
    void BackupIMGstartClick();
    void GetIMGpathClick();
    void BackupUSBstartClick();
    void RestoreUSBstartClick();
    void GetUSBpathClick();
    void BackupFSstartClick();
    void GetFSpathClick();
    void AddonRefreshClick();
    void AddonListeClick();
    void AddonDelClick();
    void AddonAddClick();
    void AddonGzClick();
    void AddonRunClick();

    static const QString endLine; // 73 '-' and CR LF

signals:
    void busyChanged(bool busy);

private:
    void connectHandlers();
    void log(const QString &line);
    QString text(const QString &key) const;
    void setBusy(bool busy);
    // The end of a delete or install: its result, the folder and the add-on list read again.
    void finishAddonChange(bool ok);
    void enterNfsPage();
    void leaveNfsPage();
    void enterBackupPage();
    // A shell line whose output is kept; false when it did not run to its end.
    bool runCaptured(const QString &line, QString *output);
    // A shell line and its exit status; false (logged) unless it ran and exited with 0.
    bool runChecked(const QString &line, QString *output = nullptr);
    bool nfsMounted(const QString &mountPath, bool *mounted);
    bool changeRemoteDir(const QByteArray &dir);
    QList<QByteArray> remoteNames() const;
    bool imageBackup(const QString &localFile);
    // Box folder below /hdd/ and the archive of the USB/CF page; false when the sub-folder
    // is no plain path below /hdd.
    bool usbArchive(QString *boxFolder, QString *archive, QString *source) const;
    bool usbBackup();
    bool usbRestore();
    bool archiveMembersFine(const QString &boxArchive, const QString &prefix);
    bool filesystemBackup();

    Dependencies m_deps;
    std::unique_ptr<Ui::ToolsPage> m_ui;
    QWidget *m_page;
    QProcess *m_tindro = nullptr;
    int m_lastToolsPage = 0;
    bool m_busy = false;
    bool m_capturing = false;
    QString m_capture;
    bool m_nfsFieldDirty[4] = {};
};
