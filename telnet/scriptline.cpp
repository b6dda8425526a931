/*
 * Prepares one script line for the runner. It finds where an unquoted comment begins, cuts it off
 * along with the blanks before it, and gives a line that ends in a lone "&" a trailing " true", so
 * the marker echo appended later still runs. Blank and comment-only lines come back empty, so the
 * caller can skip them.
 */
#include "telnet/scriptline.h"

namespace {

bool startsWord(const QString &line, qsizetype i)
{
    // A "#" at the very start of the line begins a word. Elsewhere it does so only after a blank
    // or one of the shell's operator characters, so "a#b" keeps its "#".
    if (i == 0)
        return true;
    const QChar before = line.at(i - 1);
    return before.isSpace() || QStringLiteral(";&|()<>").contains(before);
}

// Where an unquoted "#" starts a comment, as the shell reads it; -1 when there is none.
qsizetype commentStart(const QString &line)
{
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Inside single quotes nothing is special, not even a backslash; only the closing quote
        // ends them.
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
        } else if (quote == QLatin1Char('"')) {
            if (c == QLatin1Char('\\'))
                ++i; // \" and \\ stay inside the quotes
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\\')) {
            // An escaped character outside quotes, such as \# or \', is stepped over, so it never
            // opens a comment or a quote.
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('#') && startsWord(line, i)) {
            return i;
        }
    }
    return -1;
}

// A single "&" at the end that is neither escaped nor part of "&&" or ">&".
bool endsInBackgroundJob(const QString &line)
{
    if (!line.endsWith(QLatin1Char('&')))
        return false;
    const qsizetype n = line.size();
    if (n >= 2) {
        const QChar before = line.at(n - 2);
        // "&&" continues a command list, ">&" is a redirection and "\&" is a literal character;
        // none of them sends a job to the background.
        if (before == QLatin1Char('&') || before == QLatin1Char('>') || before == QLatin1Char('\\'))
            return false;
    }
    return true;
}

} // namespace

namespace ScriptLine {

QString runnable(const QString &line)
{
    QString result = line;
    const qsizetype comment = commentStart(result);
    if (comment >= 0) {
        result.truncate(comment);
        while (!result.isEmpty() && result.back().isSpace())
            result.chop(1);
    }
    if (result.trimmed().isEmpty())
        return {};
    // The check looks past trailing blanks, so "sleep 5 & " still counts as a background job, and
    // it becomes "sleep 5 & true" without those blanks.
    QString end = result;
    while (end.back().isSpace())
        end.chop(1);
    if (endsInBackgroundJob(end))
        return end + QStringLiteral(" true");
    return result;
}

} // namespace ScriptLine
