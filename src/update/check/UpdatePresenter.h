#pragma once

#include <QJsonObject>
#include <QStringList>
#include <functional>

// What the update check shows the user. Both calls may run a modal dialog and return when it
// closes. The implementation owns whatever dialog it opened and deletes it when it opens the next
// one or is destroyed itself.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;

    // An update is offered: ret is the service's "ret" object, deployment the package kinds split
    // from it. needUpdate is to be called when the user chose to restart for a client update.
    virtual void offerUpdate(const QJsonObject& ret, const QStringList& deployment,
                             std::function<void()> needUpdate) = 0;

    // A check the user asked for found nothing newer.
    virtual void showUpToDate() = 0;
};
