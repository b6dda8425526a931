// Settings editor benchmark: a settings folder of 20,000 services on 500 transponders, 10,000
// favourites (one bouquet of 5,000, the rest in bouquets of 100) and 200 timers; times opening
// the editor, showing the biggest bouquet, the rearrange and the save; then the same at double
// size. Last line: the worst ratio of double to base size over the four steps.
//
//     kvx_bench_settings [--services N]   (base size; the rest scales with it)

#include "app/messagebox.h"
#include "settings/tseteditfrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Upper-case hexadecimal, left-padded with zeros to `width` digits; rightJustified is called
// without truncation, so a wider value stays whole. Example: hex(0xC1, 3) gives "0C1" and hex(7,
// 4) gives "0007".
QByteArray hex(qint64 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Fails when the file cannot be opened or when the write returns fewer bytes than the data
    // holds.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Services in shuffled number order, so that the rearrange moves most of them.
bool makeFolder(const QString &folder, int services)
{
    // Seeded with the service count, so each size produces the same folder on every run.
    QRandomGenerator random(services);
    // Forty services share a transponder, so the default 20,000 services give 500 transponders.
    const int transponders = services / 40;
    QByteArray data;
    for (int t = 0; t < transponders; ++t)
        data += "T" + hex(0x0C0 + t % 3, 3) + hex(t, 4) + QByteArray(18, '0') + "h0000\n";
    QList<int> numbers(services);
    for (int i = 0; i < services; ++i)
        numbers[i] = i + 1;
    // Fisher–Yates shuffle: each position from the end swaps with a random position at or below
    // it, so a service's number bears no relation to its place in the file.
    for (int i = services - 1; i > 0; --i)
        std::swap(numbers[i], numbers[random.bounded(i + 1)]);
    QList<QByteArray> keys;
    for (int i = 0; i < services; ++i) {
        // The first group is `i` itself, so no two services share a key.
        const QByteArray key = hex(i, 4) + hex(i / 7, 4) + hex(i % 13, 4) + hex(1, 4);
        keys.append(key);
        const QByteArray name = "Sender " + QByteArray::number(numbers[i]);
        // Example: numbers[i] = 123 gives the name "Sender 123", ten bytes, so its length field is
        // "0A".
        data += "S" + hex(i % transponders, 4) + key + hex(1 + i % 3, 2) + "00" + hex(numbers[i], 5)
                + QByteArray(12, '0') + "04" + hex(name.size(), 2) + "Prov" + name + "\n";
    }
    if (!writeFile(folder + "/services.dat", data))
        return false;
    const int favourites = services / 2;
    // The first bouquet takes favourites 0 to favourites/2 − 1, which is 5,000 at the base size.
    QByteArray fav = "i Gross\ns 0\n";
    for (int f = 0; f < favourites; ++f) {
        // From the midpoint a bouquet starts every 100 entries: at base, f = 5000, 5100, … 9900,
        // giving 50 bouquets of 100.
        if (f >= favourites / 2 && (f - favourites / 2) % 100 == 0)
            fav += "i Bouquet " + QByteArray::number(f) + "\ns 0\n";
        // Picks may repeat, so a bouquet can list one service more than once.
        const int s = random.bounded(services);
        const QByteArray k = keys.at(s).toLower();
        // A favourite names its service by the shuffled number, padded to five decimal digits, and
        // by the lower-case key split into its four groups.
        fav += "F " + QByteArray::number(numbers[s]).rightJustified(5, '0') + ' ' + k.mid(0, 4)
               + ' ' + k.mid(4, 4) + ' ' + k.mid(8, 4) + ' ' + k.mid(12, 4) + " 192\n";
    }
    QByteArray timers;
    // The timer count stays at 200 at both sizes; each timer names a random service number.
    for (int t = 0; t < 200; ++t)
        timers += "1 0000000000 0000000000 0000000000 00000 ab "
                  + QByteArray::number(numbers[random.bounded(services)]) + " Film\n";
    return writeFile(folder + "/favourites.txt", fav)
           && writeFile(folder + "/timer-events.dat", timers);
}

// The editor's notices ("Settings wurden gesichert.") go here instead of modal boxes.
class QuietPrompter : public MessagePrompter
{
public:
    // Only the last notice is kept; main prints it when a run fails.
    void showNotice(const QString &text, const QString &) override { last = text; }
    // Every question is answered yes, so no step waits on a confirmation.
    bool askYesNo(const QString &, const QString &) override { return true; }
    QString last;
};

struct Times
{
    // Milliseconds per step.
    double open, show, rearrange, save;
};

// The folder lives in a temporary directory removed when `dir` leaves scope; the run fails if the
// folder cannot be built or if either modified flag is still set after the save.
bool run(int services, Times *times)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !makeFolder(dir.path(), services))
        return false;
    TSetEditFrm form;
    form.SettingsFolder = dir.path();
    form.SettingsName = QStringLiteral("bench");
    QElapsedTimer clock;
    clock.start();
    form.FormShow();
    // nsecsElapsed divided by 1e6 gives milliseconds with a fractional part.
    times->open = clock.nsecsElapsed() / 1e6;
    auto *bouquets = form.findChild<QTreeWidget *>(QStringLiteral("UBListe"));
    auto *entries = form.findChild<QTreeWidget *>(QStringLiteral("USListe"));
    clock.restart();
    // The first bouquet row is selected before ShowBouquet, so the show step times whichever
    // bouquet stands first in the list.
    bouquets->setCurrentItem(bouquets->topLevelItem(0));
    form.ShowBouquet();
    times->show = clock.nsecsElapsed() / 1e6;
    clock.restart();
    form.ReArrangeClick();
    times->rearrange = clock.nsecsElapsed() / 1e6;
    clock.restart();
    form.WriteSettings();
    times->save = clock.nsecsElapsed() / 1e6;
    std::printf(
        "%6d services, %5lld bouquet rows: open %8.1f ms, show %7.1f ms, rearrange %7.1f ms, "
        "save %7.1f ms\n",
        services, static_cast<long long>(entries->topLevelItemCount()), times->open, times->show,
        times->rearrange, times->save);
    // Success means the save left neither the services nor the favourites marked as modified.
    return !form.SrvModified && !form.FavModified;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QuietPrompter prompter;
    setMessagePrompter(&prompter);
    int services = 20000;
    // Only "--services N" as the first two arguments is read; QByteArray::toInt returns 0 for text
    // that is not a number.
    if (argc > 2 && QByteArray(argv[1]) == "--services")
        services = QByteArray(argv[2]).toInt();
    Times base{}, doubled{};
    // Short-circuit: the doubled run starts only after the base run succeeded.
    if (!run(services, &base) || !run(services * 2, &doubled)) {
        std::fprintf(stderr, "a run failed: %s\n", qPrintable(prompter.last));
        return 1;
    }
    // A ratio near 2 means a step grows linearly; for example, 120 ms doubled against 60 ms base
    // gives 2.00.
    const double ratios[] = {doubled.open / base.open, doubled.show / base.show,
                             doubled.rearrange / base.rearrange, doubled.save / base.save};
    // Starting at 0, the loop keeps the largest of the four ratios.
    double worst = 0;
    for (const double r : ratios)
        worst = std::max(worst, r);
    std::printf("double/base: open %.2f, show %.2f, rearrange %.2f, save %.2f; worst %.2f; base "
                "total %.0f ms\n",
                ratios[0], ratios[1], ratios[2], ratios[3], worst,
                base.open + base.show + base.rearrange + base.save);
    return 0;
}
