#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

namespace Ftp {

// File operations of the commander's local pane on this machine's files: recursive copy,
// move and delete, paste that replaces an existing item only once its copy is complete, the
// three permission digits, and new folders. Each returns false with the reason in `error`.
namespace LocalFileOps {

// A file, or a folder with everything below it (links are copied as the files they name; a
// link to a folder is not followed).
bool copyRecursively(const QString &source, const QString &target, QString *error = nullptr);
bool removeRecursively(const QString &path, QString *error = nullptr);

// Copies (or moves) `source` into `folder` under its own name. An item of that name already
// there is replaced only after the new one is complete beside it under a temporary name; when
// anything fails, the old item stays as it was.
bool paste(const QString &source, const QString &folder, bool move, QString *error = nullptr);

// "644" for rw-r--r--.
QString permissionDigits(QFileDevice::Permissions permissions);
// The permissions of three digits; none for text that is not three octal digits.
std::optional<QFileDevice::Permissions> permissionsFromDigits(const QString &digits);
bool setPermissionDigits(const QString &path, const QString &digits, QString *error = nullptr);

// A new folder `name` (one path component) in `folder`.
bool makeFolder(const QString &folder, const QString &name, QString *error = nullptr);

} // namespace LocalFileOps
} // namespace Ftp
