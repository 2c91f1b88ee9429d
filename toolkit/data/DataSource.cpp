// TDataSource: what links a query to the data-aware controls.

#include "ADO.h"

TDataSource::~TDataSource()
{
    if (dataSet_)
        dataSet_->removeSource(this);
}

// Cuts the old query's links before making the new ones, so a replaced query no longer reaches the
// controls. Signals are linked to signals: controls listen to this source only and need not
// reconnect. Null leaves the source without a query, still told by dataSetReplaced.
void TDataSource::setDataSet(TADOQuery *dataSet)
{
    if (dataSet == dataSet_)
        return;
    for (const auto &link : std::as_const(links_))
        disconnect(link);
    links_.clear();
    if (dataSet_)
        dataSet_->removeSource(this);
    dataSet_ = dataSet;
    if (dataSet) {
        dataSet->addSource(this);
        links_ << connect(dataSet, &TADOQuery::dataChanged, this, &TDataSource::dataChanged)
               << connect(dataSet, &TADOQuery::currentChanged, this, &TDataSource::currentChanged)
               << connect(dataSet, &TADOQuery::recordChanged, this, &TDataSource::recordChanged)
               << connect(dataSet, &TADOQuery::stateChanged, this, &TDataSource::stateChanged)
               << connect(dataSet, &TADOQuery::rowInserted, this, &TDataSource::rowInserted)
               << connect(dataSet, &TADOQuery::rowRemoved, this, &TDataSource::rowRemoved);
    }
    emit dataSetReplaced();
}

void TDataSource::bindField(QObject *control, const QString &fieldName)
{
    if (fieldName.isEmpty()) {
        unbindField(control);
        return;
    }
    // Checked before anything is stored, so a raise keeps the earlier binding. With no open query
    // the name is stored unchecked.
    if (dataSet_ && dataSet_->Active())
        dataSet_->FieldByName(fieldName);
    // Rebinding a control replaces its name but must not add a second destroyed link.
    if (!bound_.contains(control))
        connect(control, &QObject::destroyed, this, [this, control] { bound_.remove(control); });
    bound_.insert(control, fieldName);
}

void TDataSource::unbindField(QObject *control)
{
    if (bound_.remove(control))
        disconnect(control, &QObject::destroyed, this, nullptr);
}

QStringList TDataSource::boundFields() const
{
    // In no fixed order; a field shown by two controls appears twice.
    return bound_.values();
}
