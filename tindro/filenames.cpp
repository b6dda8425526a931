#include "filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Tftp {

namespace {

bool isInside(const QString &canonicalFolder, const QString &canonicalPath)
{
    return canonicalPath == canonicalFolder
           || canonicalPath.startsWith(canonicalFolder.endsWith(u'/') ? canonicalFolder
                                                                      : canonicalFolder + u'/');
}

} // namespace

QString accessDeniedText(const QString &name)
{
    return QStringLiteral("Zugriff auf %1 verweigert.").arg(name);
}

std::optional<QString> resolveInFolder(const QString &folder, const QString &name)
{
    // A client written for Windows may separate with '\'; treat it as a separator here too.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return std::nullopt;
    if (name.split(separators).contains(QStringLiteral("..")))
        return std::nullopt;

    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(canonicalFolder + u'/' + name);

    // Symbolic links inside the folder may point anywhere: follow them before deciding.
    const QFileInfo info(path);
    if (info.exists())
        return isInside(canonicalFolder, info.canonicalFilePath()) ? std::optional(path)
                                                                   : std::nullopt;
    if (info.isSymLink()) // dangling: an upload would create its target, wherever that is
        return std::nullopt;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!parent.isEmpty() && !isInside(canonicalFolder, parent))
        return std::nullopt;
    return path;
}

} // namespace Tftp
