// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqClient.h"

#include <QObject>

#include <functional>

class IcqPage;
class IcqSettings;
class TUserInfoForm;
class TUserSearchForm;
class TUserSearchWPForm;

// The ICQ page at work: the status actions log in and change the status with the settings'
// boxes, the contact view follows the contacts' presence, messages go out from the message box
// and come into the chat log.
class IcqSession : public QObject {
    Q_OBJECT
public:
    IcqSession(IcqPage& page, const IcqSettings& settings, QObject* parent = nullptr);

    IcqClient& client() { return m_client; }

    // The status line "Offline" and a row per contact, all offline.
    void showOffline();
    void buildContactView();
    // Any status but offline: logs in with it, or changes it while logged in.
    void setStatus(uint16_t status);
    void goOffline();
    void removeSelectedContact();
    // Sends the message box's text to the selected contact.
    void send();

    // The information window of a number: brought to front when open, else opened and the
    // directory asked.
    void showInfo(const QString& number);
    // The open information window of a number; none when there is none.
    TUserInfoForm* infoWindow(const QString& number) const;
    int infoWindowCount() const { return int(m_infoWindows.size()); }
    TUserSearchForm& searchForm() { return *m_searchForm; }
    TUserSearchWPForm& whitePagesForm() { return *m_whitePagesForm; }
    // The search window's "Search", and its "Advanced".
    void search();
    void openWhitePages();
    void addFoundUserToList();
    // Opens the window for the password of a new number.
    void startRegistration();

    // Told of a message that came in (who from, what): the module posts a desktop notice when
    // the window is not in front.
    std::function<void(const QString& from, const QString& text)> messageArrived;

    // The rule under each entry of the chat log.
    static QString Rule() { return QString(56, u'-'); }

private:
    void applySettings();
    void connectDirectory();
    bool connectedOrSay();
    void serverListReceived(const QList<IcqClient::ServerEntry>& entries);

    IcqPage& m_page;
    const IcqSettings& m_settings;
    IcqClient m_client;
    QStringList m_visible;
    QStringList m_invisible;
    // The open information windows, each also as the object its `destroyed` names.
    QList<std::pair<QObject*, TUserInfoForm*>> m_infoWindows;
    TUserSearchForm* m_searchForm = nullptr;
    TUserSearchWPForm* m_whitePagesForm = nullptr;
    bool m_whitePagesShowing = false;
};
