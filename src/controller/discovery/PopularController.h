#pragma once

#include "controller/catalog/PopularSectionListModel.h"
#include "core/TaskScope.h"
#include "core/Failure.h"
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

// The popular screen's shelves: a loading flag, the last load's failure (its
// text for the screen) and the sections. Created and owned by the popular
// screen; its operation never throws, and ends without touching the
// controller when the controller goes first.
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
    // Ends a load still running (its answer is dropped) and every later
    // one; the shelves held stay. Idempotent; the destructor does it too.
    void dispose();

    bool isLoading() const { return m_isLoading; }
    // The last load's failure; none after a success.
    const std::optional<Failure> &error() const { return m_error; }
    // Its text; empty when there is no error.
    QString errorMessage() const { return m_error ? m_error->message() : QString(); }
    bool hasError() const { return m_error.has_value(); }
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
    void _setError(std::optional<Failure> error);

    std::shared_ptr<const PopularService> m_service;
    bool m_isLoading = false;
    std::optional<Failure> m_error;
    PopularSectionListModel *m_sections;
    TaskScope m_tasks;
};

} // namespace telvora
