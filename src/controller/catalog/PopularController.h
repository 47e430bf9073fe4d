#pragma once

#include "controller/catalog/PopularSectionListModel.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/PopularSectionModel.h"
#include "service/catalog/PopularService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// The popular screen's shelves: a loading flag, an error text and the
// sections. Created and owned by the popular screen; its operation never
// throws, and an answer that arrives after the controller is gone is dropped.
class PopularController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the popular screen")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(telvora::PopularSectionListModel *sections READ sectionModel CONSTANT)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY sectionsChanged)

public:
    explicit PopularController(QObject *parent = nullptr);
    explicit PopularController(std::shared_ptr<const PopularService> service, QObject *parent = nullptr);
    ~PopularController() override;

    // Ignored while a load runs. A failure keeps the previous sections.
    QCoro::Task<> load(QString accessToken);
    // Started and not awaited, with the session's token.
    Q_INVOKABLE void requestLoad(const telvora::AuthSessionModel &session);

    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    const QList<PopularSectionModel> &sections() const { return m_sections->sections(); }
    PopularSectionListModel *sectionModel() const { return m_sections; }
    // Some shelf has at least one title.
    bool hasItems() const;

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();
    void sectionsChanged();
    // Every notification point.
    void changed();

private:
    void _setLoading(bool loading);
    void _setError(std::optional<QString> message);

    std::shared_ptr<const PopularService> m_service;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    PopularSectionListModel *m_sections;
};

} // namespace telvora
