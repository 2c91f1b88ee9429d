#!/usr/bin/env python3
# Makes the CSV files of one Russian book list in each encoding the import
# recognises, and the files it must refuse or read with care. Run it here;
# the files are kept in git so the tests need no Python.
import random

random.seed(36)
authors = ["Пушкин А. С.", "Лермонтов М. Ю.", "Гоголь Н. В.", "Толстой Л. Н.", "Достоевский Ф. М.",
           "Чехов А. П.", "Тургенев И. С.", "Булгаков М. А.", "Шолохов М. А.", "Пастернак Б. Л.",
           "Ахматова А. А.", "Цветаева М. И.", "Есенин С. А.", "Маяковский В. В.", "Бунин И. А.",
           "Куприн А. И.", "Горький М.", "Салтыков-Щедрин М. Е.", "Грибоедов А. С.", "Крылов И. А.",
           "Ильф И., Петров Е.", "Зощенко М. М.", "Платонов А. П.", "Паустовский К. Г.", "Шукшин В. М.",
           "Распутин В. Г.", "Астафьев В. П.", "Стругацкий А. Н.", "Ефремов И. А.", "Беляев А. Р."]
titles = ["Евгений Онегин", "Герой нашего времени", "Мёртвые души", "Война и мир", "Преступление и наказание",
          "Вишнёвый сад", "Отцы и дети", "Мастер и Маргарита", "Тихий Дон", "Доктор Живаго",
          "Реквием", "Стихотворения", "Белая гвардия", "Собачье сердце", "Тёмные аллеи",
          "Гранатовый браслет", "На дне", "История одного города", "Горе от ума", "Басни",
          "Двенадцать стульев", "Рассказы", "Котлован", "Повесть о жизни", "Калина красная",
          "Прощание с Матёрой", "Царь-рыба", "Пикник на обочине", "Туманность Андромеды", "Голова профессора Доуэля",
          "Капитанская дочка", "Бесы", "Анна Каренина", "Идиот", "Записки охотника", "Жизнь Клима Самгина"]
places = ["Кабинет", "Гостиная", "Дача", "Детская", "Спальня", "Прихожая, шкаф"]
notes = ["", "", "Подарок от бабушки", "Издание 1989 года, твёрдый переплёт", "Читать летом",
         "Ещё не прочитана", "Взята у соседа - вернуть до июня", "С иллюстрациями художника",
         "Первое издание, обложка порвана", "Любимая книга"]

rows = ["Автор;Название;Место;Примечание"]
for i in range(200):
    rows.append(";".join([random.choice(authors), random.choice(titles), random.choice(places), random.choice(notes)]))
text = "\r\n".join(rows) + "\r\n"

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

write("koi8-r.csv", text.encode("koi8_r"))
write("cp866.csv", text.encode("cp866"))
write("mac-cyrillic.csv", text.encode("mac_cyrillic"))
write("iso-8859-5.csv", text.encode("iso8859_5"))
write("windows-1251.csv", text.encode("cp1251"))
write("utf-16le-bom.csv", text.encode("utf-16"))          # with its mark, little-endian
write("utf-16be.csv", text.encode("utf-16-be"))           # no mark
write("utf-32le-bom.csv", text.encode("utf-32"))

# UTF-8 with about 1% of its non-ASCII characters turned into a stray byte.
utf8 = bytearray()
for n, c in enumerate(text):
    if ord(c) > 127 and random.random() < 0.01:
        utf8 += b"\xff"
    else:
        utf8 += c.encode("utf-8")
write("utf-8-stray-bytes.csv", bytes(utf8))

# No encoding reads this as Russian or Latin text: bytes of every value above ASCII.
junk = bytearray(b"\xd0\xd1\xd2;\r\n")
for i in range(4000):
    b = random.randrange(0x80, 0x100)
    junk.append(b if i % 9 else ord(";"))
    if i % 60 == 59:
        junk += b"\r\n"
write("no-text.csv", bytes(junk))
