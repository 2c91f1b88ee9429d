#!/usr/bin/env python3
"""Remakes the Jet files derived from the ones made by a program that writes
Access 2000 files. mdbtools cannot write Jet, so these are byte-level copies:
a name in the system catalogue or a table definition is replaced by one of the
same length, or the file is cut short."""
import os

here = os.path.dirname(os.path.abspath(__file__))


def read(name):
    with open(os.path.join(here, name), 'rb') as f:
        return bytearray(f.read())


def write(name, data):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)


def rename(data, offset, old, new):
    old, new = old.encode('utf-16-le'), new.encode('utf-16-le')
    assert len(old) == len(new) and data[offset:offset + len(old)] == old, (hex(offset), old)
    data[offset:offset + len(new)] = new


# Only table Books, renamed "Cards" in MSysObjects: a Jet file without Books.
data = read('books_jet4_no_place_table.mdb')
name = 'Books'.encode('utf-16-le')
assert data.count(name) == 1
rename(data, data.find(name), 'Books', 'Cards')
write('books_jet4_no_books_table.mdb', data)

# The main file with its table and column names in other cases.
data = read('books_jet4_cyrillic.mdb')
for offset, old, new in [(0xe94a, 'Books', 'bOOKS'), (0xe993, 'Place', 'PLACE'),
                         (0x18098, 'IDPlace', 'idplace'), (0x180a8, 'Place', 'pLACE'),
                         (0x180b4, 'Des', 'dES'), (0x1b0ca, 'IDKey', 'IDKEY'),
                         (0x1b0d6, 'Avtor', 'avtor'), (0x1b0e2, 'Name', 'NAME'),
                         (0x1b0ec, 'Place', 'PlAcE'), (0x1b0f8, 'Des', 'DES')]:
    rename(data, offset, old, new)
write('books_jet4_cyrillic_other_case.mdb', data)

# The main file cut after its first 64 KiB: mdb-tables still lists the tables,
# mdb-json fails.
write('books_jet4_truncated.mdb', read('books_jet4_cyrillic.mdb')[:65536])
