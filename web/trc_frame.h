#pragma once

#include "web/browserview.h"

#include <QDialog>
#include <QUrl>

// The box's remote-control page in a small window; it loads the page anew at every showing.
// The browser is made at the first showing.
class TRC_Frame : public QDialog
{
    Q_OBJECT

public:
    explicit TRC_Frame(QWidget *parent = nullptr);

    void setBrowserFactory(BrowserFactory factory) { m_factory = std::move(factory); }
    // The box's web address and login, set before each showing.
    void setBox(const QUrl &webUrl, const QString &user, const QString &password);
    BrowserView *browser() const { return m_browser; }

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    BrowserFactory m_factory = makeWebEngineBrowser;
    BrowserView *m_browser = nullptr;
    QUrl m_webUrl;
    QString m_user;
    QString m_password;
};
