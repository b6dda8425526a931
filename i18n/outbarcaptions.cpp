/*
 * Builds, for one language, the captions that code sets on the outlook bar's list items. A fixed
 * table of rows, each naming a list, an item index and one caption per language, is walked in
 * order and turned into OutBarCaption values. A null caption stands for the Czech Netzwerk text
 * the caller passes in. Czech alone gets a wider TimerAktiv check box.
 */
#include "i18n/outbarcaptions.h"

#include "i18n/languagetable.h"

#include <array>

namespace I18n {

namespace {

struct Row
{
    const char *list;
    int item;
    // German, English, Nederlands, French, Italian, Polish, Spanish, Czech; null: the caller's
    // Czech Netzwerk caption.
    std::array<const char *, languageCount> captions;
};

// The row order is the order of the returned list, and every row yields one caption for any valid
// language.
const Row rows[] = {
    {"OutBarListConf",
     0,
     {"Netzwerk", "Network", "Netwerk", "Réseau", "Rete", "Sieć", "Red", nullptr}},
    {"OutBarListConf",
     2,
     {"Scripte", "Scripts", "Scripts", "Scripts", "Scripts", "Scripts", "Scripts", "Skripty"}},
    {"OutBarListTool",
     0,
     {"Update Flash-Image", "Update Flash-Image", "Update Flash-Image", "Update Flash-Image",
      "Aggiornamento Flash-Image", "Aktualizacja Flash-Image", "Update Imagen-Flash",
      "Update Flash-Image"}},
    {"OutBarListTool",
     1,
     {"Kommandos senden", "Send Command", "Send Command", "Send Command", "Send Command",
      "Wyślij polecenie", "Enviar comando", "Odeslat pokyn"}},
    {"OutBarListTeln",
     0,
     {"Mount", "Mount", "Mount", "Mount", "Mount", "Mount", "Montar", "Mount"}},
    {"OutBarListTeln",
     1,
     {"Unmount", "Unmount", "Unmount", "Unmount", "Unmount", "Unmount", "Desmontar", "Unmount"}},
    {"OutBarListTeln",
     2,
     {"Format", "Format", "Format", "Format", "Formattare", "Format", "Formatear", "Format"}},
    {"OutBarListTeln",
     3,
     {"User Scripts", "User Scripts", "User Scripts", "Vos scripts", "Script utente",
      "Skrypty Użytkownika", "Scripts usuario", "User Scripts"}},
    {"OutBarListFtpR",
     0,
     {"Commander", "Commander", "Commander", "Commander", "Commander", "Commander", "Comander",
      "Commander"}},
    {"OutBarListFtpR",
     1,
     {"Recordings", "Recordings", "Recordings", "Enregistrements", "Recordings", "Nagrania",
      "Grabaciones", "Nahrávky"}},
};

constexpr int czech = 8;

} // namespace

QList<OutBarCaption> outBarCaptions(int language, const QString &czechNetwork)
{
    QList<OutBarCaption> captions;
    // An index outside the valid range gives an empty list, so the caller changes no item.
    if (!isValidLanguage(language))
        return captions;
    for (const Row &row : rows) {
        // Languages count from 1 and the array from 0: language 2 (English) reads captions[1].
        // After the check above the index stays inside the array.
        const char *text = row.captions.at(std::size_t(language - 1));
        captions.append({QString::fromLatin1(row.list), row.item,
                         text ? QString::fromUtf8(text) : czechNetwork});
    }
    return captions;
}

int timerAktivWidth(int language)
{
    // Returns 112 for Czech and 94 for every other index, invalid ones included.
    return language == czech ? 112 : 94;
}

} // namespace I18n
