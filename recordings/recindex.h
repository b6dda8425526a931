#pragma once

#include <QByteArray>
#include <QList>

namespace Recordings {

// One recorded movie of the box's index. Every text holds the bytes as the box stores them;
// only the tree converts them, for display.
struct REC_ENTRY
{
    QByteArray Description; // title; derived from the file name when the index has none
    QByteArray Path;        // full path of the main file on the box
    QByteArray RecType;     // "#TYPE " value, kept as text
    QByteArray RefHead;     // service reference fields 1-3, "1:0:1"
    QByteArray RefIds;      // fields 4-6, "0:0:0"
    QByteArray RefTail;     // fields 7-10, "c00000:0:0:0"
    bool Dropped = false;   // the editor's save: not in the edited list
    bool Queued = false;    // on the download list
};

// The box's recording index "recordings.epl": a "#NAME " line, then four lines per movie:
//   #SERVICE: 1:0:1:0:0:0:c00000:0:0:0:/hdd/movie/name.ts
//   #DESCRIPTION: name
//   #TYPE 16385
//   /hdd/movie/name.ts
// Read with CR LF, LF or CR line ends; written with CR LF. The description and type lines may
// be missing; the path line may not.
} // namespace Recordings

// Its texts are implicitly shared: a growing list moves entries with a plain memory copy.
Q_DECLARE_TYPEINFO(Recordings::REC_ENTRY, Q_RELOCATABLE_TYPE);

namespace Recordings {

struct RecIndex
{
    bool hasName = false; // the first line is a "#NAME" line
    QByteArray name;      // the text behind "#NAME "
    QList<REC_ENTRY> entries;
};

inline const QByteArray defaultRefHead = QByteArrayLiteral("1:0:1");
inline const QByteArray defaultRefIds = QByteArrayLiteral("0:0:0");
inline const QByteArray defaultRefTail = QByteArrayLiteral("c00000:0:0:0");
inline const QByteArray rebuildRecType = QByteArrayLiteral("16385");
inline const QByteArray indexFileName = QByteArrayLiteral("recordings.epl");

QList<QByteArray> splitLines(const QByteArray &data);
RecIndex parseIndex(const QByteArray &data);
// The title a movie without description gets: the file name after the last "/" or ":", cut
// before the first ".ts" that is not at its start.
QByteArray descriptionFromPath(const QByteArray &path);
// Blanks and control characters off both ends.
QByteArray trimControls(const QByteArray &text);

// The four lines of one record, each ending in CR LF.
QByteArray recordLines(const REC_ENTRY &entry);
QByteArray writeIndex(const QByteArray &listName, const QList<REC_ENTRY> &entries);
// A new record as the rebuild adds it for a movie file the index does not list.
REC_ENTRY newRecord(const QByteArray &path, const QByteArray &description);

} // namespace Recordings
