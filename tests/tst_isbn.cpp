// The ISBN: reading the number in every form a person or a scanner gives it,
// and keeping it beside the book.

#include "BookIsbn.h"
#include "CatalogueDoor.h"
#include "Isbn.h"
#include "TestCatalogue.h"

#include <QtTest>

using catalogue::parseIsbn;


class TestIsbn : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void stored();
};

void TestIsbn::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed"); // empty: not an ISBN
    QTest::addColumn<QString>("isbn13");
    QTest::addColumn<bool>("checkOk");

    QTest::newRow("13 digits") << "9785170904341" << "9785170904341" << "9785170904341" << true;
    QTest::newRow("13 with hyphens") << "978-5-17-090434-1" << "9785170904341" << "9785170904341" << true;
    QTest::newRow("13 with spaces") << " 978 5 17 090434 1 " << "9785170904341" << "9785170904341" << true;
    QTest::newRow("13 wrong check digit") << "9785170904347" << "9785170904347" << "9785170904347" << false;
    QTest::newRow("979 prefix") << "979-10-90636-07-1" << "9791090636071" << "9791090636071" << true;
    QTest::newRow("10 digits") << "5170904347" << "5170904347" << "9785170904341" << true;
    QTest::newRow("10 with hyphens") << "5-17-090434-7" << "5170904347" << "9785170904341" << true;
    QTest::newRow("10 wrong check digit gets a new 13 check")
        << "5170904340" << "5170904340" << "9785170904341" << false;
    QTest::newRow("X") << "0-8044-2957-X" << "080442957X" << "9780804429573" << true;
    QTest::newRow("x") << "080442957x" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Cyrillic Х") << "080442957Х" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Cyrillic х") << "080442957х" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Ч, the X key on the Russian layout") << "080442957Ч" << "080442957X" << "9780804429573" << true;
    QTest::newRow("ч") << "080442957ч" << "080442957X" << "9780804429573" << true;
    QTest::newRow("X where 0 belongs") << "080442957X" << "080442957X" << "9780804429573" << true;
    QTest::newRow("0 where X belongs is a wrong check digit")
        << "0804429570" << "0804429570" << "9780804429573" << false;
    QTest::newRow("en dash from a web page") << "978–5–17–090434–1" << "9785170904341" << "9785170904341" << true;

    QTest::newRow("empty") << "" << "" << "" << false;
    QTest::newRow("only hyphens") << "- -" << "" << "" << false;
    QTest::newRow("too short") << "978517090434" << "" << "" << false;
    QTest::newRow("11 digits") << "51709043475" << "" << "" << false;
    QTest::newRow("too long") << "97851709043410" << "" << "" << false;
    QTest::newRow("letters") << "ISBN 9785170904341" << "" << "" << false;
    QTest::newRow("X in the middle") << "08044X9573" << "" << "" << false;
    QTest::newRow("X ending 13") << "978517090434X" << "" << "" << false;
    QTest::newRow("13 digits of another product") << "4607001234563" << "" << "" << false;
    QTest::newRow("a word") << "Толстой" << "" << "" << false;
}

void TestIsbn::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, isbn13);
    QFETCH(bool, checkOk);
    QString why;
    const auto isbn = parseIsbn(text, &why);
    if (typed.isEmpty()) {
        QVERIFY(!isbn);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(isbn, qPrintable(why));
    QCOMPARE(isbn->typed, typed);
    QCOMPARE(isbn->isbn13, isbn13);
    QCOMPARE(isbn->checkDigitOk, checkOk);
}

// Several books share a number; a deleted book takes its number with it; the
// table refuses what is not a stored number.
void TestIsbn::stored()
{
    TestCatalogue file({{"Кабинет", ""}},
                       {{"А", "Первая", 1, ""}, {"Б", "Вторая", 1, ""}, {"В", "Третья", 1, ""}});
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    catalogue::writeIsbn(db.get(), 1, parseIsbn(QStringLiteral("5-17-090434-7")));
    catalogue::writeIsbn(db.get(), 2, parseIsbn(QStringLiteral("9785170904341")));
    catalogue::writeIsbn(db.get(), 3, parseIsbn(QStringLiteral("080442957x")));
    QCOMPARE(catalogue::booksWithIsbn(db.get(), QStringLiteral("9785170904341")), (QList<qint64>{1, 2}));
    QCOMPARE(catalogue::storedIsbn(db.get(), 1), QStringLiteral("5170904347"));

    catalogue::writeIsbn(db.get(), 1, parseIsbn(QStringLiteral("080442957X")));
    QCOMPARE(catalogue::booksWithIsbn(db.get(), QStringLiteral("9780804429573")), (QList<qint64>{1, 3}));
    catalogue::writeIsbn(db.get(), 3, std::nullopt);
    QCOMPARE(catalogue::storedIsbn(db.get(), 3), QString());

    catalogue::execute(db.get(), "DELETE FROM Books WHERE IDKey = 1", QStringLiteral("удалить"));
    QCOMPARE(file.rows(QStringLiteral("SELECT Book, Typed FROM BookIsbn")), QStringList{"2|9785170904341"});

    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             catalogue::execute(db.get(),
                                                "INSERT INTO BookIsbn VALUES (2, '12345', '9785170904341')",
                                                QStringLiteral("записать")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             catalogue::execute(db.get(),
                                                "INSERT INTO BookIsbn VALUES (99, '5170904347', '9785170904341')",
                                                QStringLiteral("записать")));
}

QTEST_MAIN(TestIsbn)
#include "tst_isbn.moc"
