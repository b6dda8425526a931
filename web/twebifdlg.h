#pragma once

#include "web/browserview.h"

#include <QDialog>
#include <QUrl>

#include <memory>

namespace Ui {
class TWebifDlg;
}

// The box's web interface in the internal browser: home, back, forward, reload, close, and
// the browser's status text and progress at the bottom. Closing only hides the window. The
// browser is made at the first showing (the web engine starts only when it is wanted).
class TWebifDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TWebifDlg(QWidget *parent = nullptr);
    ~TWebifDlg() override;

    // Before the first showing; the default is the web engine.
    void setBrowserFactory(BrowserFactory factory) { m_factory = std::move(factory); }
    // The login that answers the box's authentication request.
    void setCredentials(const QString &user, const QString &password);
    BrowserView *browser() const { return m_browser; }

    QUrl HomeUrl;

    void FormShow();
    void WebHomeClick();
    void WebBackClick();
    void WebNextClick();
    void WebReloadClick();
    void CloseBtnClick();
    void WebBrowserStatusTextChange(const QString &text);
    void WebBrowserProgressChange(int progress, int maximum);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TWebifDlg> m_ui;
    BrowserFactory m_factory = makeWebEngineBrowser;
    BrowserView *m_browser = nullptr;
    QString m_user;
    QString m_password;
};
