/*
 * Returns the stored answer when there is one; otherwise asks in a modal box and stores what comes
 * back, a refusal included.
 */
#include "LookupConsent.h"

#include "IsbnLookup.h"
#include "widgets/Forms.h"

#include <QMessageBox>
#include <QPushButton>

bool lookupAllowed(QWidget *parent)
{
    // An empty optional means never asked, which differs from a stored false: that returns at once
    // without a question.
    if (const std::optional<bool> given = lookup::consent())
        return *given;
    QMessageBox question(QMessageBox::Question, Application->Title(), lookup::consentQuestion(),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Искать в интернете"));
    question.button(QMessageBox::No)->setText(QStringLiteral("Не искать"));
    question.setInformativeText(QStringLiteral("Ответ запомнится; изменить его можно в окне "
                                               "«Сканировать книги» (меню «Каталог»)."));
    question.setDefaultButton(QMessageBox::No);
    // Escape therefore counts as a refusal and is remembered like one.
    question.setEscapeButton(QMessageBox::No);
    question.setWindowModality(Qt::ApplicationModal);
    const bool allowed = question.exec() == QMessageBox::Yes;
    lookup::setConsent(allowed);
    return allowed;
}
