/*
 * Gives the stored answer on network lookups, or asks the user and stores the reply for later
 * calls.
 */
#include "LookupConsent.h"

#include "IsbnLookup.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"


bool lookupAllowed(QWidget *parent)
{
    // The condition tests whether an answer exists, not what it is: a stored refusal is returned
    // too, without asking again.
    if (const std::optional<bool> given = lookup::consent())
        return *given;
    const bool allowed = messages::ask(parent, Application->Title(), lookup::consentQuestion(),
                                       {.yes = QStringLiteral("Искать в интернете"),
                                        .no = QStringLiteral("Не искать"),
                                        .more = QStringLiteral("Ответ запомнится; изменить его можно в окне "
                                                               "«Сканировать книги» (меню «Каталог»)."),
                                        .wholeProgram = true});
    lookup::setConsent(allowed);
    return allowed;
}
