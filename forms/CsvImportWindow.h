#pragma once
// The import window: what was found in a CSV file (encoding, separator,
// header), the column each of the book's fields comes from, and the first
// rows as they will be read. "Добавить в каталог" accepts.

#include "CsvImport.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class CsvImportWindow : public QDialog
{
    Q_OBJECT
public:
    // Reads the file; raises ExchangeError when it cannot be read.
    CsvImportWindow(const QString &csvPath, QWidget *parent);

    const exchange::CsvTable &table() const { return table_; }
    const exchange::Mapping &mapping() const { return mapping_; }

    QComboBox *EncodingBox;
    QComboBox *SeparatorBox;
    QCheckBox *HeaderBox;
    std::array<QComboBox *, exchange::fieldCount> ColumnBoxes;
    QLabel *EncodingLabel; // the encoding and why it was chosen
    QTableWidget *PreviewGrid;
    QLabel *SummaryLabel;
    QPushButton *ImportButton;
    QPushButton *CancelButton;

    // Rows shown in the preview.
    static constexpr int previewRows = 20;

private:
    void reread();
    void guessColumns();
    void showTable();
    void columnChosen();

    QString path_;
    exchange::CsvTable table_;
    exchange::Mapping mapping_;
    bool filling_ = false;
};
