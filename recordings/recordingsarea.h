#pragma once

#include "ftp/transferengine.h"
#include "recordings/recfiles.h"
#include "recordings/recindex.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace I18n {
class LanguageDispatcher;
}
namespace Ftp {
class FtpClient;
class RemoteListing;
} // namespace Ftp
namespace Ui {
class RecordingsPage;
}

// The Recordings page of the FTP work area: the box's recording index as a tree (RecEntries
// entry i is the root's child i), movie downloads with joined parts and the download list, the
// index editor and the rebuild. Transfers run through the main window's transfer entry points
// in the recordings folder, which the main FTP session enters first and leaves afterwards.
class RecordingsArea : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        Ftp::FtpClient *session = nullptr; // the main FTP session
        bool *ftpConnected = nullptr;
        bool *ftpBusy = nullptr;
        bool *abortRequested = nullptr;
        Ftp::RemoteListing *remoteList = nullptr;            // the folder the commander shows
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
        QString appDir;                                      // the temporary index files
        QWidget *dialogOwner = nullptr; // the program's dialogs are its direct children
        std::function<void(QWidget *)> translate;
        std::function<QString()> recordingsFolder; // [System] PathRecordings
        std::function<Ftp::TransferResult(const QByteArray &remoteName, const QString &localPath,
                                          bool closeAfter, qint64 sizeLimit)>
            downloadFile;
        std::function<Ftp::TransferResult(const QString &localPath, const QByteArray &remoteName,
                                          bool append)>
            uploadFile;
        std::function<Ftp::TransferResult()> closeTransferFile;
        std::function<void(const QString &)> log; // MemoFTP
        std::function<bool(const QByteArray &path)> httpGet;
    };

    explicit RecordingsArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~RecordingsArea() override;

    QWidget *page() const { return m_page; }
    QLineEdit *moviePath() const;
    // The FTP work area was entered: the controls follow the session and the HDD setting.
    void enter(bool hddConfigured);
    // Enables the actions while the FTP session is up and nothing runs.
    void updateActions();

    // The index as read last; entry i belongs to the root's child i.
    const QList<Recordings::REC_ENTRY> &RecEntries() const { return m_entries; }
    QByteArray RecListName() const { return m_listName; }
    qint64 RecSelSize() const { return m_selSize; }
    bool RecLoading() const { return m_loading; }

    void ReadRecordings();
    void ReloadRecordingsClick();
    void RecListChange(QTreeWidgetItem *node);
    // Downloads the selected node; true when the user aborted.
    bool RecLoadClick();
    void GetRecPathClick();
    void PopupRecPopup();
    void AddRecListClick();
    void DelRecListClick();
    void ClearRecDLClick();
    void RecLoadListeClick();
    void RecEditBtnClick();
    void RecPanicClick();

    // File-system type of a local folder (of its nearest existing parent); tests set their own.
    std::function<QString(const QString &path)> FileSystemType;

private:
    class BoxFolder;
    struct Folder; // the recordings folder entered, and where the session stood before

    void setUpPage();
    void connectHandlers();
    QString message(const QString &key) const;
    void log(const QString &line) const;

    QByteArray folderPath() const;
    // Enters the recordings folder (CWD, then PWD must name it); none when the box refuses.
    std::optional<Folder> enterFolder();
    void leaveFolder(const Folder &folder);
    // LIST of the session's current folder; none when the listing failed.
    std::optional<Recordings::ListingIndex> listFolder();
    std::optional<QByteArray> fetchIndex(); // recordings.epl of the current folder
    void readIndex(const Folder *entered);
    bool reloadOnBox();

    QString targetFolder() const; // MoviePath when it is an existing absolute folder
    bool sizeCheckPasses(const QString &folder);
    bool downloadMovie(int movie, int file, const QString &folder);
    void refillBatchList();
    int movieIndexOf(QTreeWidgetItem *node) const;
    bool busy() const;

    Dependencies m_deps;
    Ftp::FtpClient *m_ftp;
    std::unique_ptr<Ui::RecordingsPage> m_ui;
    QWidget *m_page;
    QMenu *m_popup = nullptr;
    QAction *m_addRecList = nullptr;
    QAction *m_delRecList = nullptr;

    QList<Recordings::REC_ENTRY> m_entries;
    QList<Recordings::MovieFiles> m_files; // per entry: its files in the folder
    Recordings::ListingIndex m_listing;    // of the recordings folder at the last read
    QByteArray m_listName;
    QByteArray m_readFolder; // the folder the last read looked in
    qint64 m_selSize = 0;
    bool m_loading = false;
    bool m_running = false; // a download, the editor's save or the rebuild
    bool m_hddConfigured = true;
};
