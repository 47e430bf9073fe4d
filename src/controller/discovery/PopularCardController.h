#pragma once

#include "controller/discovery/PopularCardSize.h"
#include "controller/discovery/PopularScreenController.h"
#include "core/TaskScope.h"
#include "model/catalog/PopularSectionModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace telvora {

// One popular card's texts, its image address and its two actions: a tap
// opens the title page, the play button plays the title through the screen
// (busy, with the spinner, until the screen's play ends; a second press
// meanwhile starts nothing). The screen decides whether a play goes ahead:
// one at a time over all of its cards.
//
// Made by the card with it; a card that goes while its play runs drops its
// own state, and the play itself belongs to the screen.
class PopularCardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The PopularItemModel shown.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged)
    Q_PROPERTY(telvora::PopularCardSize::Size size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(telvora::PopularScreenController *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QStringList metaTexts READ metaTexts NOTIFY contentChanged)
    Q_PROPERTY(QString rankText READ rankText NOTIFY contentChanged)
    Q_PROPERTY(QString overview READ overview NOTIFY contentChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    explicit PopularCardController(QObject *parent = nullptr);
    ~PopularCardController() override;

    const PopularItemModel &item() const { return m_item; }
    void setItem(const PopularItemModel &item);
    QVariant itemValue() const;
    void setItemValue(const QVariant &item);
    PopularCardSize::Size size() const { return m_size; }
    void setSize(PopularCardSize::Size size);
    PopularScreenController *screen() const { return m_screen; }
    void setScreen(PopularScreenController *screen);

    QUrl imageSource() const;
    QString title() const;
    QStringList metaTexts() const;
    QString rankText() const;
    QString overview() const;
    bool isBusy() const { return m_busy; }

    // The tap on the card: the screen opens the title page.
    Q_INVOKABLE void open();
    // The play button (_play), started and not awaited.
    Q_INVOKABLE void play();
    QCoro::Task<> playAndWait();

Q_SIGNALS:
    void itemChanged();
    void sizeChanged();
    void screenChanged();
    void contentChanged();
    void busyChanged();

private:
    void _setBusy(bool busy);

    PopularItemModel m_item;
    bool m_hasItem = false;
    PopularCardSize::Size m_size = PopularCardSize::Medium;
    QPointer<PopularScreenController> m_screen;
    bool m_busy = false;
    TaskScope m_tasks;
};

} // namespace telvora
