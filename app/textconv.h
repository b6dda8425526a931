#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Path and name helpers shared by every work area. The box stores names as UTF-8, but only the
// Latin-1 letters (lead byte 0xC3) ever cross; the PC side works in single-byte Latin-1.

// Trimmed PC path with exactly one trailing backslash; empty gives "\".
QString EnsureTrailingBackslash(const QString &path);
// The same for box paths with "/".
QString EnsureTrailingSlash(const QString &path);

// 0xC3 plus the byte after it becomes that byte with bit 6 set; all other bytes pass unchanged.
QByteArray BoxTextToLocal(const QByteArray &boxText);
// Every byte >= 0xC0 becomes 0xC3 and the byte with bit 6 cleared; the rest pass unchanged.
QByteArray LocalTextToBox(const QByteArray &localText);

// Lines of a box text file with CR LF, LF or CR ends; a last line without an end counts.
QList<QByteArray> SplitBoxLines(const QByteArray &data);

// Integer value of the leading decimal digits after leading blanks, 0 when there are none
// (the box address check, the web port field, the hour of the clock text).
int LeadingNumber(const QString &text);

// A box path typed into a settings field: backslashes become slashes and one trailing slash
// goes. Returns the text unchanged when it is empty.
QString NormalizeBoxPathField(const QString &text);
