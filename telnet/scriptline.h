#pragma once

#include <QString>

// One script line as the runner sends it. The runner appends `; echo ">>> DONE <<<";` to the
// line, which the shell cannot run after a line that ends in a lone "&" ("&;" is a syntax
// error) and never reaches after a comment ("#" hides the echo). Such lines are rewritten so
// the marker still comes; every other line goes out as typed.
namespace ScriptLine {

// The line to send: a trailing comment (a "#" outside quotes that starts a word) removed, and
// " true" added after a trailing lone "&" so the job goes to the background and the marker
// follows. Empty when nothing is left to run (a blank or comment-only line).
QString runnable(const QString &line);

} // namespace ScriptLine
