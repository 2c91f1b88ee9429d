#pragma once
// The catalogue file: its schema, the program's connection settings, and
// making a new catalogue (which only the companion tool does).

#include <QString>

class QObject;
class TADOConnection;

namespace catalogue {

// The connection string the program uses, pairs in their order.
QString connectionString();

// The statements that make the tables of an empty catalogue of version 1
// (schema.sql, never edited: later versions add upgrade steps).
QString schemaSql();

// The program's connection: the connection string set, no login prompt.
TADOConnection *newConnection(QObject *parent);

// The longest author, title or place name the catalogue keeps, in characters
// as characterCount() counts them (the schema's limit).
inline constexpr int maxShortText = 255;

// Characters as the engine counts them: a surrogate pair is one.
int characterCount(const QString &text);

// The writer's tag in the name of the temporary file createCatalogue writes
// beside its target (see FileBeside).
inline const QString creationTag = QStringLiteral("catalogue");

// Makes a new catalogue file at `path`, empty or with a small example set.
// Refuses a path that exists. The file appears whole or not at all: it is
// written under a temporary name in the same folder and then renamed.
void createCatalogue(const QString &path, bool withExamples);

} // namespace catalogue
