#pragma once

#include <QString>

// A text folded as the catalogue's `like` compares it (FoldingLike.cpp): no
// case in any alphabet, "ё" as "е". For what is stored folded beside a text.
QString foldedText(const QString &text);
