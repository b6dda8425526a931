#pragma once

#include "web/browserview.h"

#include <QSet>

class QAuthenticator;
class QWebEngineView;

// The browser view on Qt WebEngine. The box asks for HTTP Basic authorization; the page
// answers with the login it was given, once per realm and page load, so a wrong password ends
// in the box's refusal instead of a loop.
class WebEngineBrowser : public BrowserView
{
    Q_OBJECT

public:
    explicit WebEngineBrowser(QWidget *parent = nullptr);

    void navigate(const QUrl &url) override;
    void back() override;
    void forward() override;
    void reload() override;
    void setCredentials(const QUrl &origin, const QString &user, const QString &password) override;

    QWebEngineView *view() const { return m_view; }

private:
    void answerAuthentication(const QUrl &requestUrl, QAuthenticator *authenticator);

    QWebEngineView *m_view;
    QUrl m_origin;
    QString m_user;
    QString m_password;
    QSet<QString> m_answered; // realms answered in this page load
};
