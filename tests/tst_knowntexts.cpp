// The texts the grid keeps with their places between sorts: every text found
// again after the table grew and after places moved, none found that was
// never added.

#include "widgets/KnownTexts.h"

#include <QTest>

class TestKnownTexts : public QObject
{
    Q_OBJECT
private slots:
    void foundAfterGrowing_data();
    void foundAfterGrowing();
    void renumberedAndAddedBetween();
};

void TestKnownTexts::foundAfterGrowing_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("texts");
    QTest::newRow("no room asked") << 0 << 1000;
    QTest::newRow("room for all") << 1000 << 1000;
    QTest::newRow("room for a few") << 10 << 1000;
}

void TestKnownTexts::foundAfterGrowing()
{
    QFETCH(int, room);
    QFETCH(int, texts);
    KnownTexts known;
    known.clear(std::size_t(room), 0);
    const auto text = [](int i) { return QByteArray::number(i * 7919) + "книга"; };
    known.add(QByteArrayView(), 0); // an empty cell
    for (int i = 0; i < texts; ++i)
        known.add(text(i), i / 2 + 1); // two texts a place
    QCOMPARE(known.places(), texts / 2 + 1);
    QCOMPARE(known.placeOf(""), 0);
    for (int i = 0; i < texts; ++i)
        QCOMPARE(known.placeOf(text(i)), i / 2 + 1);
    for (int i = 0; i < texts; ++i) // a place's text is the first added there
        QCOMPARE(known.textOf(i / 2 + 1), QByteArrayView(text(i - i % 2)));
    QCOMPARE(known.placeOf(text(texts)), -1);
    QCOMPARE(known.placeOf("книга"), -1);
    QCOMPARE(known.placeOf(text(1).left(3)), -1);
}

void TestKnownTexts::renumberedAndAddedBetween()
{
    KnownTexts known;
    known.clear(3, 0);
    known.add("Бунин", 0);
    known.add("Пушкин", 1);
    known.add("пушкин", 1);
    known.add("Чехов", 2);
    // "Гоголь" goes in before place 1, "Шолохов" after the last.
    known.renumber([](std::int64_t place) { return place >= 1 ? place + 1 : place; });
    known.add("Гоголь", 1);
    known.add("Шолохов", 4);
    QCOMPARE(known.places(), 5);
    const QList<QByteArray> inOrder{"Бунин", "Гоголь", "Пушкин", "Чехов", "Шолохов"};
    for (int place = 0; place < inOrder.size(); ++place) {
        QCOMPARE(known.textOf(place), QByteArrayView(inOrder[place]));
        QCOMPARE(known.placeOf(inOrder[place]), place);
    }
    QCOMPARE(known.placeOf("пушкин"), 2);
}

QTEST_APPLESS_MAIN(TestKnownTexts)
#include "tst_knowntexts.moc"
