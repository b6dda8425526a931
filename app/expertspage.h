#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
namespace Ui {
class ExpertsPage;
}

// The Konfiguration page "Experts": the box's folders (fixed by the model while "Autoconfig"
// is on) and how the web interface is opened. It owns the page's widgets (a Designer file,
// objectName = fixed name); the settings binding loads and saves them, the other work areas
// read the values through the accessors.
class ExpertsPage : public QObject
{
    Q_OBJECT

public:
    explicit ExpertsPage(QObject *parent = nullptr);
    ~ExpertsPage() override;

    QWidget *page() const { return m_page; }
    const Ui::ExpertsPage &widgets() const { return *m_ui; }

    // The box's folders as the fields hold them.
    QString recordingsPath() const;
    QString settingsPath() const;
    QString tmpPath() const;
    QString usbPath() const;
    // Browser2: the web interface opens in KVX's own window.
    bool internalBrowser() const;
    // The web interface's port as typed, and as a number: 0 when it is no port (1-65535).
    QString webPortText() const;
    int webPort() const;

private:
    std::unique_ptr<Ui::ExpertsPage> m_ui;
    QWidget *m_page;
};
