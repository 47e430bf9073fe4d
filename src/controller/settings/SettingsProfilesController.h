#pragma once

#include "controller/settings/SettingsSessionState.h"
#include "controller/settings/SettingsTabHost.h"
#include "core/TaskScope.h"
#include "model/ProfileModel.h"
#include "service/auth/AuthService.h"
#include "service/settings/AccountSettingsService.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// The settings overlay's profiles tab: the shown profiles and the quota, the
// profile editor with its eight generated avatar addresses (`settings_view`,
// SettingsRules.h), the delete question, and the switch to another profile.
//
// A profile change replaces the session's profiles (keeping, renewing or
// dropping the selected one), is stored before the screen follows and is then
// handed to the home (see SettingsSessionState); one change at a time. A
// switch replaces every route with a new home of the returned session, one
// switch at a time, also when it lands after the overlay closed while the
// home that opened it is still there. Its messages go to the overlay's one
// line.
//
// Created and owned by the overlay (SettingsViewController), which ends it
// when it ends; after end() no late answer touches it. UI thread only.
class SettingsProfilesController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings overlay's controller")

    // Keeps at most text_limits::name (core/TextLimits.h): an edit beyond is
    // cut, and the field told again what stays.
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY profileNameChanged)

    // Of the shown settings (empty before the first answer).
    Q_PROPERTY(QVariantList profiles READ profilesValue NOTIFY shownChanged)
    Q_PROPERTY(int shownMaxProfiles READ shownMaxProfiles NOTIFY shownChanged)
    // -1 when no profile is the current one.
    Q_PROPERTY(qint64 shownSelectedProfileId READ shownSelectedProfileIdValue NOTIFY shownChanged)
    Q_PROPERTY(QString profileCountText READ profileCountText NOTIFY shownChanged)
    Q_PROPERTY(bool quotaReached READ quotaReached NOTIFY shownChanged)
    Q_PROPERTY(bool canAddProfile READ canAddProfile NOTIFY addProfileChanged)
    Q_PROPERTY(int profileQuota READ profileQuota NOTIFY profileQuotaChanged)

    Q_PROPERTY(bool savingProfile READ savingProfile NOTIFY busyChanged)
    // A profile switch is on its way; a second one is ignored meanwhile.
    Q_PROPERTY(bool switchingProfile READ switchingProfile NOTIFY switchingProfileChanged)

    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    // The profile in edit, or undefined while a new one is made.
    Q_PROPERTY(QVariant editingProfile READ editingProfileValue NOTIFY editorChanged)
    Q_PROPERTY(bool editingExisting READ editingExisting NOTIFY editorChanged)
    Q_PROPERTY(QStringList avatarOptions READ avatarOptions NOTIFY avatarOptionsChanged)
    // Empty for none.
    Q_PROPERTY(QString selectedAvatar READ selectedAvatarText NOTIFY selectedAvatarChanged)
    Q_PROPERTY(int avatarShuffleCounter READ avatarShuffleCounter NOTIFY avatarOptionsChanged)

    // The profile the delete dialog asks about, or undefined.
    Q_PROPERTY(QVariant pendingDeletion READ pendingDeletionValue NOTIFY pendingDeletionChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY pendingDeletionChanged)

public:
    // `host` outlives this tab's use of it (see SettingsTabHost).
    SettingsProfilesController(SettingsTabHost &host, std::shared_ptr<const AccountSettingsService> settings,
                               std::shared_ptr<const AuthService> auth,
                               std::shared_ptr<SettingsSessionState> state, QObject *parent = nullptr);
    ~SettingsProfilesController() override;

    QString profileName() const { return m_profileName; }
    void setProfileName(const QString &text);

    QVariantList profilesValue() const;
    int shownMaxProfiles() const;
    std::optional<qint64> shownSelectedProfileId() const;
    qint64 shownSelectedProfileIdValue() const { return shownSelectedProfileId().value_or(-1); }
    QString profileCountText() const;
    bool quotaReached() const;
    bool canAddProfile() const { return !m_savingProfile && !quotaReached(); }
    int profileQuota() const { return m_state->profileQuota; }

    bool savingProfile() const { return m_savingProfile; }
    bool switchingProfile() const { return m_switchingProfile; }

    bool editorOpen() const { return m_editorOpen; }
    const std::optional<ProfileModel> &editingProfile() const { return m_editingProfile; }
    QVariant editingProfileValue() const;
    bool editingExisting() const { return m_editingProfile.has_value(); }
    QStringList avatarOptions() const { return m_avatarOptions; }
    const std::optional<QString> &selectedAvatar() const { return m_selectedAvatar; }
    QString selectedAvatarText() const { return m_selectedAvatar.value_or(QString()); }
    int avatarShuffleCounter() const { return m_shuffleCounter; }

    QVariant pendingDeletionValue() const;
    const std::optional<ProfileModel> &pendingDeletion() const { return m_pendingDeletion; }
    QString deleteQuestion() const;

    Q_INVOKABLE void startCreateProfile();
    Q_INVOKABLE void startEditProfile(const QVariant &profile);
    void startEditProfile(const ProfileModel &profile);
    Q_INVOKABLE void shuffleProfileAvatars();
    Q_INVOKABLE void selectProfileAvatar(const QString &address);
    Q_INVOKABLE void cancelProfileEdit();
    Q_INVOKABLE void saveProfile();
    // A card's bin: asks (pendingDeletion) unless a profile change runs.
    Q_INVOKABLE void confirmDeleteProfile(const QVariant &profile);
    void confirmDeleteProfile(const ProfileModel &profile);
    // The dialog's answer: "Excluir" deletes; "Cancelar" or closing it any
    // other way sends nothing.
    Q_INVOKABLE void answerDeleteProfile(bool confirmed);
    // A card's tap: another profile of the account becomes the current one
    // and a new home replaces every route. Ignored for the current profile,
    // while a profile change runs, and while another switch is on its way.
    Q_INVOKABLE void selectProfile(const QVariant &profile);
    void selectProfile(const ProfileModel &profile);

    // Not closed nor ended: what a late answer may still change on screen.
    bool isShown() const { return !m_ended && m_host.isShown(); }

    // The overlay's side:
    // A read's quota.
    void setQuota(int quota);
    // After any change of the overlay: the avatar options follow the name
    // field and the edited profile (typing alone does not move them), and
    // QML is told when a derived flag moved.
    void settle();
    // Ends every continuation; requests already sent run on and store their
    // result, and a switch on its way still replaces the routes (see
    // selectProfile). Idempotent.
    void end();

Q_SIGNALS:
    void profileNameChanged();
    void shownChanged();
    void addProfileChanged();
    void profileQuotaChanged();
    void busyChanged();
    void switchingProfileChanged();
    void editorChanged();
    void avatarOptionsChanged();
    void selectedAvatarChanged();
    void pendingDeletionChanged();
    // The name field should take the focus (the editor opened).
    void profileNameFocusRequested();

private:
    template<typename Change>
    void _change(Change change);

    QCoro::Task<> _saveProfile(quint64 generation, QString name);
    QCoro::Task<> _deleteProfile(quint64 generation, ProfileModel profile);
    QCoro::Task<> _selectProfile(ProfileModel profile);

    bool _isLive() const { return !m_ended && m_host.isLive(); }
    void _refreshAvatarOptions();
    void _applyProfileMutation(const QString &successMessage);
    void _closeEditor();
    QStringList _currentAvatarOptions() const;
    std::optional<QString> _firstAvatarOption() const;

    SettingsTabHost &m_host;
    std::shared_ptr<const AccountSettingsService> m_settings;
    std::shared_ptr<const AuthService> m_auth;
    std::shared_ptr<SettingsSessionState> m_state;
    bool m_ended = false;

    QString m_profileName;
    bool m_savingProfile = false;
    bool m_switchingProfile = false;

    bool m_editorOpen = false;
    std::optional<ProfileModel> m_editingProfile;
    std::optional<QString> m_selectedAvatar;
    int m_shuffleCounter = 0;
    QStringList m_avatarOptions;
    std::optional<ProfileModel> m_pendingDeletion;
    // What QML was last told of canAddProfile.
    bool m_canAddTold = true;

    TaskScope m_tasks;
};

} // namespace telvora
