#pragma once
// The preview of a file another catalogue program wrote: its kind, how many
// books, what this catalogue has no field for; where the books go and how
// its "to read" shelf and the values left out are taken.

#include "ForeignImport.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ForeignImportWindow;
}

class ForeignImportWindow : public QDialog
{
    Q_OBJECT
public:
    // `places`: the catalogue's places by short name, offered for all the books.
    ForeignImportWindow(const exchange::ForeignFile &file, const QStringList &places, QWidget *parent = nullptr);
    ~ForeignImportWindow() override;

    exchange::ForeignChoices choices() const;

private:
    std::unique_ptr<Ui::ForeignImportWindow> ui;
};
