#pragma once
// A fresh catalogue file in a temporary folder of its own, for one test.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// Another program's lock on a catalogue file, held until released or destroyed.
//   Exclusive: a write transaction that has the file to itself.
//   Pending:   a writer waiting for a reader to finish; it keeps new readers out.
// Either stops this program from reading the file.
class CatalogueLock
{
public:
    enum Kind { Exclusive, Pending };
    CatalogueLock(const QString &path, Kind kind);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;
    void release();
    bool held() const;

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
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
    std::unique_ptr<CatalogueLock> lock(CatalogueLock::Kind kind) const;

private:
    QTemporaryDir dir_;
    QString path_;
};
