/*
 * Tests TSetEditFrm against a fresh temporary settings folder. init writes services.dat,
 * favourites.txt and timer-events.dat with CR LF, a comment line, two bouquets of one name and an
 * entry with no service. It then sets the form's folder, name and type filter, looks up the
 * controls by object name and calls FormShow. Each test drives the form through its handlers and
 * checks the tree widgets, the Lists data and the bytes written back. ScriptedPrompter records
 * each message the form shows and supplies the answers to its questions.
 */
#include "scriptedprompter.h"
#include "settings/settingslines.h"
#include "settings/tseteditfrm.h"
#include "settingsfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace SettingsFixture;

// The editor on a folder with the box's quirks: services out of order and mixed with other
// lines, CR LF, a 0xC2 pair in a name, two bouquets of one name, an entry whose service is
// missing, the 0C8 and 11A transponders.
class TestSetEditFrm : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before every test, which deletes the previous folder, so no test sees
    // another's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TSetEditFrm> m_form;

    // On failure QVERIFY records it and returns from this helper only, so init carries on with a
    // missing file.
    static void writeAll(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QByteArray readFile(const char *name) const
    {
        QFile file(m_dir->filePath(QLatin1String(name)));
        // A missing file yields "<missing>", so startsWith and compare checks fail instead of
        // matching an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The form's controls by their names.
    struct Controls
    {
        // Filled by init from findChild; a pointer is null if the form has no child of that name
        // and type.
        QTreeWidget *SrvListe, *USListe, *UBListe;
        QLabel *SrvInfo;
        QLineEdit *Filter;
        QComboBox *FilterType;
        QCheckBox *FilterON;
        QPlainTextEdit *Memo1;
    } m_c{};
    const Controls &ui() const { return m_c; }
    // findChild searches all descendants, so controls inside tab pages are found too.
    template <typename T> T *control(const char *name) const
    {
        return m_form->findChild<T *>(QLatin1String(name));
    }
    // Reads top-level rows only, in their current displayed order, so results reflect any sort or
    // filter applied.
    static QStringList column(const QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out.append(list->topLevelItem(i)->text(column));
        return out;
    }
    // ShowBouquet is called after moving the current row so USListe is refilled for that bouquet.
    void selectBouquet(int row)
    {
        ui().UBListe->setCurrentItem(ui().UBListe->topLevelItem(row));
        m_form->ShowBouquet();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QByteArray crlf = "\r\n";
        // Services 1 to 5 out of order, with both transponder lines and a comment between them.
        // The third sLine argument is what the type filter picks: filter 0 shows 1, 3 and 4,
        // filter 1 shows 2 (value 2), filter 2 shows 5 (0x0C). The first argument links a service
        // to the tLine with the same value.
        writeAll(m_dir->filePath("services.dat"),
                 sLine("0002", key(3), 1, 3, "ZDF", "ZDFneo") + crlf + tLine(0x0C8, "0001", 'h')
                     + crlf + "# other line" + crlf
                     + sLine("0001", key(1), 1, 1, "ARD", "Das Erste \xC2\x86HD") + crlf
                     + sLine("0001", key(2), 2, 2, "ARD", "Bayern 3") + crlf
                     + tLine(0x11A, "0002", 'v') + crlf + sLine("0002", key(4), 1, 4, "ARD", "arte")
                     + crlf + sLine("0002", key(5), 0x0C, 5, "X", "Daten") + crlf);
        // Two bouquets both named "Same", separated by a blank line: the first holds services 1
        // and 3, the second 4 and 9, and there is no service 9.
        writeAll(m_dir->filePath("favourites.txt"), "i Same\ns 0\n" + entry(1, 1) + "\n"
                                                        + entry(3, 3) + "\n\ni Same\ns 0\n"
                                                        + entry(4, 4) + "\n" + entry(9, 9) + "\n");
        // Timers for services 3 and 1; the first name carries the 0xC2 pair, checked later to
        // survive a rewrite byte for byte.
        writeAll(m_dir->filePath("timer-events.dat"),
                 timer(3, "\xC2\x86Krimi") + "\n" + timer(1) + "\n");
        m_form = std::make_unique<TSetEditFrm>();
        m_form->SettingsFolder = m_dir->path();
        m_form->SettingsName = QStringLiteral("Probe");
        m_form->SrvTypeFilter = 0;
        m_c = {control<QTreeWidget>("SrvListe"), control<QTreeWidget>("USListe"),
               control<QTreeWidget>("UBListe"),  control<QLabel>("SrvInfo"),
               control<QLineEdit>("Filter"),     control<QComboBox>("FilterType"),
               control<QCheckBox>("FilterON"),   control<QPlainTextEdit>("Memo1")};
        // The folder, name and filter are set first because FormShow reads the files and fills the
        // lists from them.
        m_form->FormShow();
    }

    void showsServicesAndBouquets()
    {
        // Counts all five services, though the type filter shows only three rows.
        QCOMPARE(ui().SrvInfo->text(), QStringLiteral("5 Services"));
        QCOMPARE(column(ui().SrvListe, 0), QStringList({"1", "3", "4"}));
        // The shown name drops the 0xC2 0x86 pair that the file holds.
        QCOMPARE(column(ui().SrvListe, 1), QStringList({"Das Erste HD", "ZDFneo", "arte"}));
        // 0C8 is 20.0 degrees (the entries' 0xF7 mask would say 19.2); 11A is 28.2.
        QCOMPARE(column(ui().SrvListe, 3),
                 QStringList({QLocale().toString(20.0, 'f', 1), QLocale().toString(28.2, 'f', 1),
                              QLocale().toString(28.2, 'f', 1)}));
        QCOMPARE(column(ui().SrvListe, 4), QStringList({"H", "V", "V"}));
        m_form->SrvListeColumnClick(1); // by name, without case
        QCOMPARE(column(ui().SrvListe, 1), QStringList({"arte", "Das Erste HD", "ZDFneo"}));
        // Ties keep the previous order: after the name sort arte (4) stands before ZDFneo (3),
        // both 28.2, so the numbers read 1, 4, 3.
        m_form->SrvListeColumnClick(3);
        QCOMPARE(column(ui().SrvListe, 0), QStringList({"1", "4", "3"}));
        m_form->SrvTypeClick(1);
        QCOMPARE(column(ui().SrvListe, 1), QStringList({"Bayern 3"}));
        m_form->SrvTypeClick(2);
        QCOMPARE(column(ui().SrvListe, 1), QStringList({"Daten"}));
        // Bouquets with the same name stay two rows; the first is shown at start.
        QCOMPARE(column(ui().UBListe, 0), QStringList({"Same", "Same"}));
        QCOMPARE(column(ui().USListe, 1), QStringList({"Das Erste HD", "ZDFneo"}));
        selectBouquet(1);
        QCOMPARE(column(ui().USListe, 1), QStringList({"arte"})); // entry 9 has no service
        // Memo1 shows the timers without the 0xC2 0x86 pair and without a trailing newline.
        QCOMPARE(ui().Memo1->toPlainText(),
                 QString::fromLatin1(timer(3, "Krimi") + "\n" + timer(1)));
    }

    void filterAndFind()
    {
        ui().Filter->setText(QStringLiteral("ARD"));
        // Index 1 matches the provider: both ARD services of type 1 remain, while Bayern 3 is
        // hidden by the type filter.
        ui().FilterType->setCurrentIndex(1);
        ui().FilterON->setChecked(true);
        m_form->FilterONClick();
        QCOMPARE(column(ui().SrvListe, 1), QStringList({"Das Erste HD", "arte"}));
        ui().Filter->setText(QStringLiteral("zdf")); // typing switches the filter off
        QVERIFY(!ui().FilterON->isChecked());
        QCOMPARE(ui().SrvListe->topLevelItemCount(), 3);
        // Index 0 searches the name, and "zdf" finds ZDFneo, so the match ignores case.
        ui().FilterType->setCurrentIndex(0);
        ui().SrvListe->setCurrentItem(nullptr);
        m_form->FindNextClick(); // no focused row: the search begins at row 0
        QCOMPARE(ui().SrvListe->currentItem()->text(1), QStringLiteral("ZDFneo"));
        ui().Filter->setText(QStringLiteral("d"));
        // Rows are again 1, 3, 4; from ZDFneo the only row below is arte, which has no "d".
        ui().SrvListe->setCurrentItem(ui().SrvListe->topLevelItem(1));
        m_form->FindNextClick(); // no wrap: stays
        QCOMPARE(ui().SrvListe->currentItem()->text(1), QStringLiteral("ZDFneo"));
    }

    void editsActOnTheRowShown()
    {
        // The second "Same": a drop below its last row lands after the hidden entry.
        selectBouquet(1);
        // Rows still stand in number order 1, 3, 4, so row 1 is service 3.
        ui().SrvListe->topLevelItem(1)->setSelected(true); // ZDFneo
        // Target -1 appends to the bouquet shown. The file lines are "i Same", "s 0", two entries,
        // a blank, then "i Same", "s 0" from index 7, so the new line lands after the hidden entry
        // 9.
        m_form->dropOnUSListe(ui().SrvListe, -1);
        const QList<QByteArray> favourites = m_form->Lists.favourites();
        QCOMPARE(favourites.mid(7),
                 QList<QByteArray>({entry(4, 4), entry(9, 9), "F 00003 0003 0004 0005 0006 18"}));
        QCOMPARE(column(ui().USListe, 1), QStringList({"arte", "ZDFneo"}));
        // Move arte below the last row: it stays in the bouquet, now last.
        ui().USListe->setCurrentItem(ui().USListe->topLevelItem(0));
        // A move inside USListe reorders lines only; the favourites count is unchanged.
        m_form->dropOnUSListe(ui().USListe, -1);
        QCOMPARE(column(ui().USListe, 1), QStringList({"ZDFneo", "arte"}));
        QCOMPARE(m_form->Lists.favourites().size(), favourites.size());
        // Delete the selected entry of the second bouquet, not of the first.
        ui().USListe->setCurrentItem(ui().USListe->topLevelItem(1));
        m_form->USListeDelete();
        QCOMPARE(column(ui().USListe, 1), QStringList({"ZDFneo"}));
        selectBouquet(0);
        QCOMPARE(column(ui().USListe, 1), QStringList({"Das Erste HD", "ZDFneo"}));
        // Move the second bouquet to the front; delete the first one left.
        ui().UBListe->setCurrentItem(ui().UBListe->topLevelItem(1));
        // Row 0 is the target; USListe keeps showing the moved bouquet.
        m_form->dropOnUBListe(0);
        QCOMPARE(column(ui().USListe, 1), QStringList({"ZDFneo"}));
        ui().UBListe->setCurrentItem(ui().UBListe->topLevelItem(1));
        m_form->UBListeDelete();
        // The hidden entry 9 survives every edit, and the blank separator line stays after the
        // remaining bouquet.
        QCOMPARE(m_form->Lists.favourites(),
                 QList<QByteArray>(
                     {"i Same", "s 0", entry(9, 9), "F 00003 0003 0004 0005 0006 18", ""}));
        QVERIFY(m_form->FavModified);
    }

    void renameAndSave()
    {
        ScriptedPrompter prompter;
        QSignalSpy saved(m_form.get(), &TSetEditFrm::fileSaved);
        ui().USListe->setCurrentItem(ui().USListe->topLevelItem(1)); // ZDFneo
        // The callback edits the name in place; returning true accepts the new name.
        m_form->renameService([](QString *name) {
            *name = QString::fromLatin1("Z\xFC"
                                        "rich");
            return true;
        });
        QVERIFY(m_form->SrvModified);
        // Latin-1 0xFC is ü, shown on row 1 (service 3).
        QCOMPARE(ui().SrvListe->topLevelItem(1)->text(1), QString::fromLatin1("Z\xFC"
                                                                              "rich"));
        // Editing a bouquet row's text counts as a change of the favourites.
        ui().UBListe->topLevelItem(0)->setText(0, QStringLiteral("Neu"));
        QVERIFY(m_form->FavModified);
        m_form->WriteSettings();
        // Two emissions, matching the two sets marked modified above; the timers were not touched.
        QCOMPARE(saved.size(), 2);
        QCOMPARE(prompter.shown.last().text, QStringLiteral("Settings wurden gesichert."));
        const QByteArray services = readFile("services.dat");
        // On writing, transponder lines come first and all line ends become LF.
        QVERIFY(services.startsWith(tLine(0x0C8, "0001", 'h') + "\n" + tLine(0x11A, "0002", 'v')
                                    + "\nS"));
        // The ü written as UTF-8 C3 BC.
        QVERIFY(services.contains("0307ZDFZ\xC3\xBC"
                                  "rich\n"));                 // two bytes for the umlaut
        QVERIFY(services.contains("Das Erste \xC2\x86HD\n")); // untouched lines keep their bytes
        QVERIFY(!services.contains('\r') && !services.contains("# other"));
        QVERIFY(readFile("favourites.txt").startsWith("i Neu\ns 0\n"));
        // A successful save clears both flags.
        QVERIFY(!m_form->SrvModified && !m_form->FavModified);
    }

    void failedSaveKeepsTheFlags()
    {
        ScriptedPrompter prompter;
        QSignalSpy saved(m_form.get(), &TSetEditFrm::fileSaved);
        QVERIFY(QFile::remove(m_dir->filePath("favourites.txt")));
        // A folder in place of the file makes opening it for writing fail.
        QVERIFY(QDir(m_dir->path()).mkdir("favourites.txt"));
        ui().UBListe->topLevelItem(0)->setText(0, QStringLiteral("Neu"));
        m_form->WriteSettings();
        QVERIFY(m_form->FavModified);
        QVERIFY(saved.isEmpty());
        QCOMPARE(prompter.shown.size(), 1);
        // One error message, no fileSaved, and FavModified kept so the change can still be saved.
        QVERIFY(prompter.shown.first().text.startsWith(QStringLiteral("Fehler beim Öffnen von '")));
    }

    void rearrangeBringsTimersAlong()
    {
        // Renumbers services with bouquet members first in order of appearance; timers follow
        // their services.
        m_form->ReArrangeClick();
        // Favourites first in order of appearance: 1, 3, 4; then 2 and 5.
        QList<int> numbers;
        QList<QByteArray> keys;
        for (const QByteArray &line : m_form->Lists.services()) {
            numbers.append(Settings::serviceNumber(line));
            keys.append(Settings::serviceKey(line));
        }
        QCOMPARE(numbers, QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(keys, QList<QByteArray>({key(1), key(3), key(4), key(2), key(5)}));
        QVERIFY(m_form->TimerModified);
        // The timer for service 3 now reads 2, because key(3) now holds the second number.
        QVERIFY(ui().Memo1->toPlainText().startsWith(QString::fromLatin1(timer(2, "Krimi"))));
        ScriptedPrompter prompter;
        // The prompter is created first so the confirmation message is recorded rather than shown.
        m_form->WriteSettings();
        // The timer keeps its 0xC2 pair: only the number changed.
        QCOMPARE(readFile("timer-events.dat"), timer(2, "\xC2\x86Krimi") + "\n" + timer(1) + "\n");
    }

    // With KVX_SHOTS=<folder>: pictures of both pages for review.
    void pictures()
    {
        const QString out = qEnvironmentVariable("KVX_SHOTS");
        // Skipped unless KVX_SHOTS names an output folder.
        if (out.isEmpty())
            QSKIP("KVX_SHOTS not set");
        auto *pages = control<QTabWidget>("PageControl1");
        m_form->resize(900, 600);
        m_form->show();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            // Lets the chosen tab lay out and paint before grab.
            QCoreApplication::processEvents();
            QVERIFY(m_form->grab().save(QStringLiteral("%1/editor-tab%2.png").arg(out).arg(i)));
        }
        m_form->hide();
    }

    void leavingAsksTwice()
    {
        ScriptedPrompter prompter;
        // Two separate changes, the services flag and an edit of the timer text, give two
        // questions on leaving.
        m_form->SrvModified = true;
        ui().Memo1->appendPlainText(QStringLiteral("x"));
        // Yes to the first and no to the second keeps the dialog open, so result() stays Rejected.
        prompter.setNextAnswers({true, false});
        m_form->EndeClick();
        QCOMPARE(prompter.shown.size(), 2);
        QCOMPARE(m_form->result(), int(QDialog::Rejected)); // still open
        prompter.setNextAnswers({true, true});
        m_form->EndeClick();
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
    }
};

// QTEST_MAIN builds a QApplication, which the form's widgets need.
QTEST_MAIN(TestSetEditFrm)
#include "tst_tseteditfrm.moc"
