/*
 * Plans and carries out changes to a box's recordings folder. planEdit turns the editor's rows
 * into a new index, file renames and deletes without touching the box. runEdit performs the
 * renames, writes the index through replaceIndex and only then deletes. planRebuild appends a
 * record for every .ts file the current index lacks. Every box action goes through the
 * RemoteFolder passed in, which answers each request with success or failure, so failed steps are
 * logged or undone rather than thrown.
 */
#include "recordings/recedit.h"

#include "ftp/remotelisting.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

namespace Recordings {

namespace {

QString shown(const QByteArray &boxName)
{
    return Ftp::boxNameToDisplay(boxName);
}

// Trailing slashes are trimmed before one is added back: "/rec//" and "/rec" both give "/rec/".
QByteArray folderPrefix(const QByteArray &folder)
{
    QByteArray prefix = folder;
    while (prefix.size() > 1 && prefix.endsWith('/'))
        prefix.chop(1);
    return prefix + '/';
}

// A title goes into a one-line record: control characters (a line end above all) are dropped.
QString cleanTitle(const QString &title)
{
    QString clean;
    clean.reserve(title.size());
    for (const QChar c : title) {
        // Keeps code points from 0x20 up except DEL, so CR, LF and TAB vanish; trimming then drops
        // outer blanks. A title made only of control characters ends up empty.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean.append(c);
    }
    return clean.trimmed();
}

// name.NNN with three digits.
bool isPartOf(const QByteArray &name, const QSet<QByteArray> &mains)
{
    // The shortest match is "a.001": one character, a dot and three digits. The stem before the
    // dot is then looked up among the kept main names.
    if (name.size() < 5 || name.at(name.size() - 4) != '.')
        return false;
    for (qsizetype i = name.size() - 3; i < name.size(); ++i) {
        if (name.at(i) < '0' || name.at(i) > '9')
            return false;
    }
    return mains.contains(name.chopped(4));
}

} // namespace

bool replaceIndex(RemoteFolder &folder, const QByteArray &content, const QString &localTemp,
                  QString *error)
{
    // Every failure path sets *error when one is given and returns false.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(localTemp);
    // A short write or a failed flush counts as a failure, so a truncated local copy is never
    // uploaded.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size() || !file.flush())
        return fail(QStringLiteral("Cannot write ") + localTemp);
    file.close();
    // From here on the local copy is removed on every return, success or failure.
    const auto removeLocal = qScopeGuard([&localTemp] { QFile::remove(localTemp); });

    folder.remove(remoteTempName); // a leftover of a run that was cut; usually there is none
    if (!folder.upload(localTemp, remoteTempName)) {
        folder.remove(remoteTempName);
        return fail(QStringLiteral("Upload canceled!"));
    }
    // remoteSize gives -1 when the box reports nothing, which also fails the comparison. For
    // example, 10000 bytes sent and 8192 reported: the temp file is removed and the index is
    // untouched.
    const qint64 onBox = folder.remoteSize(remoteTempName);
    if (onBox != content.size()) {
        folder.remove(remoteTempName);
        return fail(QStringLiteral("Upload canceled! The box has %1 of %2 bytes.")
                        .arg(onBox)
                        .arg(content.size()));
    }
    // A plain rename over the index is tried first; when it works, the old index is replaced in
    // one step.
    if (folder.rename(remoteTempName, indexFileName))
        return true;
    // A server that will not rename over an existing file: the old index steps aside and goes
    // only once the new one is in place.
    if (!folder.rename(indexFileName, remoteAsideName)) {
        folder.remove(remoteTempName);
        return fail(QStringLiteral("Upload canceled! recordings.epl could not be replaced."));
    }
    // If the new index cannot take the name, the temp file is dropped and the old index is moved
    // back. Only when that also fails does the box end without recordings.epl, which the message
    // reports.
    if (!folder.rename(remoteTempName, indexFileName)) {
        folder.remove(remoteTempName);
        if (!folder.rename(remoteAsideName, indexFileName))
            return fail(QStringLiteral("Upload canceled! The box refuses every rename onto "
                                       "recordings.epl; the old index is now recordings.epl.old."));
        return fail(QStringLiteral("Upload canceled! recordings.epl could not be replaced."));
    }
    // Reached only after the new index has its name; a failed remove leaves the .old file behind
    // but does not fail the call.
    folder.remove(remoteAsideName);
    return true;
}

// Rows are taken in order, so the new index follows the editor's order. An id that is out of range
// or already seen is ignored, and every entry that no row names counts as dropped.
EditPlan planEdit(const QList<REC_ENTRY> &entries, const QList<EditRow> &rows, bool changeFileNames,
                  const QByteArray &folder, const ListingIndex &listing)
{
    EditPlan plan;
    QSet<int> seen;
    QSet<QByteArray> reserved; // names the renames of this run take
    QSet<QByteArray> kept;     // main files that a kept record names, before or after a rename
    const QByteArray prefix = folderPrefix(folder);
    const auto taken
        = [&](const QByteArray &name) { return listing.contains(name) || reserved.contains(name); };

    for (const EditRow &row : rows) {
        if (row.id < 0 || row.id >= entries.size() || seen.contains(row.id))
            continue;
        seen.insert(row.id);
        REC_ENTRY entry = entries.at(row.id);
        entry.Dropped = false;
        // relativeName also accepts a path outside the folder by its last segment, so a kept
        // record elsewhere still spares a file of that name from deletion.
        if (const std::optional<QByteArray> name = relativeName(entry.Path, folder))
            kept.insert(*name);
        const QString title = cleanTitle(row.title);
        // The title is compared with the trimmed displayed description. An empty title never
        // changes the entry and is only noted.
        const bool changed = !title.isEmpty() && title != shown(entry.Description).trimmed();
        if (title.isEmpty())
            plan.notes << QStringLiteral("Empty title, kept: ") + shown(entry.Description);
        if (changed)
            entry.Description = Ftp::localNameToBox(title);
        plan.entries.append(entry);
        if (!changed || !changeFileNames)
            continue;

        const std::optional<QByteArray> old = nameInFolder(entry.Path, folder);
        // The old name must lie in this folder and be a file in the listing.
        if (!old || !listing.containsFile(*old)) {
            plan.notes << QStringLiteral("Not renamed, no such file: ") + shown(entry.Path);
            continue;
        }
        if (title.contains(QLatin1Char('/')) || title.contains(QLatin1Char('\\'))) {
            plan.notes << QStringLiteral("Not renamed, \"/\" or \"\\\" in the title: ") + title;
            continue;
        }
        QByteArray base = Ftp::localNameToBox(title);
        // For example, the title "News, 20.5" gives the base "News_ 20_5" and the first candidate
        // "News_ 20_5.ts".
        base.replace('.', '_');
        base.replace(',', '_');
        // Only parts .001, .002, ... up to the first gap move with the main file.
        const QList<QByteArray> parts = listing.consecutiveParts(*old);
        // A target fits when it and each of its part names, with the same count, are free in the
        // listing and among this run's reserved names.
        const auto fits = [&](const QByteArray &target) {
            if (taken(target))
                return false;
            for (int part = 1; part <= parts.size(); ++part) {
                if (taken(partName(target, part)))
                    return false;
            }
            return true;
        };
        QByteArray target = base + ".ts";
        // Tries base.ts, then "base [1].ts", "base [2].ts" and so on. It stops early when a
        // candidate equals the old name, because the file's own names are taken in the listing.
        for (int k = 1; target != *old && !fits(target); ++k)
            target = base + " [" + QByteArray::number(k) + "].ts";
        if (target == *old)
            continue; // the file already has that name
        MovieRename rename;
        // Points at the entry appended just above.
        rename.entry = plan.entries.size() - 1;
        rename.files.append({*old, target});
        for (int part = 1; part <= parts.size(); ++part)
            rename.files.append({parts.at(part - 1), partName(target, part)});
        // Reserving these names keeps a later row from landing on them.
        for (const FileRename &file : rename.files)
            reserved.insert(file.to);
        rename.newPath = prefix + target;
        kept.insert(target);
        plan.renames.append(rename);
    }

    QSet<QByteArray> deleting;
    for (int i = 0; i < entries.size(); ++i) {
        if (seen.contains(i))
            continue;
        ++plan.dropped;
        // Unlike relativeName, only files inside this folder are deleted.
        const std::optional<QByteArray> name = nameInFolder(entries.at(i).Path, folder);
        if (!name) {
            plan.notes << QStringLiteral("Files not deleted, not in the folder: ")
                              + shown(entries.at(i).Path);
            continue;
        }
        QList<QByteArray> files;
        if (listing.containsFile(*name))
            files.append(*name);
        // allParts takes every .NNN part up to maxParts, gaps included, unlike the renames.
        files.append(listing.allParts(*name));
        for (const QByteArray &file : files) {
            // A file that a kept record names, a part of such a name, or a rename target is spared
            // and noted.
            if (kept.contains(file) || isPartOf(file, kept) || reserved.contains(file)) {
                plan.notes << QStringLiteral("Not deleted, still in use: ") + shown(file);
                continue;
            }
            // When two dropped records name the same file, it is deleted once.
            if (!deleting.contains(file)) {
                deleting.insert(file);
                plan.deletes.append(file);
            }
        }
    }
    return plan;
}

EditOutcome runEdit(RemoteFolder &folder, const EditPlan &plan, const QByteArray &listName,
                    const QString &localTemp)
{
    EditOutcome out;
    out.entries = plan.entries;
    QList<FileRename> done; // every rename of this run that the box carried out
    // Renames are reversed in reverse order; a failure is only logged.
    const auto undo = [&folder, &out](const QList<FileRename> &renames) {
        for (auto it = renames.crbegin(); it != renames.crend(); ++it) {
            if (!folder.rename(it->to, it->from))
                out.log << QStringLiteral("Rename back failed: ") + shown(it->to);
        }
    };
    for (const MovieRename &movie : plan.renames) {
        QList<FileRename> movieDone;
        for (const FileRename &file : movie.files) {
            // The first failed rename ends this movie, and its earlier renames are undone so the
            // main file and its parts keep matching names.
            if (!folder.rename(file.from, file.to)) {
                out.log << QStringLiteral("Rename failed: ") + shown(file.from);
                break;
            }
            movieDone.append(file);
        }
        if (movieDone.size() != movie.files.size()) {
            undo(movieDone); // the movie keeps its old names and its old path
            continue;
        }
        // movie.entry indexes plan.entries, which out.entries copies, so the new path lands on the
        // right record.
        out.entries[movie.entry].Path = movie.newPath;
        done.append(movieDone);
    }

    QString error;
    // The index is written from out.entries, which carries new paths only for movies renamed in
    // full.
    if (!replaceIndex(folder, writeIndex(listName, out.entries), localTemp, &error)) {
        out.log << error;
        // On failure every rename that worked is reversed and the entries go back to the plan.
        // indexWritten stays false and nothing is deleted.
        undo(done);
        out.entries = plan.entries;
        return out;
    }
    out.indexWritten = true;
    // Deletes run only once the written index no longer names the files. Each failure is logged
    // and the rest go on.
    for (const QByteArray &name : plan.deletes) {
        if (folder.remove(name))
            ++out.deleted;
        else
            out.log << QStringLiteral("Delete failed: ") + shown(name);
    }
    return out;
}

RebuildPlan planRebuild(const std::optional<QByteArray> &currentIndex,
                        const QList<QByteArray> &fileNames, const QByteArray &folder,
                        const QByteArray &defaultListName)
{
    RebuildPlan plan;
    QSet<QByteArray> listed;
    // An existing index is kept byte for byte and the new records are appended. Without one, a
    // header line with the default list name starts the content.
    if (currentIndex) {
        const QList<REC_ENTRY> entries = parseIndex(*currentIndex).entries;
        listed.reserve(entries.size());
        for (const REC_ENTRY &entry : entries)
            listed.insert(entry.Path);
        plan.content = *currentIndex;
    } else {
        plan.created = true;
        plan.content = "#NAME " + defaultListName + "\r\n";
    }
    const QByteArray prefix = folderPrefix(folder);
    QByteArray added;
    for (const QByteArray &listedName : fileNames) {
        if (!listedName.endsWith(".ts"))
            continue; // exactly these three characters: ".TS" files are no recordings
        // The suffix test uses the listed name, while the record uses the name after trimControls.
        const QByteArray name = trimControls(listedName);
        if (!isSafeName(name)) {
            plan.notes << QStringLiteral("Skipped: ") + shown(listedName);
            continue;
        }
        const QByteArray path = prefix + name;
        // Paths the index already lists, and repeats in the listing, are skipped, so each path
        // gets one record; lost counts the records added.
        if (listed.contains(path))
            continue;
        listed.insert(path);
        ++plan.lost;
        // The record's title is the file name without ".ts".
        added += recordLines(newRecord(path, name.chopped(3)));
    }
    // The new records start on a line of their own, also behind an index without a final
    // line end.
    if (!added.isEmpty() && !plan.content.isEmpty() && !plan.content.endsWith('\n')
        && !plan.content.endsWith('\r'))
        plan.content += "\r\n";
    plan.content += added;
    return plan;
}

} // namespace Recordings
