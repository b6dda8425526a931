/*
 * Keeps a staging folder for a single image file. prepare() creates the folder or limits it to its
 * owner and removes everything in it but a regular image file. copyImage() then copies a source
 * into imagePath() through a QSaveFile and checks the size before and after. m_folder is
 * normalised with one trailing slash so that the image path is a plain concatenation.
 */
#include "tools/imagestage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace Tools {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

// "/tmp/stage//" becomes "/tmp/stage/".
ImageStage::ImageStage(const QString &folder)
    : m_folder(QDir::cleanPath(folder) + QLatin1Char('/'))
{}

QString ImageStage::imagePath() const
{
    return m_folder + QLatin1String(imageName);
}

bool ImageStage::prepare(QString *error)
{
    namespace fs = std::filesystem;
    const fs::path folder(QDir::cleanPath(m_folder).toStdString());
    std::error_code code;
    // symlink_status() does not follow links, so a symlink at the folder path is refused as no
    // folder.
    const fs::file_status status = fs::symlink_status(folder, code);
    if (fs::exists(status) && !fs::is_directory(status))
        return fail(error, QStringLiteral("'%1' is no folder").arg(m_folder));
    if (!fs::exists(status) && !fs::create_directory(folder, code))
        return fail(error, QString::fromStdString(code.message()));
    // Replaces the mode with owner read, write and execute only.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, code);
    if (code)
        return fail(error, QString::fromStdString(code.message()));
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, code)) {
        // is_regular_file() follows links, so the is_symlink() check keeps a link named like the
        // image from surviving; all else is removed recursively.
        if (entry.path().filename() == imageName && entry.is_regular_file() && !entry.is_symlink())
            continue;
        fs::remove_all(entry.path(), code);
        if (code)
            return fail(error,
                        QStringLiteral("%1: %2").arg(QString::fromStdString(entry.path().string()),
                                                     QString::fromStdString(code.message())));
    }
    // Reached with code set when the folder could not be opened for listing and the loop ran no
    // entry.
    if (code)
        return fail(error, QString::fromStdString(code.message()));
    return true;
}

bool ImageStage::copyImage(const QString &source, QString *error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path from(source.toStdString());
    if (!fs::is_regular_file(from, code))
        return fail(error, QStringLiteral("'%1' is no regular file").arg(source));
    // The source must not be the image copy itself, even when reached through another path or
    // link.
    if (fs::exists(imagePath().toStdString(), code)
        && fs::equivalent(from, imagePath().toStdString(), code))
        return fail(error, QStringLiteral("'%1' is the image copy itself").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    const qint64 size = in.size();
    // A size of 0 or less refuses empty files and devices that report no size.
    if (size <= 0)
        return fail(error, QStringLiteral("'%1' is empty").arg(source));
    // QSaveFile writes to a temporary file and replaces imagePath() only on commit(); any earlier
    // return discards it and leaves a previous image as it was.
    QSaveFile out(imagePath());
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, out.errorString());
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return fail(error, in.errorString());
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            return fail(error, out.errorString());
        copied += got;
    }
    // Compared with the size seen at open, so a source that grew or shrank meanwhile fails.
    if (copied != size)
        return fail(error, QStringLiteral("read %1 of %2 bytes").arg(copied).arg(size));
    if (!out.commit())
        return fail(error, out.errorString());
    // Checks the committed file on disk once more.
    if (QFileInfo(imagePath()).size() != size)
        return fail(error, QStringLiteral("the copy has not %1 bytes").arg(size));
    return true;
}

} // namespace Tools
