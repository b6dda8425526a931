#pragma once

#include "recordings/recfiles.h"
#include "recordings/recindex.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Recordings {

// The recordings folder on the box as the editor and the rebuild change it: every request acts
// on a name in that folder and says whether the box did it.
class RemoteFolder
{
public:
    virtual ~RemoteFolder() = default;
    virtual bool upload(const QString &localPath, const QByteArray &name) = 0;
    // The size the box reports for the file, -1 when it gives none.
    virtual qint64 remoteSize(const QByteArray &name) = 0;
    virtual bool rename(const QByteArray &from, const QByteArray &to) = 0;
    virtual bool remove(const QByteArray &name) = 0;
};

// Puts `content` in place of the index without ever leaving it short: the whole file goes to a
// temporary name beside it, its size on the box is compared, and only then is it renamed over
// the index (a server that refuses to rename over a file gets the old index moved aside first,
// removed only once the new one is in place). False with `error` when the index is unchanged.
// `localTemp` is the local copy, removed afterwards.
bool replaceIndex(RemoteFolder &folder, const QByteArray &content, const QString &localTemp,
                  QString *error);
inline const QByteArray remoteTempName = QByteArrayLiteral("recordings.$$$");
inline const QByteArray remoteAsideName = QByteArrayLiteral("recordings.epl.old");

// One row of the editor's list, top to bottom: the entry it shows and its caption.
struct EditRow
{
    int id = -1;
    QString title;
};

struct FileRename
{
    QByteArray from;
    QByteArray to;
};

// The files of one retitled movie, main file first, and where its index path then points.
struct MovieRename
{
    int entry = -1; // in EditPlan::entries
    QList<FileRename> files;
    QByteArray newPath;
};

struct EditPlan
{
    QList<REC_ENTRY> entries;   // the new index in row order, paths as before the renames
    QList<MovieRename> renames; // carried out before the index is written
    QList<QByteArray> deletes;  // files of the dropped movies, after the index is written
    QStringList notes;          // what is left undone and why
    int dropped = 0;
};

// The editor's save as a plan. Renames never land on a name the listing or another rename
// takes; new file names are the title with "." and "," made "_" plus ".ts" (" [k].ts" while
// taken). Deletes take the dropped movie's file and its name.NNN parts only, and never a file a
// kept record still names.
EditPlan planEdit(const QList<REC_ENTRY> &entries, const QList<EditRow> &rows, bool changeFileNames,
                  const QByteArray &folder, const ListingIndex &listing);

struct EditOutcome
{
    bool indexWritten = false;
    QList<REC_ENTRY> entries; // as written (paths after the renames that worked)
    int deleted = 0;
    QStringList log; // lines for the FTP log
};

// Carries a plan out: renames (a movie whose rename fails keeps its old names and path), the
// index, then the deletes. When the index cannot be written the renames of this run are undone
// and nothing is deleted.
EditOutcome runEdit(RemoteFolder &folder, const EditPlan &plan, const QByteArray &listName,
                    const QString &localTemp);

struct RebuildPlan
{
    bool created = false; // there was no index
    int lost = 0;         // movie files the index did not list
    QByteArray content;   // the complete new index
    QStringList notes;
};

// The rebuild: the index as the box has it now (none when the folder holds none) plus a
// record for every "*.ts" file of the listing it does not name.
RebuildPlan planRebuild(const std::optional<QByteArray> &currentIndex,
                        const QList<QByteArray> &fileNames, const QByteArray &folder,
                        const QByteArray &defaultListName);

} // namespace Recordings
