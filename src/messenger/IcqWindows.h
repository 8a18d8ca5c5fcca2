// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqClient.h"

#include <QHash>
#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

// A titled box holding one widget, as the messenger's page and windows lay out their lists.
QGroupBox* IcqGroupBox(const QString& caption, QWidget* inside, QWidget* parent);

// The messenger's small windows. Each is a window of its own, not modal; all but the search
// window are destroyed when closed.

// A contact's automatic away message.
class TAutoAwayForm : public QWidget {
    Q_OBJECT
public:
    TAutoAwayForm(const QString& number, const QString& text, QWidget* parent);
    QString text() const;

private:
    QTextEdit* m_memo = nullptr;
};

// What the directory tells of one number, on four tabs; "&Update" asks again.
class TUserInfoForm : public QWidget {
    Q_OBJECT
public:
    TUserInfoForm(const QString& number, QWidget* parent);

    const QString& number() const { return m_number; }
    // The value shown beside a caption of a group ("Main", "Living", "Other", "Work Info").
    QString field(const QString& group, const QString& caption) const;
    QTreeWidget* pasts() const { return m_pasts; }
    QTreeWidget* affiliations() const { return m_affiliations; }
    QTreeWidget* interests() const { return m_interests; }
    QTextEdit* about() const { return m_about; }
    QPushButton* updateButton() const { return m_update; }

    void showGeneral(const IcqGeneralInfo& info);
    void showMore(const IcqMoreInfo& info);
    void showWork(const IcqWorkInfo& info);
    void showAbout(const QString& text);
    void showInterests(const QStringList& entries);
    void showBackground(const QStringList& pasts, const QStringList& affiliations);

signals:
    void updateRequested(const QString& number);

private:
    QWidget* group(const QString& title, const QStringList& captions);
    void set(const QString& group, const QString& caption, const QString& value);

    QString m_number;
    QHash<QString, QLineEdit*> m_fields; // "group/caption"
    QTreeWidget* m_pasts = nullptr;
    QTreeWidget* m_affiliations = nullptr;
    QTreeWidget* m_interests = nullptr;
    QTextEdit* m_about = nullptr;
    QPushButton* m_update = nullptr;
};

// The password of a new number, typed twice.
class TUserRegNewForm : public QWidget {
    Q_OBJECT
public:
    explicit TUserRegNewForm(QWidget* parent);

    QLineEdit* passwordBox() const { return m_password; }
    QLineEdit* retypeBox() const { return m_retype; }
    QPushButton* continueButton() const { return m_continue; }

signals:
    // The two boxes match: the window closes after this.
    void registrationRequested(const QString& password);

private:
    void continueRegistration();

    QLineEdit* m_password = nullptr;
    QLineEdit* m_retype = nullptr;
    QPushButton* m_continue = nullptr;
};

// How a registration ended.
class TUserRegForm : public QWidget {
    Q_OBJECT
public:
    TUserRegForm(const QString& text, QWidget* parent);
    QString text() const;

private:
    QTextEdit* m_memo = nullptr;
};
