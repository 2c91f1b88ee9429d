-- The catalogue: books and the places where they stand.
-- SQLite keeps whatever it is given unless a column says otherwise, so every
-- column states its own type and size; a value a column cannot hold is refused.
-- AUTOINCREMENT keeps keys from being reused after a deletion.

CREATE TABLE Place (
  IDPlace INTEGER PRIMARY KEY AUTOINCREMENT,
  Place   TEXT NOT NULL UNIQUE
          CHECK (typeof(Place) = 'text' AND length(Place) BETWEEN 1 AND 255),
  Des     TEXT
          CHECK (Des IS NULL OR (typeof(Des) = 'text' AND length(Des) <= 255))
);

-- A place that books still stand at cannot be deleted: RESTRICT refuses it
-- at once, before any book could lose its place.
CREATE TABLE Books (
  IDKey   INTEGER PRIMARY KEY AUTOINCREMENT,
  Avtor   TEXT NOT NULL
          CHECK (typeof(Avtor) = 'text' AND length(Avtor) BETWEEN 1 AND 255),
  Name    TEXT NOT NULL
          CHECK (typeof(Name) = 'text' AND length(Name) BETWEEN 1 AND 255),
  Place   INTEGER NOT NULL
          REFERENCES Place (IDPlace) ON UPDATE RESTRICT ON DELETE RESTRICT
          CHECK (typeof(Place) = 'integer'),
  Des     TEXT
          CHECK (Des IS NULL OR typeof(Des) = 'text')
);

CREATE INDEX BooksByPlace ON Books (Place);
