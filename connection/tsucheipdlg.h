#pragma once

#include "connection/ipsweep.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class TSucheIPDlg;
}
class QTreeWidgetItem;

// IP search: finds the box or the router by a ping sweep of the PC's /24 network and hands the
// chosen address back. The scan runs beside the event loop; the dialog cannot be closed while
// it runs, only stopped.
class TSucheIPDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TSucheIPDlg(QWidget *parent = nullptr);
    ~TSucheIPDlg() override;

    const Ui::TSucheIPDlg &widgets() const { return *m_ui; }

    // Where the messages come from in the active language; without it, German.
    void setLanguages(const I18n::LanguageDispatcher *languages);
    // Echoes and look-ups; the real ones unless a test puts its own (not owned).
    void setPinger(Connection::Pinger *pinger);
    void setResolver(Connection::Resolver *resolver);
    // Echoes in flight at once and the time-out of each (the search's 60 ms by default).
    void setMaxInFlight(int count) { m_maxInFlight = count; }
    void setPingTimeout(int milliseconds) { m_pingTimeoutMs = milliseconds; }
    // Names of the answering hosts (on by default).
    void setLookUpNames(bool on) { m_lookUpNames = on; }
    // The trace's target host name (empty: cancelled) and its hop probe.
    std::function<QString()> askHostName;
    Connection::HopProbe hopProbe = Connection::probeHop;

    // The caller's protocol: target name ("Korvex" or "ROUTER") and the PC's address, then
    // the modal dialog; the selected row's address when it closes with OK.
    void setTarget(const QString &target) { m_target = target; }
    void setLocalAddress(const QString &address) { m_localAddress = address; }
    std::optional<QString> chosenAddress() const;
    std::optional<QString> searchAddress(const QString &target, const QString &localAddress);

    bool scanning() const { return m_scanning; }

    void FormShow();
    void StartClick();
    void TabelleClick();
    void TabelleDblClick();
    void Label3DblClick();
    void EasterEggDblClick();

signals:
    // The scan is over, whether it ran through or was stopped.
    void scanEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private:
    QString text(const QString &key) const;
    void scanEnd(bool stopped);
    void addRow(const Connection::SweepRow &row, int index);
    void selectTargetRow();
    void addTraceRow(const Connection::TraceHop &hop);
    void setBusy(bool busy);

    std::unique_ptr<Ui::TSucheIPDlg> m_ui;
    const I18n::LanguageDispatcher *m_languages = nullptr;
    std::unique_ptr<Connection::IcmpPinger> m_ownPinger;
    std::unique_ptr<Connection::SystemResolver> m_ownResolver;
    Connection::Pinger *m_pinger;
    Connection::Resolver *m_resolver;
    std::unique_ptr<Connection::IpSweep> m_sweep;
    QString m_target;
    QString m_localAddress;
    int m_ownHost = 0;
    int m_pingTimeoutMs = Connection::searchTimeoutMs;
    int m_maxInFlight = 64;
    bool m_lookUpNames = true;
    bool m_scanning = false;
    bool m_traceArmed = false;
    bool m_cursorSet = false;
};
