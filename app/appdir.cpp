/*
 * Finds the folder for the program's files and the executable's own folder. Both results end in
 * '/', so callers can append file names directly.
 */
#include "app/appdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString findAppDir()
{
    const QString home = qEnvironmentVariable("KVX_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSeparator(QDir(home).absolutePath());
    }
    const QString program = ProgramDir();
    if (QFileInfo(program).isWritable())
        return program;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return withSeparator(data);
}

} // namespace

QString ProgramDir()
{
    return withSeparator(QCoreApplication::applicationDirPath());
}

QString AppDir()
{
    // Set only on the first call, so a later change of KVX_HOME or of folder permissions goes
    // unseen for the rest of the run.
    static const QString dir = findAppDir();
    return dir;
}
