#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace Ftp {

// Byte counting of one transfer as the transfer dialog shows it. A client may report the
// running count as an unsigned 32-bit number; a count smaller than the one before means it
// wrapped, and 2^32 is added, so the done bytes stay exact beyond 4 GiB. 64-bit counts pass
// through unchanged.
class TransferProgress
{
public:
    struct Amounts
    {
        QString done;  // W1
        QString total; // W2
        QString unit;  // M1: " MByte", " KByte" or " Byte"
    };

    void reset()
    {
        m_wrapOffset = 0;
        m_lastCount = 0;
    }
    // Only the count of the next transfer starts again; the wrap offset stays.
    void restartCount() { m_lastCount = 0; }
    // Done bytes after a progress report with the running `count`.
    qint64 update(qint64 count);
    qint64 wrapOffset() const { return m_wrapOffset; }

    // Progress bars work in units of 2048 bytes, so that a large file fits their range.
    static int barUnits(qint64 bytes) { return int(qMin<qint64>(bytes / 2048, INT_MAX)); }
    // The unit follows the total: above 1 000 000 MByte with two decimals, above 1000 KByte
    // with one, else whole bytes; grouped after the locale.
    static Amounts amounts(qint64 done, qint64 total, const QLocale &locale = QLocale());
    // MByte per second, "#0.000"; "???" when too little time has passed to say.
    static QString rateText(qint64 done, double seconds, const QLocale &locale = QLocale());

private:
    qint64 m_wrapOffset = 0;
    qint64 m_lastCount = 0;
};

} // namespace Ftp
