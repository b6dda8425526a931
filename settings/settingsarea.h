#pragma once

#include "ftp/transferengine.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTabWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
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
namespace Settings {
class BackupStore;
}
namespace Ui {
class SettingsPage;
}
class TSetEditFrm;

// The Settings work area, page "Backup / Restore": copies the box's settings folder into a
// named local backup, sends chosen files of a backup back to the box (then the box restarts),
// deletes a backup and opens one in the settings editor. The box side goes through the main
// FTP session, which must stand in the settings folder before anything moves, and through the
// transfer engine. A restore uploads under temporary names and renames only when every file
// arrived whole; the box restarts only then.
class SettingsArea : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        bool *ftpConnected = nullptr;
        bool *abortRequested = nullptr;
        bool *restartPending = nullptr; // the activation handler leaves the restart alone
        App::IniFile *ini = nullptr;    // kvx.ini, section [Settings]
        QString appDir;                 // backups are folders directly in it
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
        Ftp::FtpClient *session = nullptr;                   // the main FTP session
        Ftp::RemoteListing *remoteList = nullptr;            // the listing the commander shows
        std::function<void()> refreshRemoteList; // re-reads remoteList in the session's folder
        // One transfer job in the folder remoteList shows (the engine checks it is there).
        std::function<Ftp::TransferResult(const Ftp::TransferJob &)> runTransfer;
        // "reboot", the 20-second countdown and the reconnect; true when FTP is back.
        std::function<bool()> rebootBox;
        std::function<QString()> today; // "dd.MM.yyyy"
        // The program's settings editor (made after the main window), shown for a backup.
        std::function<TSetEditFrm *()> editor;
    };

    explicit SettingsArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~SettingsArea() override;

    QTabWidget *page() const;
    // The page's controls the main window names as its own.
    QWidget *tab() const;
    QComboBox *nameBox() const;
    QPlainTextEdit *memo() const;
    const Ui::SettingsPage &widgets() const { return *m_ui; }
    void log(const QString &line);

    static const QByteArray boxFolder; // "/var/share/dvb2001"
    // The files a restore can send, in the order of the options Restore1 to Restore6.
    static const char *const restoreFiles[6];
    QCheckBox *restoreOption(int index) const; // 0 to 5

    // The outlook-bar item was chosen: the names are read again from [Settings].
    void showItem(int index);
    void SettingsBnameClick();
    void SettingsBackupClick();
    void SettingsRestoreClick();
    void SettingsDelClick();
    void SettingsEditClick();
    void tickRestoreOption(int index);

private:
    QString text(const QString &key) const;
    void separator();
    QString backupDate() const;
    void fillNames();
    void setBackupButtons(bool enabled);
    // The name typed or chosen, checked; empty (after telling the user) when unusable.
    QString checkedName();
    bool enterBoxFolder();
    void leaveBoxFolder(const QByteArray &dir);
    bool backupInto(const QString &staging);
    bool uploadAll(const QList<int> &options, const QString &folder);
    void removeTemporaries(const QList<QByteArray> &names);

    Dependencies m_deps;
    std::unique_ptr<Ui::SettingsPage> m_ui;
    std::unique_ptr<Settings::BackupStore> m_store;
    QPointer<QTabWidget> m_page; // owned by the main window's page stack once shown there
};
