/*
 * A dialog that edits the box's services, favourites and timers, held in `Lists` and `Timers` and
 * loaded from `SettingsFolder` each time the program shows it. The service list is rebuilt from
 * `Lists` by type, filter text and sort column. The bouquet list and its entries are rebuilt by
 * line index into the favourites. Edits, drag and drop (through eventFilter), rename and rearrange
 * change the data and set SrvModified, FavModified or TimerModified, which WriteSettings clears
 * file by file. `m_busy` keeps saving, reloading, rearranging and closing from overlapping.
 */
#include "settings/tseteditfrm.h"

#include "app/messagebox.h"
#include "app/textconv.h"
#include "ftp/teditdlg.h"
#include "ftp/tprogressfrm.h"
#include "i18n/languagedispatcher.h"
#include "settings/settingslines.h"
#include "ui_tseteditfrm.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

namespace {

// Copies the shown fields out of one service line so the sort does not parse lines repeatedly.
// `number` is 0 when the line's number field is bad.
struct ServiceRow
{
    int number;
    QByteArray name; // local text
    QByteArray provider;
    int position;
    char polarisation;
};

// Latin-1 maps each byte to one character and back, so local bytes survive the round trip.
// Characters outside Latin-1 become '?' in toLocal.
QString local(const QByteArray &text)
{
    return QString::fromLatin1(text);
}

QByteArray toLocal(const QString &text)
{
    return text.toLatin1();
}

int compareNoCase(const QByteArray &a, const QByteArray &b)
{
    return QString::compare(local(a), local(b), Qt::CaseInsensitive);
}

// Column 0 orders by number only. Column 1 orders by name, then number. Columns 2 to 4 order by
// provider, position or polarisation first, then by name, then by number. For example, under
// column 3, positions 130 and 192 put 130 first, and equal positions fall back to the name.
bool lessThan(const ServiceRow &a, const ServiceRow &b, int column)
{
    int order = 0;
    switch (column) {
    case 2:
        order = compareNoCase(a.provider, b.provider);
        break;
    case 3:
        order = a.position - b.position;
        break;
    case 4:
        order = QChar::toUpper(a.polarisation) - QChar::toUpper(b.polarisation);
        break;
    default:
        break;
    }
    if (order == 0 && column != 0)
        order = compareNoCase(a.name, b.name);
    if (order == 0)
        order = a.number - b.number;
    return order < 0;
}

} // namespace

// Both lists and their viewports get the event filter: key presses reach the widget, while drag
// and drop events reach the viewport.
TSetEditFrm::TSetEditFrm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSetEditFrm>())
{
    m_ui->setupUi(this);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    m_ui->Memo1->setFont(courier);
    m_ui->Ende->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_ui->SrvListe->setSortingEnabled(false); // our own order, see sortServices
    m_ui->SrvListe->header()->setSectionsClickable(true);
    const int widths[] = {50, 130, 90, 55, 25};
    for (int i = 0; i < 5; ++i)
        m_ui->SrvListe->setColumnWidth(i, widths[i]);
    m_ui->USListe->setColumnWidth(0, 50);
    m_ui->FilterType->setMinimumWidth(90);
    m_ui->ListSplitter->setStretchFactor(0, 1);
    m_ui->ListSplitter->setStretchFactor(1, 1);
    m_ui->ListSplitter->setSizes({420, 340});

    PopupBouquet = new QMenu(this);
    PopupBouquet->setObjectName(QStringLiteral("PopupBouquet"));
    Neu1 = PopupBouquet->addAction(QStringLiteral("Neu"));
    Neu1->setObjectName(QStringLiteral("Neu1"));
    PopupBouquet->addSeparator();
    Edit1 = PopupBouquet->addAction(QStringLiteral("Umbenennen"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Del1 = PopupBouquet->addAction(QStringLiteral("Löschen"));
    Del1->setObjectName(QStringLiteral("Del1"));

    connect(m_ui->Ende, &QToolButton::clicked, this, &TSetEditFrm::EndeClick);
    connect(m_ui->SrvMovie, &QPushButton::clicked, this, [this] { SrvTypeClick(0); });
    connect(m_ui->SrvMusic, &QPushButton::clicked, this, [this] { SrvTypeClick(1); });
    connect(m_ui->SrvFiles, &QPushButton::clicked, this, [this] { SrvTypeClick(2); });
    connect(m_ui->SrvListe->header(), &QHeaderView::sectionClicked, this,
            &TSetEditFrm::SrvListeColumnClick);
    connect(m_ui->Reload, &QPushButton::clicked, this, &TSetEditFrm::ReloadClick);
    connect(m_ui->SaveSettings, &QPushButton::clicked, this, &TSetEditFrm::WriteSettings);
    connect(m_ui->ReArrange, &QPushButton::clicked, this, &TSetEditFrm::ReArrangeClick);
    connect(m_ui->FilterON, &QCheckBox::clicked, this, &TSetEditFrm::FilterONClick);
    connect(m_ui->FilterType, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_ui->FilterON->isChecked())
            RebuildServices();
    });
    connect(m_ui->Filter, &QLineEdit::textChanged, this, &TSetEditFrm::FilterChange);
    connect(m_ui->FindNext, &QPushButton::clicked, this, &TSetEditFrm::FindNextClick);
    connect(m_ui->UBListe, &QTreeWidget::itemClicked, this, &TSetEditFrm::UBListeClick);
    connect(m_ui->UBListe, &QTreeWidget::itemChanged, this, &TSetEditFrm::UBListeEdited);
    connect(m_ui->USListe, &QTreeWidget::itemDoubleClicked, this, &TSetEditFrm::Edit1Click);
    connect(m_ui->AddBouquet, &QPushButton::clicked, this, &TSetEditFrm::AddBouquetClick);
    connect(Neu1, &QAction::triggered, this, &TSetEditFrm::AddBouquetClick);
    connect(Edit1, &QAction::triggered, this, &TSetEditFrm::Edit1Click);
    connect(Del1, &QAction::triggered, this, &TSetEditFrm::Del1Click);
    connect(m_ui->ReloadTimerBtn, &QPushButton::clicked, this, &TSetEditFrm::LoadTimers);
    connect(m_ui->SaveTimer, &QPushButton::clicked, this, &TSetEditFrm::WriteTimers);
    for (QTreeWidget *list : {m_ui->USListe, m_ui->UBListe}) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
            // The menu serves both lists, so the focused list decides which actions apply. "Neu"
            // only makes sense on the bouquet list.
            const bool bouquets = m_ui->UBListe->hasFocus();
            const bool entryChosen = m_ui->USListe->hasFocus() && m_ui->USListe->currentItem();
            Neu1->setEnabled(bouquets);
            Edit1->setEnabled(bouquets ? m_ui->UBListe->currentItem() != nullptr : entryChosen);
            Del1->setEnabled(bouquets ? m_ui->UBListe->currentItem() != nullptr : entryChosen);
            PopupBouquet->exec(list->viewport()->mapToGlobal(at));
        });
    }
}

TSetEditFrm::~TSetEditFrm() = default;

// Falls back to the German text when there is no language table for this dialog's object name or
// the key has no text there.
QString TSetEditFrm::text(const QString &key, const QString &german) const
{
    QString found;
    if (m_languages) {
        if (const I18n::LanguageTable *table = m_languages->table(objectName()))
            found = table->GetText(key);
    }
    return found.isEmpty() ? german : found;
}

void TSetEditFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring a minimised window, and
    // must not reload and discard edits.
    if (!event->spontaneous())
        FormShow();
}

// Timers load before the settings. LoadSettings clears the three flags again, so nothing counts as
// modified right after showing.
void TSetEditFrm::FormShow()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSettings);
    m_ui->Titel->setText(QStringLiteral("KVX Settings Editor [") + SettingsName + QLatin1Char(']'));
    SrvModified = FavModified = TimerModified = false;
    LoadTimers();
    LoadSettings();
    QApplication::restoreOverrideCursor();
}

bool TSetEditFrm::LoadSettings()
{
    QString error;
    // The views are rebuilt even on failure so they show whatever `Lists` now holds. The sort goes
    // back to number order.
    const bool loaded = Lists.load(SettingsFolder, &error);
    SrvModified = FavModified = TimerModified = false;
    SrvSortColumn = 0;
    RebuildServices();
    RebuildBouquets();
    if (!loaded)
        ShowNotice(QStringLiteral("Cannot read ")
                   + QDir::toNativeSeparators(SettingsFolder + QStringLiteral("/services.dat"))
                   + QStringLiteral(": ") + error);
    return loaded;
}

void TSetEditFrm::LoadTimers()
{
    QString error;
    if (!Timers.load(SettingsFolder, &error))
        ShowNotice(error);
    m_ui->Memo1->setPlainText(local(Timers.localText()));
    // Filling the memo must not count as a user edit, or closing would ask about unsaved timers.
    m_ui->Memo1->document()->setModified(false);
}

void TSetEditFrm::setBusy(bool busy)
{
    m_busy = busy;
    m_ui->PageControl1->setEnabled(!busy);
    m_ui->Ende->setEnabled(!busy);
}

void TSetEditFrm::WriteSettings()
{
    // Each file is written only when its own flag is set. A file that fails keeps its flag, so the
    // next save tries it again. The success notice appears only when every file was written.
    // fileSaved carries 1 for services, 0 for favourites and 2 for timers.
    if (m_busy || !(SrvModified || FavModified || TimerModified))
        return;
    setBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool allWritten = true;
    const auto failed = [&](const char *file) {
        allWritten = false;
        ShowNotice(
            text(QStringLiteral("CantOpen"), QStringLiteral("Fehler beim Öffnen von '"))
            + QDir::toNativeSeparators(SettingsFolder + QLatin1Char('/') + QLatin1String(file))
            + QLatin1Char('\''));
    };
    if (SrvModified) {
        if (Lists.writeServices(SettingsFolder)) {
            SrvModified = false;
            emit fileSaved(1);
        } else {
            failed("services.dat");
        }
    }
    if (FavModified) {
        if (Lists.writeFavourites(SettingsFolder)) {
            FavModified = false;
            emit fileSaved(0);
        } else {
            failed("favourites.txt");
        }
    }
    // The flag, not the memo's modified state, decides whether timers are written here. Their text
    // is taken from the memo as it stands.
    if (TimerModified) {
        Timers.setLocalText(toLocal(m_ui->Memo1->toPlainText()));
        if (Timers.write(SettingsFolder)) {
            TimerModified = false;
            m_ui->Memo1->document()->setModified(false);
            emit fileSaved(2);
        } else {
            failed("timer-events.dat");
        }
    }
    QApplication::restoreOverrideCursor();
    setBusy(false);
    if (allWritten)
        ShowNotice(
            text(QStringLiteral("SettingsSaved"), QStringLiteral("Settings wurden gesichert.")));
}

void TSetEditFrm::WriteTimers()
{
    if (m_busy)
        return;
    // Unlike WriteSettings, this goes by the memo's own modified state.
    if (!m_ui->Memo1->document()->isModified()) {
        ShowNotice(
            text(QStringLiteral("TimerNotMod"), QStringLiteral("Timer ist nicht modifiziert!")));
        return;
    }
    Timers.setLocalText(toLocal(m_ui->Memo1->toPlainText()));
    if (!Timers.write(SettingsFolder)) {
        ShowNotice(text(QStringLiteral("CantOpen"), QStringLiteral("Fehler beim Öffnen von '"))
                   + QDir::toNativeSeparators(SettingsFolder + QStringLiteral("/timer-events.dat"))
                   + QLatin1Char('\''));
        return;
    }
    TimerModified = false;
    m_ui->Memo1->document()->setModified(false);
    emit fileSaved(2);
    ShowNotice(text(QStringLiteral("TimerSaved"), QStringLiteral("Timer wurde gesichert.")));
}

// Every button is set again, even when the tag is unchanged, so clicking the active button cannot
// leave it unchecked. Tag 0 shows type 1, tag 1 shows type 2, and tag 2 shows all other types.
void TSetEditFrm::SrvTypeClick(int tag)
{
    QPushButton *const buttons[] = {m_ui->SrvMovie, m_ui->SrvMusic, m_ui->SrvFiles};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setChecked(i == tag); // the active one is drawn lowered
    if (tag == SrvTypeFilter)
        return;
    SrvTypeFilter = tag;
    RebuildServices();
    RebuildBouquets();
}

void TSetEditFrm::SrvListeColumnClick(int column)
{
    SrvSortColumn = column;
    // With fewer than two rows the order cannot change. The column is still kept for the next
    // rebuild.
    if (m_ui->SrvListe->topLevelItemCount() > 1)
        RebuildServices();
}

void TSetEditFrm::RebuildServices()
{
    QPushButton *const buttons[] = {m_ui->SrvMovie, m_ui->SrvMusic, m_ui->SrvFiles};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setChecked(i == SrvTypeFilter);
    const QList<QByteArray> &services = Lists.services();
    // This count is of all services, before the type and text filters.
    m_ui->SrvInfo->setText(QString::number(services.size()) + QStringLiteral(" Services"));
    const QByteArray needle = toLocal(m_ui->Filter->text().trimmed().toLower());
    const bool filtering = m_ui->FilterON->isChecked() && !needle.isEmpty();
    const bool byProvider = m_ui->FilterType->currentIndex() == 1;
    QList<ServiceRow> rows;
    rows.reserve(services.size());
    for (const QByteArray &line : services) {
        const int type = Settings::serviceType(line);
        const bool wanted = SrvTypeFilter == 0   ? type == 1
                            : SrvTypeFilter == 1 ? type == 2
                                                 : type != 1 && type != 2;
        if (!wanted)
            continue;
        ServiceRow row{qMax(0, Settings::serviceNumber(line)), Settings::serviceName(line),
                       Settings::serviceProvider(line), Lists.positionOf(line),
                       Lists.polarisationOf(line)};
        if (filtering
            && !local(byProvider ? row.provider : row.name).toLower().contains(local(needle)))
            continue;
        rows.append(row);
    }
    // lessThan always ends on the number, so rows with equal numbers are the only ties the stable
    // sort has to keep in input order.
    std::stable_sort(rows.begin(), rows.end(), [this](const ServiceRow &a, const ServiceRow &b) {
        return lessThan(a, b, SrvSortColumn);
    });
    const QLocale locale;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const ServiceRow &row : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem(
            {QString::number(row.number), local(row.name), local(row.provider),
             locale.toString(row.position / 10.0, 'f', 1),
             row.polarisation ? QString(QLatin1Char(row.polarisation)) : QString()});
        // numberRole is how renameService and drops find the service again, independent of the
        // shown text.
        item->setData(0, numberRole, row.number);
        item->setTextAlignment(3, Qt::AlignCenter);
        item->setTextAlignment(4, Qt::AlignCenter);
        items.append(item);
    }
    m_ui->SrvListe->clear();
    m_ui->SrvListe->addTopLevelItems(items); // one insertion: row by row is slow
}

void TSetEditFrm::RebuildBouquets(int select)
{
    // m_filling makes UBListeEdited ignore the itemChanged signals raised while items are built.
    m_filling = true;
    m_ui->UBListe->clear();
    QList<QTreeWidgetItem *> items;
    for (const qsizetype head : Lists.bouquetHeads()) {
        auto *item = new QTreeWidgetItem({local(
            Settings::SettingsTextToLocal(Settings::bouquetName(Lists.favourites().at(head))))});
        // lineRole holds the index of the bouquet's head line in the favourites, which is the
        // handle all bouquet calls on `Lists` take.
        item->setData(0, lineRole, head);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.append(item);
    }
    m_ui->UBListe->addTopLevelItems(items);
    if (!items.isEmpty()) {
        // `select` is clamped. For example, 5 with three bouquets selects the third, and a
        // negative value selects the first.
        QTreeWidgetItem *chosen = items.at(qBound(0, select, int(items.size()) - 1));
        m_ui->UBListe->setCurrentItem(chosen);
    }
    m_filling = false;
    ShowBouquet();
}

qsizetype TSetEditFrm::selectedHead() const
{
    const QTreeWidgetItem *item = m_ui->UBListe->currentItem();
    return item ? item->data(0, lineRole).toLongLong() : -1;
}

void TSetEditFrm::ShowBouquet()
{
    const qsizetype head = selectedHead();
    m_ui->USListe->clear();
    if (head < 0)
        return;
    QList<QTreeWidgetItem *> items;
    const QList<qsizetype> entries = Lists.bouquetEntries(head);
    for (qsizetype position = 0; position < entries.size(); ++position) {
        const QByteArray &line = Lists.favourites().at(entries.at(position));
        const qsizetype service = Lists.findByKey(Settings::entryKey(line));
        if (service < 0)
            continue; // not shown, but it keeps its place among the entries
        const int number = Settings::entryNumber(line);
        auto *item = new QTreeWidgetItem(
            {QString::number(number), local(Settings::serviceName(Lists.services().at(service)))});
        item->setData(0, numberRole, number);
        item->setData(0, lineRole, entries.at(position));
        // positionRole is the index among all of the bouquet's entries. With entries 0, 1 and 2,
        // where 1 has no service, the rows carry positions 0 and 2. Deletes and drops rely on
        // this.
        item->setData(0, positionRole, position);
        items.append(item);
    }
    m_ui->USListe->addTopLevelItems(items);
}

void TSetEditFrm::ReloadClick()
{
    // Reloading discards every unsaved change, and it does nothing when nothing was changed.
    if (m_busy || !(SrvModified || FavModified || TimerModified))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoadSettings();
    QApplication::restoreOverrideCursor();
}

void TSetEditFrm::ReArrangeClick()
{
    if (m_busy || !Lists.servicesLoaded())
        return;
    setBusy(true); // the progress lets events run: nothing else may start meanwhile
    const auto done = qScopeGuard([this] { setBusy(false); });
    TProgressFrm *progress
        = parentWidget()
              ? parentWidget()->findChild<TProgressFrm *>(QString(), Qt::FindDirectChildrenOnly)
              : nullptr;
    if (progress) {
        progress->Info->setText(QStringLiteral("Rearrange Services..."));
        progress->ProgressBar->setRange(0, 100);
        progress->ProgressBar->setValue(0);
        progress->show();
    }
    // The rearrange works on the memo's current text, so unsaved timer edits get the new numbers
    // too. The memo's modified state is kept and restored afterwards so the rearrange alone does
    // not count as a user edit.
    Timers.setLocalText(toLocal(m_ui->Memo1->toPlainText()));
    const bool memoEdited = m_ui->Memo1->document()->isModified();
    Lists.rearrange(&Timers, [progress](qsizetype step, qsizetype total) {
        // Updates come every 512 steps and at the end. For example, step 1024 of 4096 gives 25.
        // User input stays blocked while events run. qMax keeps a total of 0 from dividing by
        // zero.
        if (!progress || (step % 512 != 0 && step != total))
            return;
        progress->ProgressBar->setValue(int(step * 100 / qMax<qsizetype>(1, total)));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (progress)
        progress->close();
    const QString timers = local(Timers.localText());
    // TimerModified is set only when the rearrange really changed the timer text.
    if (timers != m_ui->Memo1->toPlainText()) {
        m_ui->Memo1->setPlainText(timers);
        TimerModified = true;
    }
    m_ui->Memo1->document()->setModified(memoEdited);
    SrvModified = FavModified = true;
    // Numbers have changed, so the list returns to number order.
    SrvSortColumn = 0;
    RebuildServices();
    ShowBouquet();
}

void TSetEditFrm::FilterONClick()
{
    m_ui->FindNext->setEnabled(m_ui->FilterON->isChecked());
    RebuildServices();
}

void TSetEditFrm::FilterChange()
{
    if (!m_ui->FilterON->isChecked())
        return;
    // Changing the text switches the filter off and shows the full list, so typing does not
    // refilter on each keystroke. The user checks the filter again to apply the new text.
    m_ui->FilterON->setChecked(false);
    FilterONClick();
}

void TSetEditFrm::FindNextClick()
{
    QTreeWidget *list = m_ui->SrvListe;
    const int count = list->topLevelItemCount();
    const QString needle = m_ui->Filter->text().trimmed().toLower();
    if (count == 0 || needle.isEmpty())
        return;
    // FilterType index 1 searches the provider column. Otherwise the name column is searched.
    const int column = m_ui->FilterType->currentIndex() == 1 ? 2 : 1;
    QTreeWidgetItem *current = list->currentItem();
    const int start = current ? list->indexOfTopLevelItem(current) : -1;
    int found = -1;
    // The search starts after the current row, or at row 0 when there is none, and does not wrap.
    // When nothing matches, the current row (or the first row) is selected again.
    for (int row = start + 1; row < count && found < 0; ++row) {
        if (list->topLevelItem(row)->text(column).toLower().contains(needle))
            found = row;
    }
    QTreeWidgetItem *target = list->topLevelItem(found >= 0 ? found : qMax(0, start));
    list->clearSelection();
    list->setCurrentItem(target);
    target->setSelected(true);
    list->scrollToItem(target);
}

void TSetEditFrm::UBListeClick()
{
    ShowBouquet();
}

void TSetEditFrm::UBListeEdited(QTreeWidgetItem *item)
{
    if (m_filling || !item)
        return;
    const qsizetype head = item->data(0, lineRole).toLongLong();
    // The index comes from item data and is checked against the current favourites before use. The
    // name is stored in box text, and FavModified is set only when the rename took effect.
    if (head < 0 || head >= Lists.favourites().size())
        return;
    const QByteArray oldName = Settings::bouquetName(Lists.favourites().at(head));
    const QByteArray newName = LocalTextToBox(toLocal(item->text(0)));
    if (newName != oldName && Lists.renameBouquet(head, newName))
        FavModified = true;
}

void TSetEditFrm::UBListeDelete()
{
    const qsizetype head = selectedHead();
    if (head < 0)
        return;
    // The row is taken before the removal so the rebuild selects the neighbour that moves into it,
    // or the new last bouquet.
    const int row = m_ui->UBListe->indexOfTopLevelItem(m_ui->UBListe->currentItem());
    if (Lists.takeBouquet(head).isEmpty())
        return;
    FavModified = true;
    RebuildBouquets(row);
}

void TSetEditFrm::USListeDelete()
{
    const qsizetype head = selectedHead();
    QTreeWidgetItem *item = m_ui->USListe->currentItem();
    if (head < 0 || !item)
        return;
    const int row = m_ui->USListe->indexOfTopLevelItem(item);
    // The position is the index among all entries, hidden ones included. Afterwards the same row,
    // or the new last row, is selected.
    if (Lists.takeEntry(head, item->data(0, positionRole).toLongLong()).isEmpty())
        return;
    FavModified = true;
    ShowBouquet();
    if (m_ui->USListe->topLevelItemCount() > 0)
        m_ui->USListe->setCurrentItem(
            m_ui->USListe->topLevelItem(qMin(row, m_ui->USListe->topLevelItemCount() - 1)));
}

void TSetEditFrm::AddBouquetClick()
{
    Lists.addBouquet("Userbouquet");
    // The count before the rebuild is one less than the new count, so the clamp selects the last
    // bouquet. The editor opens on it, and the name typed there goes through UBListeEdited.
    RebuildBouquets(m_ui->UBListe->topLevelItemCount());
    m_ui->UBListe->editItem(m_ui->UBListe->currentItem(), 0);
}

void TSetEditFrm::Edit1Click()
{
    if (!m_ui->UBListe->currentItem())
        return;
    if (m_ui->UBListe->hasFocus())
        m_ui->UBListe->editItem(m_ui->UBListe->currentItem(), 0);
    else if (m_ui->USListe->currentItem())
        renameService();
}

void TSetEditFrm::Del1Click()
{
    if (m_ui->USListe->hasFocus())
        USListeDelete();
    else if (m_ui->UBListe->hasFocus())
        UBListeDelete();
}

// `askName` may supply the new name. Without it, a TEditDlg that is a direct child of the parent
// is reused, or one is created for this call and deleted on return.
void TSetEditFrm::renameService(const std::function<bool(QString *)> &askName)
{
    QTreeWidgetItem *item = m_ui->USListe->currentItem();
    if (!item)
        return;
    const int number = item->data(0, numberRole).toInt();
    const QString oldName = item->text(1);
    QString name = oldName;
    bool ok = false;
    if (askName) {
        ok = askName(&name);
    } else {
        TEditDlg *dialog
            = parentWidget()
                  ? parentWidget()->findChild<TEditDlg *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
        std::unique_ptr<TEditDlg> own;
        if (!dialog) {
            own = std::make_unique<TEditDlg>(this);
            dialog = own.get();
        }
        dialog->Label1->setText(QStringLiteral("Name:"));
        dialog->Edit1->setText(oldName);
        ok = dialog->exec() == QDialog::Accepted;
        name = dialog->Edit1->text();
    }
    if (!ok || name == oldName)
        return;
    if (Lists.renameService(number, toLocal(name))) {
        item->setText(1, name);
        // Every service row with this number gets the new name, so both lists agree without a
        // rebuild.
        for (int row = 0; row < m_ui->SrvListe->topLevelItemCount(); ++row) {
            QTreeWidgetItem *shown = m_ui->SrvListe->topLevelItem(row);
            if (shown->data(0, numberRole).toInt() == number)
                shown->setText(1, name);
        }
        SrvModified = true;
    }
}

void TSetEditFrm::dropOnUSListe(QTreeWidget *source, int targetRow)
{
    const qsizetype head = selectedHead();
    if (head < 0)
        return;
    // The target is an index among all entries of the bouquet, the hidden ones included.
    const qsizetype count = Lists.bouquetEntries(head).size();
    qsizetype target
        = targetRow >= 0 && targetRow < m_ui->USListe->topLevelItemCount()
              ? m_ui->USListe->topLevelItem(targetRow)->data(0, positionRole).toLongLong()
              : count;
    // Selected services are inserted in list order, each after the one before. A service whose
    // number is not found is skipped.
    if (source == m_ui->SrvListe) {
        bool inserted = false;
        for (QTreeWidgetItem *item : source->selectedItems()) {
            const qsizetype service = Lists.findByNumber(item->data(0, numberRole).toInt());
            if (service < 0)
                continue;
            if (Lists.insertEntry(head, target, Lists.makeEntry(service)) >= 0) {
                ++target; // several services keep their order
                inserted = true;
            }
        }
        if (inserted)
            FavModified = true;
    } else if (source == m_ui->USListe) {
        QTreeWidgetItem *dragged = m_ui->USListe->currentItem();
        if (!dragged)
            return;
        const qsizetype from = dragged->data(0, positionRole).toLongLong();
        const QByteArray line = Lists.takeEntry(head, from);
        if (line.isEmpty())
            return;
        // Taking the entry shifts later positions down by one. For example, moving from 1 to
        // target 4 inserts at 3, which lands just before the entry that was at 4.
        if (target > from)
            --target;
        Lists.insertEntry(head, target, line);
        FavModified = true;
    }
    ShowBouquet();
}

void TSetEditFrm::dropOnUBListe(int targetRow)
{
    QTreeWidgetItem *dragged = m_ui->UBListe->currentItem();
    if (!dragged)
        return;
    const QList<QByteArray> lines = Lists.takeBouquet(dragged->data(0, lineRole).toLongLong());
    if (lines.isEmpty())
        return;
    // An out-of-range or empty target row appends the bouquet at the end.
    const int count = m_ui->UBListe->topLevelItemCount() - 1; // after the removal
    const int target = targetRow >= 0 && targetRow <= count ? targetRow : count;
    Lists.insertBouquet(target, lines);
    FavModified = true;
    RebuildBouquets(target);
}

bool TSetEditFrm::eventFilter(QObject *watched, QEvent *event)
{
    const bool onUs = watched == m_ui->USListe->viewport();
    const bool onUb = watched == m_ui->UBListe->viewport();
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (onUs || onUb) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            const QObject *source = drag->source();
            // The entry list accepts services and its own entries. The bouquet list accepts only
            // its own rows.
            const bool accepted = onUs ? (source == m_ui->SrvListe || source == m_ui->USListe)
                                       : source == m_ui->UBListe;
            if (accepted) {
                // A copy action keeps the item view from removing rows from the source after the
                // drop. Returning true keeps the tree widgets' own drop handling from running.
                drag->setDropAction(Qt::CopyAction); // the source view must not remove rows
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        break;
    case QEvent::Drop:
        if (onUs || onUb) {
            auto *drop = static_cast<QDropEvent *>(event);
            QTreeWidget *list = onUs ? m_ui->USListe : m_ui->UBListe;
            QTreeWidgetItem *under = list->itemAt(drop->position().toPoint());
            const int row = under ? list->indexOfTopLevelItem(under) : -1;
            auto *source = qobject_cast<QTreeWidget *>(drop->source());
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (onUs)
                dropOnUSListe(source, row);
            else if (source == m_ui->UBListe)
                dropOnUBListe(row);
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Delete keys arrive at the list widgets themselves, not at their viewports.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            if (watched == m_ui->USListe) {
                USListeDelete();
                return true;
            }
            if (watched == m_ui->UBListe) {
                UBListeDelete();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TSetEditFrm::EndeClick()
{
    // While busy, closing could cut a rearrange or save short. Unsaved settings and unsaved memo
    // edits are asked about separately.
    if (m_busy)
        return;
    if ((SrvModified || FavModified || TimerModified)
        && !AskYesNo(text(QStringLiteral("IsMod1"),
                          QStringLiteral("Settings wurden geändert!\nWirklich beenden ohne zu "
                                         "sichern?"))))
        return;
    if (m_ui->Memo1->document()->isModified()
        && !AskYesNo(text(QStringLiteral("IsMod2"),
                          QStringLiteral("Config wurde geändert!\nWirklich beenden ohne diese "
                                         "zu sichern?"))))
        return;
    accept();
}

void TSetEditFrm::reject()
{
    EndeClick(); // Escape and the window's close button ask as Ende does
}
