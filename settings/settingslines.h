#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The three settings files of the box (services.dat, favourites.txt, timer-events.dat) are
// text lines read and rewritten at fixed byte positions. These helpers read single fields of
// such lines; every line stays the box's bytes, so what is not touched passes unchanged.
namespace Settings {

// Box-to-local for the editor's display: 0xC2 and the byte after it are dropped; 0xC3 and a
// byte b become b | 0x40; the rest is kept.
QByteArray SettingsTextToLocal(const QByteArray &boxText);

// Lines of a box text file with CR LF, LF or CR ends; a last line without an end counts.
QList<QByteArray> splitLines(const QByteArray &data);
// Every line ended by a single LF, the last one included.
QByteArray joinLines(const QList<QByteArray> &lines);

// Hex or decimal digits of `width` bytes at the 0-based `offset`; missing or bad digits give -1.
int hexField(const QByteArray &line, qsizetype offset, qsizetype width);
int decimalField(const QByteArray &line, qsizetype offset, qsizetype width);
// Writes `text` over the bytes at `offset`, cut to `width` (short lines are padded by blanks).
void putField(QByteArray &line, qsizetype offset, qsizetype width, const QByteArray &text);

// "T" line: satellite position (positions 2-4), key (5-8), polarisation (27).
struct TransponderInfo
{
    char polarisation = 0; // upper-cased; 0 when there is none
    int position = 0;      // 12-bit value in tenths of a degree, shown and sorted by this
    int entryValue = 0;    // the value AND 0xF7, as favourites entries carry it
};
TransponderInfo transponderInfo(const QByteArray &tLine);
QByteArray transponderKey(const QByteArray &tLine);

// "S" line fields.
QByteArray serviceTransponder(const QByteArray &sLine);   // positions 2-5
QByteArray serviceKey(const QByteArray &sLine);           // positions 6-21, as stored
int serviceType(const QByteArray &sLine);                 // positions 22-23 hex; -1 when bad
int serviceNumber(const QByteArray &sLine);               // positions 26-30 hex; -1 when bad
QByteArray serviceProviderBytes(const QByteArray &sLine); // box bytes, untrimmed
QByteArray serviceNameBytes(const QByteArray &sLine);
QByteArray serviceProvider(const QByteArray &sLine); // trimmed, local text
QByteArray serviceName(const QByteArray &sLine);
// A new name (local text) for the line: first 42 bytes, lengths, provider, name. Empty when
// the line is too short or the name needs more than 255 bytes in the box's encoding.
QByteArray renamedServiceLine(const QByteArray &sLine, const QByteArray &localName);
// "%05X" at positions 26-30, cut to five characters.
void setServiceNumber(QByteArray &sLine, int number);

// favourites.txt lines.
bool isBouquetHead(const QByteArray &line);         // "i " + name
bool isEntry(const QByteArray &line);               // "F ..."
bool isSLine(const QByteArray &line);               // belongs to a bouquet, never read
QByteArray bouquetName(const QByteArray &head);     // trimmed, box bytes
int entryNumber(const QByteArray &fLine);           // positions 3-7 decimal
QByteArray entryKey(const QByteArray &fLine);       // the four words joined, upper-cased
void setEntryNumber(QByteArray &fLine, int number); // "%05i", cut to five characters
// "F %05i %04x %04x %04x %04x %i" for a service line and its transponder's entry value.
QByteArray makeEntry(const QByteArray &sLine, int entryValue);

// timer-events.dat: the service number starts at position 45 and runs to the next blank.
int timerServiceNumber(const QByteArray &line); // -1 when there are no digits there
// Replaces that number; false when the line has none.
bool setTimerServiceNumber(QByteArray &line, int number);

} // namespace Settings
