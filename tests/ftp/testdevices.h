#pragma once

#include <QIODevice>

#include <cstring>

// A download target that only counts, for transfers too big to keep.
class CountingSink : public QIODevice
{
public:
    CountingSink() { open(WriteOnly); }
    qint64 count = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        count += size;
        return size;
    }
};

// An upload source of `size` bytes that costs no disk.
class ZeroSource : public QIODevice
{
public:
    explicit ZeroSource(qint64 size)
        : m_size(size)
    {
        open(ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_size - pos());
        std::memset(data, 0, static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
    qint64 size() const override { return m_size; }

private:
    qint64 m_size;
};
