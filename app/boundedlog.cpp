/*
 * Caps a log memo's lines in batches: the limit sits in a dynamic property that one handler on the
 * document's block count reads.
 */
#include "app/boundedlog.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

void LimitLogLines(QPlainTextEdit *memo, int lines)
{
    static constexpr char limitProperty[] = "kvxLogLines";
    // A second call only changes the stored limit; if the property is already there, the handler
    // exists.
    const bool connected = memo->property(limitProperty).isValid();
    memo->setProperty(limitProperty, std::max(lines, 1));
    memo->setMaximumBlockCount(0);
    memo->setUndoRedoEnabled(false); // a log is never undone; its history would only grow
    if (connected)
        return;
    QTextDocument *document = memo->document();
    QObject::connect(document, &QTextDocument::blockCountChanged, memo, [memo](int count) {
        const int keep = memo->property(limitProperty).toInt();
        // Example: a limit of 500 tolerates up to 550 blocks; at 551 the cursor selects the first
        // 51 blocks and removes them.
        if (count <= keep + std::max(keep / 10, 1))
            return;
        QTextCursor cursor(memo->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count - keep);
        cursor.removeSelectedText();
    });
}
