#pragma once

#include <QList>
#include <QString>

namespace I18n {

// The item captions of the outlook bar's lists, which the language tables do not hold: set by
// code for each language. Items not listed keep their designed captions in every language.
struct OutBarCaption
{
    QString list; // OutBarListConf, OutBarListTool, ...
    int item = 0;
    QString caption;
};
// `czechNetwork` is the Czech caption of the Netzwerk page, which Czech uses for its item.
QList<OutBarCaption> outBarCaptions(int language, const QString &czechNetwork);

// Width of the TimerAktiv check box: Czech needs more room for its caption.
int timerAktivWidth(int language);

} // namespace I18n
