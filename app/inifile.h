#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace App {

// An INI file the way the settings code relies on it: section and key names compared without
// case, booleans as "1"/"0", a value that is no number reads as the default, every write
// replaces the file at once. Lines it does not own (comments, garbage, other keys) survive
// byte for byte. The file holds passwords, so it is kept readable by its owner only.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    QString fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;
    // Key names of the section, in file order, each once.
    QStringList readSection(const QString &section) const;
    QStringList readSections() const;

    // Each write reaches the disk before it returns; false (and lastError) when it could not.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    QString lastError() const { return m_lastError; }

private:
    struct KeyLine
    {
        qsizetype index;
        QString value;
    };

    void reloadIfChanged() const;
    bool save();
    QList<KeyLine> findKeys(const QString &section, const QString &key) const;
    QList<qsizetype> sectionHeaders(const QString &section) const;
    qsizetype sectionEnd(qsizetype header) const;

    QString m_fileName;
    QString m_lastError;
    mutable QList<QByteArray> m_lines; // without line end; a trailing '\r' stays with its line
    mutable QByteArray m_lineEnd = "\n";
    mutable bool m_loaded = false;
    mutable bool m_exists = false;
    mutable QDateTime m_stamp;
    mutable qint64 m_size = -1;
};

} // namespace App
