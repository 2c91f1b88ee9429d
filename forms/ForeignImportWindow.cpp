/*
 * Fills the preview from a file that has already been parsed and turns the state of its controls
 * into the choices for the import. The constructor sets everything up from the file and the list
 * of places, switching off what the file has no data for. The caller runs the window and, once it
 * is accepted, asks for the choices, which are read from the controls at that moment. Nothing here
 * touches the catalogue.
 */
#include "ForeignImportWindow.h"
#include "ui_ForeignImportWindow.h"

#include <QLineEdit>
#include <QPushButton>

ForeignImportWindow::ForeignImportWindow(const exchange::ForeignFile &file, const QStringList &places,
                                         QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ForeignImportWindow>())
{
    ui->setupUi(this);
    ui->Summary->setText(exchange::foreignSummary(file).join(u'\n'));
    QStringList offered = places;
    // The name for "no place" must be on offer even when the catalogue does not list it; the check
    // keeps it from appearing twice.
    if (!offered.contains(exchange::noPlaceName))
        offered.prepend(exchange::noPlaceName);
    ui->PlaceName->addItems(offered);
    // The label names the box (on Linux a combo box's own name is its text); its field is named too.
    ui->PlaceName->lineEdit()->setAccessibleName(QStringLiteral("Место для всех книг"));
    ui->PlaceName->setCurrentText(exchange::noPlaceName);
    // A column can be named in the file and yet hold no values; then there is nothing to make
    // places from and the option is off.
    const bool column = !file.placeColumn.isEmpty() && !file.placeValues.isEmpty();
    ui->PlacesFromColumn->setEnabled(column);
    // At most five values are named: seven give the first five and an ellipsis, five are listed in
    // full.
    ui->PlacesFromColumn->setText(
        column ? QStringLiteral("Места из &столбца «%1» (%2; новые места будут созданы)")
                     .arg(file.placeColumn, QLocale().createSeparatedList(file.placeValues.mid(0, 5))
                                                + (file.placeValues.size() > 5 ? QStringLiteral("…") : QString()))
               : QStringLiteral("Места из &столбца файла (в этом файле его нет)"));
    // The place box and its label follow the "one place" button, so they are disabled while
    // another option is chosen.
    connect(ui->OnePlace, &QRadioButton::toggled, ui->PlaceName, &QWidget::setEnabled);
    connect(ui->OnePlace, &QRadioButton::toggled, ui->PlaceLabel, &QWidget::setEnabled);
    ui->RestToNote->setEnabled(!file.leftOut.isEmpty());
    ui->Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("addButton"));
    ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Добавить книги"));
    ui->Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->OnePlace->setFocus();
}

ForeignImportWindow::~ForeignImportWindow() = default;

exchange::ForeignChoices ForeignImportWindow::choices() const
{
    // The box has an edit line, so its text may be blank or padded; blanks alone count as no
    // place. The place is filled in even when places come from the column.
    const QString place = ui->PlaceName->currentText().trimmed();
    return {.place = place.isEmpty() ? exchange::noPlaceName : place,
            .placesFromColumn = ui->PlacesFromColumn->isChecked(),
            .toReadAsWanted = ui->ToReadAsWanted->isChecked(),
            .restToNote = ui->RestToNote->isChecked(),
            .addExisting = false};
}
