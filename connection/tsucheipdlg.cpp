/*
 * Runs the IP search dialog. It takes the PC's address, works out its /24 base and own host
 * number, clamps the typed host range and hands the hosts to an IpSweep that uses the injected or
 * the dialog's own pinger and resolver. Each answering host is inserted at the index the sweep
 * reports, and the row matching the target name is selected again each time. StartClick both
 * starts and stops the sweep, and scanEnd, reached through the sweep's finished signal, gives the
 * buttons and cursor back. While m_scanning is set, closing, Cancel and reject are refused. A
 * trace mode, armed by double-clicking Label3 and started by double-clicking EasterEgg, runs
 * traceRoute inside the click and adds one row per hop.
 */
#include "connection/tsucheipdlg.h"

#include "app/messagebox.h"
#include "connection/fping.h"
#include "i18n/languagedispatcher.h"
#include "i18n/languagetable.h"
#include "ui_tsucheipdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QHostInfo>
#include <QIntValidator>

namespace {

// Texts the dialog's table must have; German as designed when it has none.
const char *germanText(const QString &key)
{
    // Only these four keys have a fallback. Any other key returns an empty text, so text() gives
    // an empty string for it. StartClick relies on this for "NoPing", which brings its own
    // fallback.
    if (key == QLatin1String("Suche"))
        return "Suche";
    if (key == QLatin1String("Abbruch"))
        return "Abbruch";
    if (key == QLatin1String("WinCaption"))
        return "IP Adresse suchen ";
    if (key == QLatin1String("NoLocalIP"))
        return "Keine Locale IP-Adresse gefunden!\\nNetzwerk-Konfiguration überprüfen.";
    return "";
}

} // namespace

// The own pinger and resolver are made before the raw pointers, so m_pinger and m_resolver point
// at them until setPinger or setResolver puts others in.
TSucheIPDlg::TSucheIPDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSucheIPDlg>())
    , m_ownPinger(std::make_unique<Connection::IcmpPinger>())
    , m_ownResolver(std::make_unique<Connection::SystemResolver>())
    , m_pinger(m_ownPinger.get())
    , m_resolver(m_ownResolver.get())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TSucheIPDlg"));
    // The wide -999..9999 range lets any entry be typed. clampHostRange brings both ends into
    // 1..254 when the scan starts, and the fields are rewritten with the result.
    for (QLineEdit *field : {m_ui->Von, m_ui->Bis})
        field->setValidator(new QIntValidator(-999, 9999, field));
    QHeaderView *header = m_ui->Tabelle->header();
    header->resizeSection(0, 100);
    header->resizeSection(1, 60);
    header->resizeSection(2, 40);
    header->resizeSection(3, 160);
    m_ui->Tabelle->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    m_ui->Tabelle->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    m_ui->OKBtn->setDefault(true);

    // Builds the first IpSweep over the own pinger and connects its signals. The empty askHostName
    // makes the trace do nothing until a caller sets one.
    setPinger(nullptr);
    askHostName = [] { return QString(); };

    connect(m_ui->Start, &QPushButton::clicked, this, &TSucheIPDlg::StartClick);
    connect(m_ui->Tabelle, &QTreeWidget::itemClicked, this, &TSucheIPDlg::TabelleClick);
    connect(m_ui->Tabelle, &QTreeWidget::itemDoubleClicked, this, &TSucheIPDlg::TabelleDblClick);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TSucheIPDlg::reject);
    m_ui->Label3->installEventFilter(this);
    m_ui->EasterEgg->installEventFilter(this);
}

TSucheIPDlg::~TSucheIPDlg()
{
    m_sweep.reset(); // before the pinger and resolver it uses
    // The override cursor exists only between setBusy(true) and setBusy(false). If the dialog dies
    // during a scan, it is popped here so the application does not keep the busy cursor.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void TSucheIPDlg::setLanguages(const I18n::LanguageDispatcher *languages)
{
    m_languages = languages;
    if (!languages)
        return;
    // After the switch has put the table's captions in: those set by code follow.
    connect(languages, &I18n::LanguageDispatcher::languageChanged, this, [this] {
        // Start shows "Abbruch" only during a scan. The title is set again only when the dialog is
        // visible, because FormShow sets it on every show anyway.
        if (m_scanning)
            m_ui->Start->setText(text(QStringLiteral("Abbruch")));
        if (isVisible())
            setWindowTitle(text(QStringLiteral("WinCaption")) + m_target);
    });
}

void TSucheIPDlg::setPinger(Connection::Pinger *pinger)
{
    // Refused while a sweep runs, since the sweep is replaced below and the running one would be
    // destroyed. Each accepted call builds a fresh sweep, and the old one's connections go with
    // it.
    if (m_sweep && m_sweep->isRunning())
        return;
    // A null pinger selects the dialog's own pinger again.
    m_pinger = pinger ? pinger : m_ownPinger.get();
    m_sweep = std::make_unique<Connection::IpSweep>(m_pinger, m_resolver);
    connect(m_sweep.get(), &Connection::IpSweep::progress, this,
            [this](int host) { m_ui->Gauge1->setValue(host); });
    connect(m_sweep.get(), &Connection::IpSweep::lookingUp, this, [this](const QString &address) {
        m_ui->Info->setText(QStringLiteral("IP ") + address
                            + QStringLiteral(" found. Try to get host name ..."));
    });
    connect(m_sweep.get(), &Connection::IpSweep::rowAdded, this, &TSucheIPDlg::addRow);
    connect(m_sweep.get(), &Connection::IpSweep::finished, this, &TSucheIPDlg::scanEnd);
}

void TSucheIPDlg::setResolver(Connection::Resolver *resolver)
{
    if (m_sweep && m_sweep->isRunning())
        return;
    m_resolver = resolver ? resolver : m_ownResolver.get();
    // Rebuilds the sweep so it uses the new resolver, keeping the current pinger. Passing nullptr
    // while the own pinger is active keeps it the own one.
    setPinger(m_pinger == m_ownPinger.get() ? nullptr : m_pinger);
}

QString TSucheIPDlg::text(const QString &key) const
{
    // With no dispatcher, no table or an empty translation, the German fallback is used. That
    // fallback is itself empty for unknown keys.
    const I18n::LanguageTable *table
        = m_languages ? m_languages->table(QStringLiteral("TSucheIPDlg")) : nullptr;
    const QString translated = table ? table->GetText(key) : QString();
    return translated.isEmpty() ? QString::fromUtf8(germanText(key)) : translated;
}

std::optional<QString> TSucheIPDlg::chosenAddress() const
{
    // Nothing unless the dialog was accepted, the table has rows and the current row is selected.
    // Column 0 holds the address.
    if (result() != QDialog::Accepted || m_ui->Tabelle->topLevelItemCount() == 0)
        return std::nullopt;
    const QTreeWidgetItem *row = m_ui->Tabelle->currentItem();
    if (!row || !row->isSelected())
        return std::nullopt;
    return row->text(0);
}

std::optional<QString> TSucheIPDlg::searchAddress(const QString &target,
                                                  const QString &localAddress)
{
    // Both values are set before exec(), because the show it triggers runs FormShow, which reads
    // them.
    setTarget(target);
    setLocalAddress(localAddress);
    exec();
    return chosenAddress();
}

void TSucheIPDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show started by code (show, exec) resets the dialog. A spontaneous show from the
    // window system leaves the table as it was.
    if (!event->spontaneous())
        FormShow();
}

void TSucheIPDlg::FormShow()
{
    // Clearing the result makes chosenAddress give nothing until the dialog is accepted again. The
    // gauge gets the full 0..254 until a scan sets the real range.
    setResult(0);
    m_ui->OKBtn->setEnabled(true);
    m_ui->CancelBtn->setEnabled(true);
    m_scanning = false;
    m_ui->Start->setText(text(QStringLiteral("Suche")));
    m_ui->Tabelle->clear();
    m_ui->Info->clear();
    setWindowTitle(text(QStringLiteral("WinCaption")) + m_target);
    m_ui->Gauge1->setRange(0, 254);
    m_ui->Gauge1->setValue(0);
    // Without a usable local address the base field stays empty and the own host is 0, which
    // hostsToPing then has no host to skip for.
    if (const std::optional<Connection::LocalNetwork> net
        = Connection::localNetwork(m_localAddress)) {
        m_ownHost = net->ownHost;
        m_ui->Basis->setText(net->base);
    } else {
        m_ownHost = 0;
        m_ui->Basis->clear();
    }
}

void TSucheIPDlg::setBusy(bool busy)
{
    m_scanning = busy;
    m_ui->OKBtn->setEnabled(false); // until a row is clicked
    // Cancel is off while busy. The cursor is pushed at most once and popped only once, whatever
    // the call order.
    m_ui->CancelBtn->setEnabled(!busy);
    if (busy && !m_cursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    } else if (!busy && m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void TSucheIPDlg::StartClick()
{
    // A second click during a scan acts as the stop button.
    if (m_scanning) {
        m_ui->Info->setText(QStringLiteral("Scanning canceled!"));
        m_sweep->stop(); // ends the scan at once, through scanEnd
        return;
    }
    m_ui->Info->clear();
    m_ui->Tabelle->clear();
    const std::optional<Connection::LocalNetwork> net = Connection::localNetwork(m_localAddress);
    if (!net) {
        ShowNotice(text(QStringLiteral("NoLocalIP")));
        return;
    }
    // Without ICMP every host would look silent: say so rather than show an empty network.
    QString why;
    if (!m_pinger->available(&why)) {
        QString notice = text(QStringLiteral("NoPing"));
        if (notice.isEmpty())
            notice = QStringLiteral("Ping nicht möglich: dieses Programm darf kein ICMP senden.");
        ShowNotice(notice + QStringLiteral("\n(") + why + QLatin1Char(')'));
        return;
    }

    // Example: Von "300" and Bis "-5" clamp to 254 and 1, are swapped, and give 1..254. The fields
    // then show that range.
    const Connection::HostRange range
        = Connection::clampHostRange(m_ui->Von->text().toInt(), m_ui->Bis->text().toInt());
    m_ui->Von->setText(QString::number(range.from));
    m_ui->Bis->setText(QString::number(range.to));
    m_ui->Basis->setText(net->base);
    m_ownHost = net->ownHost;

    setBusy(true);
    // The program-wide FPING time-out is set to the search value before the sweep runs.
    Connection::FPING::setTimeout(Connection::searchTimeoutMs);
    m_ui->Start->setText(text(QStringLiteral("Abbruch")));
    m_ui->Gauge1->setRange(range.from, range.to);
    m_ui->Gauge1->setValue(range.from);
    m_sweep->setTimeoutMs(m_pingTimeoutMs);
    m_sweep->setMaxInFlight(m_maxInFlight);
    m_sweep->setLookUpNames(m_lookUpNames);
    // For example, own host 20 and range 10..30 give 10..19 and 21..30. 127 would also be left
    // out.
    m_sweep->start(net->base, Connection::hostsToPing(range, m_ownHost));
}

void TSucheIPDlg::scanEnd(bool stopped)
{
    // The gauge goes to the highest host whose echo was sent, which after a stop is where the scan
    // got to.
    m_ui->Gauge1->setValue(m_sweep->lastHost());
    if (!stopped) // "Scanning canceled!" stays
        m_ui->Info->clear();
    setBusy(false);
    m_ui->Start->setText(text(QStringLiteral("Suche")));
    m_ui->Tabelle->setFocus();
    emit scanEnded();
}

void TSucheIPDlg::addRow(const Connection::SweepRow &row, int index)
{
    // Column order is address, ping time, TTL and name, as the header widths set in the
    // constructor.
    auto *item = new QTreeWidgetItem({row.address, Connection::pingTimeText(row.roundTripMs),
                                      QString::number(row.ttl), row.name});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    // The sweep's index keeps the table sorted by host number, whatever order the answers come in.
    m_ui->Tabelle->insertTopLevelItem(index, item);
    selectTargetRow();
}

void TSucheIPDlg::selectTargetRow()
{
    // As the one-by-one scan did: the last matching host in address order is selected.
    for (int i = m_ui->Tabelle->topLevelItemCount() - 1; i >= 0; --i) {
        // Runs again after every added row. With an empty target matchesTarget is false, so no row
        // is selected.
        QTreeWidgetItem *item = m_ui->Tabelle->topLevelItem(i);
        if (Connection::matchesTarget(item->text(3), m_target)) {
            m_ui->Tabelle->setCurrentItem(item);
            return;
        }
    }
}

void TSucheIPDlg::TabelleClick()
{
    const QTreeWidgetItem *row = m_ui->Tabelle->currentItem();
    // OK is enabled only after the scan, with a selected current row.
    m_ui->OKBtn->setEnabled(!m_scanning && m_ui->Tabelle->topLevelItemCount() > 0 && row
                            && row->isSelected());
}

void TSucheIPDlg::TabelleDblClick()
{
    const QTreeWidgetItem *row = m_ui->Tabelle->currentItem();
    // Uses the same conditions as enabling OK, so a double click during the scan does nothing.
    if (!m_scanning && m_ui->Tabelle->topLevelItemCount() > 0 && row && row->isSelected())
        accept();
}

void TSucheIPDlg::closeEvent(QCloseEvent *event)
{
    if (m_scanning) // FormCloseQuery
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TSucheIPDlg::reject()
{
    // Cancel and Esc both land here. During a scan they are ignored, and only Start stops it.
    if (!m_scanning)
        QDialog::reject();
}

bool TSucheIPDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_ui->Label3)
            Label3DblClick();
        else if (watched == m_ui->EasterEgg)
            EasterEggDblClick();
    }
    // The filter only watches and never eats the event, so the labels still get their double
    // clicks.
    return QDialog::eventFilter(watched, event);
}

void TSucheIPDlg::Label3DblClick()
{
    // The arming stays for the dialog's lifetime. Red EasterEgg text is its only visible sign.
    m_traceArmed = true;
    QPalette red = m_ui->EasterEgg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_ui->EasterEgg->setPalette(red);
}

void TSucheIPDlg::EasterEggDblClick()
{
    // Only when armed, and never during a sweep, because the trace takes the busy state too.
    if (!m_traceArmed || m_scanning)
        return;
    const QString host = askHostName ? askHostName().trimmed() : QString();
    if (host.isEmpty())
        return;
    // The name is resolved in this call. Its first IPv4 address becomes the trace target.
    const QHostInfo info = QHostInfo::fromName(host);
    QString target;
    for (const QHostAddress &address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            target = address.toString();
            break;
        }
    if (target.isEmpty()) {
        ShowNotice(QStringLiteral("%1 not found").arg(host));
        return;
    }
    m_ui->Tabelle->clear();
    m_ui->Info->clear();
    setBusy(true);
    // traceRoute probes each hop inside this call. setBusy blocks closing and OK meanwhile, and
    // rows come through the callback.
    Connection::traceRoute(target, hopProbe,
                           [this](const Connection::TraceHop &hop) { addTraceRow(hop); });
    setBusy(false);
    m_ui->Tabelle->setFocus();
}

void TSucheIPDlg::addTraceRow(const Connection::TraceHop &hop)
{
    // An unanswered hop shows "*" and no time. Column 2 shows the sent TTL and the row's number;
    // for example, the third hop sent with TTL 3 shows "3/3".
    auto *item = new QTreeWidgetItem(
        {hop.answered ? hop.address : QStringLiteral("*"),
         hop.answered ? Connection::pingTimeText(hop.roundTripMs) : QString(),
         QStringLiteral("%1/%2").arg(hop.sentTtl).arg(m_ui->Tabelle->topLevelItemCount() + 1),
         hop.name});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    m_ui->Tabelle->addTopLevelItem(item);
    QCoreApplication::processEvents(); // each hop shows as it comes
}
