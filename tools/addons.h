#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

namespace Tools {

// Plug-ins on the box: a description file BASE.cfg with a "name=" line and a library BASE.so,
// possibly more files BASE.*, in /lib/tuxbox/plugins or the configured plug-in folder.

// Base of a name: up to its first ".".
QByteArray addonBase(const QByteArray &name);
// The text after the first line beginning with "name=" (case ignored), or none. Only the
// first `maxLines` lines and `maxLineLength` bytes of each are looked at.
std::optional<QByteArray> addonNameFromCfg(const QByteArray &cfg);
constexpr qint64 maxCfgSize = 64 * 1024;
constexpr int maxLineLength = 255;
// Listed names (links and ".." already left out) that are the add-on's files: exactly
// base + "." + something. An empty base has none.
QList<QByteArray> addonFiles(const QList<QByteArray> &names, const QByteArray &base);
// The start request, the name percent-encoded.
QByteArray startPluginPath(const QByteArray &base);

// A QIODevice that keeps at most `limit` bytes and fails the write that goes beyond: the .cfg
// is read into memory, whatever size the box claims.
class BoundedBuffer : public QIODevice
{
public:
    explicit BoundedBuffer(qint64 limit)
        : m_limit(limit)
    {}
    const QByteArray &data() const { return m_data; }
    bool overflowed() const { return m_overflow; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 m_limit;
    QByteArray m_data;
    bool m_overflow = false;
};

} // namespace Tools
