/*
 * Carries out the local pane's file operations with Qt's file classes; every function reports
 * failure as false, with its reason passed through fail() to the optional error pointer. paste()
 * builds on copyRecursively() and removeRecursively(): with no item of the same name in the folder
 * it renames or copies straight to the target, otherwise it first builds the new item under a
 * hidden temporary name beside the old one, then removes the old item and renames the new one into
 * place. The permission helpers convert between three octal digit characters and Qt's permission
 * flags, and makeFolder checks the name with isSafePathComponent before creating anything.
 */
#include "ftp/localfileops.h"

#include "ftp/listingparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace Ftp::LocalFileOps {

namespace {

// Writes the text only when the caller passed an error pointer; returning false lets callers write
// "return fail(...)" or "ok || fail(...)".
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool copyRecursively(const QString &source, const QString &target, QString *error)
{
    const QFileInfo info(source);
    // QFileInfo::exists follows links, so a link whose target is gone reports false there, yet it
    // is still an item to copy.
    if (!info.exists() && !info.isSymLink())
        return fail(error, QStringLiteral("%1 does not exist").arg(source));
    // Files and links of every kind go to QFile::copy, so a link to a folder is never walked into;
    // QFile::copy does not overwrite an existing target, so the copy fails there.
    if (!info.isDir() || info.isSymLink()) {
        QFile file(source);
        if (!file.copy(target))
            return fail(error, QStringLiteral("%1: %2").arg(source, file.errorString()));
        return true;
    }
    // mkpath also succeeds when the folder is already there, so the copy merges into an existing
    // folder.
    if (!QDir().mkpath(target))
        return fail(error, QStringLiteral("Cannot create %1").arg(target));
    // Hidden and System add dot-files and broken links to the list; NoDotAndDotDot keeps the
    // recursion out of "." and "..".
    const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // The first failing item stops the walk; what was copied before it stays, and error holds
        // that item's reason.
        if (!copyRecursively(QDir(source).filePath(name), QDir(target).filePath(name), error))
            return false;
    }
    return true;
}

bool removeRecursively(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // A link to a folder is removed as the link itself with QFile::remove, not by emptying the
    // folder it names.
    const bool removed
        = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    return removed || fail(error, QStringLiteral("Cannot remove %1").arg(path));
}

bool paste(const QString &source, const QString &folder, bool move, QString *error)
{
    const QFileInfo info(source);
    const QString target = QDir(folder).filePath(info.fileName());
    if (!info.exists() && !info.isSymLink())
        return fail(error, QStringLiteral("%1 does not exist").arg(source));
    // QFileInfo equality compares the resolved paths, so pasting an item into its own folder does
    // nothing and reports success.
    if (QFileInfo(target) == info)
        return true; // pasted onto itself
    // The appended slashes stop "/a/bc" from counting as inside "/a/b": pasting folder /a/b into
    // /a/b/c compares "/a/b/c/" with "/a/b/" and is refused.
    if (info.isDir() && !info.isSymLink()
        && (QDir(folder).absolutePath() + QLatin1Char('/'))
               .startsWith(info.absoluteFilePath() + QLatin1Char('/')))
        return fail(error, QStringLiteral("Cannot paste a folder into itself: %1").arg(source));

    const bool replacing = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    if (!replacing) {
        // A move is first tried as one rename; when that fails it falls back to a copy followed by
        // removing the source.
        if (move && QFile::rename(source, target))
            return true;
        if (!copyRecursively(source, target, error)) {
            // The partial copy is removed so that no half item is left; error keeps the copy's
            // reason because this removal gets no error pointer.
            removeRecursively(target);
            return false;
        }
        return !move || removeRecursively(source, error);
    }

    // The new item is made complete beside the old one first; only then does the old one go.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".%1.kvx-%2")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // The temporary name starts with a dot and carries a random UUID, so it lies in the target
    // folder without clashing with its items; a move stages by rename and falls back to copying.
    const bool staged
        = (move && QFile::rename(source, temporary)) || copyRecursively(source, temporary, error);
    if (!staged) {
        removeRecursively(temporary);
        return false;
    }
    // On failure, a move whose old target is already gone puts the staged item back at the source;
    // in every other case the staged item is removed.
    if (!removeRecursively(target, error) || !QFile::rename(temporary, target)) {
        if (!QFileInfo::exists(target) && move)
            QFile::rename(temporary, source);
        else
            removeRecursively(temporary);
        return fail(error, QStringLiteral("Cannot replace %1").arg(target));
    }
    // After a staged rename the source no longer exists; it is still there only when staging fell
    // back to a copy.
    if (move && QFileInfo::exists(source))
        return removeRecursively(source, error);
    return true;
}

QString permissionDigits(QFileDevice::Permissions p)
{
    const auto digit
        = [p](QFileDevice::Permission r, QFileDevice::Permission w, QFileDevice::Permission x) {
              // Each digit is '0' plus 4 for read, 2 for write and 1 for execute: rw-r--r-- gives
              // '6', '4', '4'.
              return QChar(u'0' + (p & r ? 4 : 0) + (p & w ? 2 : 0) + (p & x ? 1 : 0));
          };
    return QString(digit(QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner))
           + digit(QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup)
           + digit(QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther);
}

std::optional<QFileDevice::Permissions> permissionsFromDigits(const QString &digits)
{
    // Only exactly three characters '0' to '7' give a value; "64", "0644" or "648" give none.
    if (digits.size() != 3)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'7')
            return std::nullopt;
    }
    const auto bits = [&digits](int column, QFileDevice::Permission r, QFileDevice::Permission w,
                                QFileDevice::Permission x) {
        const int d = digits.at(column).unicode() - u'0';
        QFileDevice::Permissions result;
        if (d & 4)
            result |= r;
        if (d & 2)
            result |= w;
        if (d & 1)
            result |= x;
        return result;
    };
    // Qt keeps the owner bits twice, as owner and as "user" (the caller's own rights).
    return bits(0, QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner)
           | bits(0, QFileDevice::ReadUser, QFileDevice::WriteUser, QFileDevice::ExeUser)
           | bits(1, QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup)
           | bits(2, QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther);
}

bool setPermissionDigits(const QString &path, const QString &digits, QString *error)
{
    const std::optional<QFileDevice::Permissions> wanted = permissionsFromDigits(digits);
    if (!wanted)
        return fail(error, QStringLiteral("Not a permission value: %1").arg(digits));
    return QFile::setPermissions(path, *wanted)
           || fail(error, QStringLiteral("Attributes not set: %1").arg(path));
}

bool makeFolder(const QString &folder, const QString &name, QString *error)
{
    if (!isSafePathComponent(name))
        return fail(error, QStringLiteral("Not a folder name: %1").arg(name));
    return QDir(folder).mkdir(name) || fail(error, QStringLiteral("Cannot create %1").arg(name));
}

} // namespace Ftp::LocalFileOps
