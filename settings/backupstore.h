#pragma once

#include <QString>
#include <QStringList>

namespace App {
class IniFile;
}

namespace Settings {

// Why a backup name is refused (empty when it is fine). A backup is the folder AppDir + name
// and the key name of [Settings] in kvx.ini, so the name must be one plain path component
// and a usable INI key.
QString backupNameProblem(const QString &name);

// The local settings backups: folders directly inside the program's folder, listed with their
// dates in [Settings]. A backup is downloaded into a staging folder and replaces the old one
// only when complete; folders are private to the user (the box's config holds the PIN).
class BackupStore
{
public:
    BackupStore(const QString &appDir, App::IniFile *ini);

    QStringList names() const; // keys of [Settings], in file order
    // The name as kvx.ini spells it when a key matches without case, else the name itself.
    QString canonicalName(const QString &name) const;
    QString folderOf(const QString &name) const; // AppDir + canonical name
    // A real folder (no link) directly in AppDir.
    bool hasFolder(const QString &name) const;

    // A new, empty staging folder for a backup; empty (and error) when none can be made.
    QString beginStaging(QString *error);
    // Puts the staging folder in place of the backup `name` and writes its date.
    bool commit(const QString &staging, const QString &name, const QString &date, QString *error);
    void discard(const QString &staging);

    enum class Removal { Removed, FolderMissing, Failed };
    // Deletes the folder (only a real one, directly in AppDir), then the key.
    Removal remove(const QString &name, QString *error);

private:
    QString m_appDir; // without trailing separator
    App::IniFile *m_ini;
};

} // namespace Settings
