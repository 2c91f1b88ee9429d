#pragma once
// A fresh catalogue file in a temporary folder of its own, for one test.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct PlaceRow
{
    QString place;
    QString des;
};

struct BookRow
{
    QString avtor;
    QString name;
    int place; // IDPlace: places are numbered 1, 2, ... in the order given
    QString des;
};

class TestCatalogue
{
public:
    // Makes "db.mdb" (or `fileName`) with the tables and the given rows.
    explicit TestCatalogue(const QList<PlaceRow> &places = {}, const QList<BookRow> &books = {},
                           const QString &fileName = QStringLiteral("db.mdb"));

    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }

    // Straight to the file, around the data layer: each row's columns joined by "|",
    // null as "<null>".
    QStringList rows(const QString &sql) const;
    void exec(const QString &sql) const;

private:
    QTemporaryDir dir_;
    QString path_;
};
