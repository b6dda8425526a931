#pragma once

#include "ftp/listingparser.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Ftp {

// A box name or path as the user reads it. The box stores names as UTF-8; bytes that are not
// UTF-8 go through the main window's text conversion (0xC3 pairs to Latin-1). For display
// only: requests always carry the bytes.
QString boxNameToDisplay(const QByteArray &boxName);
// A local name as the box stores it (UTF-8).
QByteArray localNameToBox(const QString &localName);

// The parsed listing of the commander's remote folder in display order: folders, links, files,
// each by name with ASCII letters folded. It also holds the folder's path as PWD named it, so
// the requests that follow use the box's bytes and not the text shown.
class RemoteListing
{
public:
    void clear() { m_entries.clear(); }
    // One LIST line; false when it gives no entry. Call sort() after the last.
    bool addLine(const QByteArray &line, bool listAll);
    void sort();

    qsizetype size() const { return m_entries.size(); }
    const DIR_ENTRY &at(qsizetype i) const { return m_entries.at(i); }
    QByteArray boxName(qsizetype i) const { return m_entries.at(i).EntryName.toLatin1(); }
    QString displayName(qsizetype i) const { return boxNameToDisplay(boxName(i)); }
    void removeAt(qsizetype i) { m_entries.removeAt(i); }
    void rename(qsizetype i, const QByteArray &boxName);
    // Index of the entry whose box name is `boxName`, -1 when none.
    qsizetype indexOf(const QByteArray &boxName) const;
    // Index of the first entry other than ".." whose displayed name equals `name` ignoring
    // case, -1 when none.
    qsizetype findDisplayName(const QString &name) const;
    // Size in bytes of that entry (folders and links 0), -1 when there is none.
    qint64 lookupSize(const QString &displayName, double *size = nullptr) const;

    // Entry order: kind first (folder 0, link 2, file 4), then the caption compared with ASCII
    // letters folded and every other character by its code.
    static bool lessThan(const DIR_ENTRY &a, const DIR_ENTRY &b);

    // The folder the list shows, as PWD named it; empty while not known (before the first
    // change of folder after connecting, and after the session closed).
    QByteArray currentDir() const { return m_currentDir; }
    void setCurrentDir(const QByteArray &dir) { m_currentDir = dir; }
    // The session closed: the folder shown is remembered for the reconnect, unless none was.
    void sessionClosed();
    QByteArray lastDir() const { return m_lastDir; }

private:
    QList<DIR_ENTRY> m_entries;
    QByteArray m_currentDir;
    QByteArray m_lastDir;
};

} // namespace Ftp
