#pragma once

class QPlainTextEdit;

// Keeps a log memo at about its last `lines` lines (at most a tenth more). The memo's own block
// limit drops one line for every new one, and a memo that does not wrap then measures all its
// lines again each time; dropping a tenth at once keeps a talkative box cheap to log.
void LimitLogLines(QPlainTextEdit *memo, int lines);
