/*
 * Keeps settings backups as folders directly in the program folder, each named by a key of the
 * [Settings] section whose value is its date. Names are checked by backupNameProblem and matched
 * without case to the spelling the key already has. Before a folder is renamed or removed,
 * isRealFolderIn confirms that the path is a real directory whose parent is the program folder, so
 * a link or a nested path is never replaced or deleted. Calls go beginStaging, then filling the
 * folder, then commit to swap it in or discard to drop it.
 */
#include "settings/backupstore.h"

#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Settings {

namespace {

const QString settingsSection = QStringLiteral("Settings");

// The parent paths are compared canonically, so AppDir/a/b fails because its parent is AppDir/a,
// and a link is refused even when it points at a folder.
bool isRealFolderIn(const QString &path, const QString &parent)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && !info.isSymLink()
           && QFileInfo(info.absolutePath()).canonicalFilePath()
                  == QFileInfo(parent).canonicalFilePath();
}

// Removes a folder tree without following links: a link is removed, never its target.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    // Hidden and system entries are listed too, otherwise they would remain and rmdir would fail.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                           | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo &entry : entries)
        ok = removeTree(entry.filePath()) && ok;
    return QDir().rmdir(path) && ok;
}

} // namespace

QString backupNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("The name is empty.");
    if (name != name.trimmed())
        return QStringLiteral("The name begins or ends with a blank.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name is no folder name.");
    // 255 bytes of UTF-8 is the usual limit for a single file name.
    if (name.toUtf8().size() > 255)
        return QStringLiteral("The name is longer than 255 bytes.");
    // In INI text '[' begins a section line and ';' a comment line.
    if (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';')))
        return QStringLiteral("The name begins with '[' or ';'.");
    for (const QChar c : name) {
        // This rejects path separators, characters Windows forbids in names, and '=', which would
        // split the INI key from its value.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|=").contains(c))
            return QStringLiteral("The name holds a character that is not allowed: %1")
                .arg(c.unicode() < 0x20 ? QStringLiteral("control") : QString(c));
    }
    return {};
}

BackupStore::BackupStore(const QString &appDir, App::IniFile *ini)
    : m_appDir(QDir::cleanPath(appDir))
    , m_ini(ini)
{}

QStringList BackupStore::names() const
{
    return m_ini->readSection(settingsSection);
}

QString BackupStore::canonicalName(const QString &name) const
{
    // The first key that matches without case wins, e.g. "daily" finds the key "Daily" and so the
    // folder AppDir/Daily.
    for (const QString &key : names()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return name;
}

QString BackupStore::folderOf(const QString &name) const
{
    return m_appDir + QLatin1Char('/') + canonicalName(name);
}

bool BackupStore::hasFolder(const QString &name) const
{
    return backupNameProblem(name).isEmpty() && isRealFolderIn(folderOf(name), m_appDir);
}

QString BackupStore::beginStaging(QString *error)
{
    // Created inside AppDir, so the later rename to AppDir/name stays within one folder.
    QTemporaryDir staging(m_appDir + QStringLiteral("/.kvx-settings-XXXXXX")); // made 0700
    if (!staging.isValid()) {
        if (error)
            *error = staging.errorString();
        return {};
    }
    // Without this the folder would vanish when staging goes out of scope; the caller owns it
    // until commit or discard.
    staging.setAutoRemove(false);
    return staging.path();
}

bool BackupStore::commit(const QString &staging, const QString &name, const QString &date,
                         QString *error)
{
    const QString problem = backupNameProblem(name);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    const QString target = folderOf(name);
    const QFileInfo old(target);
    QString moved;
    // isSymLink is checked too, because exists() follows a link and is false for a dangling one
    // that still takes the name.
    if (old.exists() || old.isSymLink()) {
        if (!isRealFolderIn(target, m_appDir)) {
            if (error)
                *error = QStringLiteral("%1 is no folder of its own").arg(target);
            return false;
        }
        // The old backup is parked beside the staging folder, so it can be renamed back if the
        // swap fails.
        moved = staging + QStringLiteral(".old");
        if (!QDir().rename(target, moved)) {
            if (error)
                *error = QStringLiteral("Cannot move %1 aside").arg(target);
            return false;
        }
    }
    // On failure the staging folder is left where it is, for the caller to discard.
    if (!QDir().rename(staging, target)) {
        if (!moved.isEmpty())
            QDir().rename(moved, target); // the old backup comes back
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(target);
        return false;
    }
    // The new backup is already in place, so a failure to delete the old one is ignored.
    if (!moved.isEmpty())
        removeTree(moved);
    // The key is written only after the folder is in place; the canonical spelling avoids a second
    // key that differs only in case.
    if (!m_ini->writeString(settingsSection, canonicalName(name), date)) {
        if (error)
            *error = m_ini->lastError();
        return false;
    }
    return true;
}

void BackupStore::discard(const QString &staging)
{
    // An empty path or one outside AppDir is left untouched.
    if (!staging.isEmpty() && isRealFolderIn(staging, m_appDir))
        removeTree(staging);
}

BackupStore::Removal BackupStore::remove(const QString &name, QString *error)
{
    const QString problem = backupNameProblem(name);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return Removal::Failed;
    }
    const QString key = canonicalName(name);
    const QString folder = folderOf(name);
    const QFileInfo info(folder);
    // With no folder present, the key is dropped anyway, and this is reported apart from a
    // failure.
    if (!info.exists() && !info.isSymLink()) {
        m_ini->deleteKey(settingsSection, key);
        return Removal::FolderMissing;
    }
    // A link or a non-folder of that name is kept, and so is its key.
    if (!isRealFolderIn(folder, m_appDir) || !removeTree(folder)) {
        if (error)
            *error = QStringLiteral("Cannot delete %1").arg(folder);
        return Removal::Failed;
    }
    m_ini->deleteKey(settingsSection, key);
    return Removal::Removed;
}

} // namespace Settings
