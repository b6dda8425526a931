#pragma once

#include <QString>

// The folder of kvx.ini, kvxscript.ini, kvxnfs.ini, backups and temporary files, with a
// trailing separator: KVX_HOME when set, else the program's folder, else (not writable) the
// user's application-data folder.
QString AppDir();

// The folder of the running executable with a trailing separator; Tindro is started from here.
QString ProgramDir();
