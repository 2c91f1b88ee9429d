// The order the program lists texts in: Russian alphabetical order on this
// platform's collator, the same through compare() and through sort keys.

#include "data/RussianOrder.h"

#include <QTest>

// Puts pairs of texts through RussianOrder and checks the sign of the result both ways round. Qt
// Test runs before() and sameWhenOnlyCaseDiffers() once for each row of the slot with the same
// name plus _data, so a new pair needs only a new row. The pairs in the first set must come out
// strictly ordered, those in the second exactly equal.
class TestRussianOrder : public QObject
{
    Q_OBJECT
private slots:
    void before_data();
    void before();
    void sameWhenOnlyCaseDiffers_data();
    void sameWhenOnlyCaseDiffers();
};

void TestRussianOrder::before_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // By code point Ё (U+0401) stands before А (U+0410), so a plain comparison would put Ёлкин
    // ahead of Дельвиг.
    QTest::newRow("Дельвиг, Ёлкин") << "Дельвиг" << "Ёлкин";
    QTest::newRow("Ёлкин, Ершов") << "Ёлкин" << "Ершов";
    QTest::newRow("Ершов, Жуков") << "Ершов" << "Жуков";
    QTest::newRow("Ёлкин, Жуков") << "Ёлкин" << "Жуков";
    QTest::newRow("ёлкин, Ершов") << "ёлкин" << "Ершов";
    QTest::newRow("Елкин, Ёлкин") << "Елкин" << "Ёлкин"; // told apart only when all else is equal
    QTest::newRow("Иванов, Йоркин") << "Иванов" << "Йоркин";
    QTest::newRow("Изюмов, Йоркин") << "Изюмов" << "Йоркин";
    QTest::newRow("Йоркин, Карпов") << "Йоркин" << "Карпов";
    // Digits count as a number: 2 is less than 10, although the character 1 sorts before the
    // character 2.
    QTest::newRow("Том 2, Том 10") << "Том 2" << "Том 10";
    QTest::newRow("том 9, Том 10") << "том 9" << "Том 10";
    QTest::newRow("абрамов, Бунин") << "абрамов" << "Бунин";
    QTest::newRow("АБРАМОВ, бунин") << "АБРАМОВ" << "бунин";
    // Cyrillic goes ahead of Latin, the reverse of code point order.
    QTest::newRow("Яковлев, Abbott") << "Яковлев" << "Abbott";
    QTest::newRow("abbott, Zweig") << "abbott" << "Zweig";
    QTest::newRow("empty, А") << "" << "А";
    QTest::newRow("2, 10") << "2" << "10";
}

void TestRussianOrder::before()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const RussianOrder order;
    QVERIFY(order.compare(first, second) < 0);
    QVERIFY(order.compare(second, first) > 0);
    QVERIFY(order(first, second));
    // Sort keys are compared without the texts, so their sign has to agree with compare() for the
    // same pair.
    QVERIFY(order.sortKey(first).compare(order.sortKey(second)) < 0);
    QVERIFY(order.sortKey(second).compare(order.sortKey(first)) > 0);
}

void TestRussianOrder::sameWhenOnlyCaseDiffers_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("Ершов, ершов") << "Ершов" << "ершов";
    QTest::newRow("ЁЛКИН, ёлкин") << "ЁЛКИН" << "ёлкин";
    QTest::newRow("Том 2, ТОМ 2") << "Том 2" << "ТОМ 2";
    QTest::newRow("Zweig, zweig") << "Zweig" << "zweig";
}

void TestRussianOrder::sameWhenOnlyCaseDiffers()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const RussianOrder order;
    // Zero is asked for, not merely "not less": Ершов and ершов must tie, in compare() and in the
    // keys alike.
    QCOMPARE(order.compare(first, second), 0);
    QCOMPARE(order.sortKey(first).compare(order.sortKey(second)), 0);
}

QTEST_MAIN(TestRussianOrder)
#include "tst_russianorder.moc"
