/*
 * Turns a client's running byte count into exact done bytes and formats counts and rates for the
 * transfer dialog.
 */
#include "ftp/transferprogress.h"

namespace Ftp {

qint64 TransferProgress::update(qint64 count)
{
    // A smaller count than the last one counts as a wrap: last 4294967000, now 200, gives 200 +
    // 4294967296 = 4294967496; restartCount lets a new transfer start at zero without this.
    if (count < m_lastCount)
        m_wrapOffset += qint64(1) << 32;
    m_lastCount = count;
    return count + m_wrapOffset;
}

TransferProgress::Amounts TransferProgress::amounts(qint64 done, qint64 total,
                                                    const QLocale &locale)
{
    if (total > 1000000)
        return {locale.toString(double(done) / 1000000.0, 'f', 2),
                locale.toString(double(total) / 1000000.0, 'f', 2), QStringLiteral(" MByte")};
    if (total > 1000)
        return {locale.toString(double(done) / 1000.0, 'f', 1),
                locale.toString(double(total) / 1000.0, 'f', 1), QStringLiteral(" KByte")};
    return {locale.toString(done), locale.toString(total), QStringLiteral(" Byte")};
}

QString TransferProgress::rateText(qint64 done, double seconds, const QLocale &locale)
{
    if (seconds <= 0.1)
        return QStringLiteral("???");
    QLocale plain = locale; // "#0.000": no grouping
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // For example 5 000 000 bytes in 2 seconds gives 2.500.
    return plain.toString(double(done) / 1000000.0 / seconds, 'f', 3);
}

} // namespace Ftp
