#pragma once

#include "model/catalog/CatalogItemModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace telvora {

// A person as TMDB knows them.
struct PersonModel {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QStringList alsoKnownAs MEMBER alsoKnownAs)
    Q_PROPERTY(QString biography READ biographyText)
    Q_PROPERTY(QString profileUrl READ profileUrlText)

public:
    QString name;
    QStringList alsoKnownAs; // blank entries dropped, the rest untrimmed
    std::optional<QString> biography;
    std::optional<QString> birthday;
    std::optional<QString> knownForDepartment;
    std::optional<QString> placeOfBirth;
    std::optional<double> popularity;
    std::optional<QString> profileUrl; // absolute

    static PersonModel fromJson(const QJsonObject &json);

    bool operator==(const PersonModel &other) const = default;

private:
    QString biographyText() const { return biography.value_or(QString()); }
    QString profileUrlText() const { return profileUrl.value_or(QString()); }
};

// One picture of a person.
struct PersonImageModel {
    std::optional<QString> remoteUrl; // absolute
    std::optional<QString> publicUrl; // absolute
    bool isPrimary = false;

    static PersonImageModel fromJson(const QJsonObject &json);

    bool operator==(const PersonImageModel &other) const = default;
};

// A title of the account's catalog in which the person appears.
struct PersonCatalogCreditModel {
    CatalogItemModel item;
    QString role;
    std::optional<QString> job;
    std::optional<QString> characterName;

    static PersonCatalogCreditModel fromJson(const QJsonObject &json);

    bool operator==(const PersonCatalogCreditModel &other) const = default;
};

// A credit of the person known to TMDB (the title may not be in the catalog).
struct PersonTmdbCreditModel {
    QString mediaType; // "tv" for series
    QString title;
    std::optional<QString> posterUrl; // absolute
    std::optional<qint64> releaseYear;
    std::optional<double> rating;
    QString role;
    std::optional<QString> job;
    std::optional<QString> character;

    static PersonTmdbCreditModel fromJson(const QJsonObject &json);

    bool operator==(const PersonTmdbCreditModel &other) const = default;
};

// The person page's data.
struct PersonDetailModel {
    std::optional<PersonModel> person; // none unless the answer holds an object
    QList<PersonImageModel> images;
    QList<PersonCatalogCreditModel> credits;
    QList<PersonTmdbCreditModel> tmdbCredits;
    bool queued = false; // the server has queued the person's data for fetching

    static PersonDetailModel fromJson(const QJsonObject &json);

    bool operator==(const PersonDetailModel &other) const = default;
};

} // namespace telvora
