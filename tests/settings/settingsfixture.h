#pragma once

#include <QByteArray>

// Lines of the box's settings files for tests, built field by field.
namespace SettingsFixture {

inline QByteArray hex(int value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

// "T" + position (3 hex) + key (4) + 18 unused + polarisation + the rest.
inline QByteArray tLine(int position, const QByteArray &key, char polarisation = 'h')
{
    return "T" + hex(position, 3) + key + QByteArray(18, '0') + polarisation + "0000";
}

inline QByteArray sLine(const QByteArray &transponder, const QByteArray &key, int type, int number,
                        const QByteArray &provider, const QByteArray &name)
{
    return "S" + transponder + key + hex(type, 2) + "00" + hex(number, 5) + QByteArray(12, '0')
           + hex(static_cast<int>(provider.size()), 2) + hex(static_cast<int>(name.size()), 2)
           + provider + name;
}

// A service key of four words from one number.
inline QByteArray key(int n)
{
    return hex(n, 4) + hex(n + 1, 4) + hex(n + 2, 4) + hex(n + 3, 4);
}

inline QByteArray entry(int number, int n, int position = 192)
{
    const QByteArray k = key(n).toLower();
    return "F " + QByteArray::number(number).rightJustified(5, '0') + ' ' + k.mid(0, 4) + ' '
           + k.mid(4, 4) + ' ' + k.mid(8, 4) + ' ' + k.mid(12, 4) + ' '
           + QByteArray::number(position);
}

// A timer line whose service number starts at position 45.
inline QByteArray timer(int service, const QByteArray &rest = "Film")
{
    return QByteArray("1 0000000000 0000000000 0000000000 00000 ab ") + QByteArray::number(service)
           + ' ' + rest;
}

} // namespace SettingsFixture
