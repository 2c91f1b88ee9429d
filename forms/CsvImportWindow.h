#pragma once
// The import window: what was found in a CSV file (encoding, separator,
// header), the column each of the book's fields comes from, and the first
// rows as they will be read. "Добавить в каталог" accepts; there is no default
// button, since Enter in the preview must not add the books.

#include "CsvImport.h"

#include <QDialog>
#include <QElapsedTimer>

#include <array>
#include <memory>

class QComboBox;

namespace Ui {
class CsvImportWindowDesign;
}

// The controls are described in CsvImportWindow.ui: encodingBox,
// separatorBox and headerCheck, how the file is read; encodingLabel, how the
// encoding was chosen; previewGrid, the first rows; summaryLabel,
// longFieldsLabel and longFieldsCheck, quoted fields that may have
// swallowed rows (shown only then; the books go in once it is ticked);
// repeatsLabel and skipExistingCheck, what goes in; readingBar, how much of
// the file is read while it is read; importButton "Добавить в каталог";
// cancelButton "Отмена". The column boxes (columnAuthor, columnTitle…) are
// made here, one for each of the book's fields.
class CsvImportWindow : public QDialog
{
    Q_OBJECT
public:
    // Now: the file is read before the window is made. InWindow: a file of
    // more than readAtOnceBytes is read on the runner while the window is
    // open, what is read shown in it; "Отмена" stops the reading, and a file
    // that cannot be read closes the window, the failure shown by the guard.
    enum class Reading { Now, InWindow };
    // Read in a moment, so the window never opens empty only to fill at once.
    static constexpr qint64 readAtOnceBytes = 4 * 1024 * 1024;

    // Raises ExchangeError when the file is read before the window and cannot be.
    CsvImportWindow(const QString &csvPath, QWidget *parent, Reading reading = Reading::Now);
    // Shows the file as read().
    CsvImportWindow(const QString &csvPath, exchange::CsvTable table, QWidget *parent);

    // Reads the file on the runner, the window's events going on; nullopt
    // when "Отмена" stopped it. Raises ExchangeError when it cannot be read.
    static std::optional<exchange::CsvTable> read(QWidget *parent, const QString &csvPath,
                                                  exchange::ReadOptions options = {});
    ~CsvImportWindow() override;

    const exchange::CsvTable &table() const { return table_; }
    const exchange::Mapping &mapping() const { return mapping_; }

    // The catalogue the books go into: the preview then counts the rows that
    // are books already there or repeat an earlier row.
    void setCatalogue(const QString &cataloguePath);
    // Those rows go in too (the check box "Не добавлять книги, которые уже есть" is off).
    bool addExisting() const;

    // Rows shown in the preview.
    static constexpr int previewRows = 20;
    // While the file is still being read (Reading::InWindow).
    bool reading() const { return reading_ != nullptr; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setUp();
    void fill();
    void readInWindow();
    void showReading(qint64 done, qint64 total);
    void setReadingShown(bool shown);
    void addColumnBoxes();
    void fillChoices();
    void connectChoices();
    void reread();
    void guessColumns();
    void showTable();
    void columnChosen();
    void showLongFields();
    void enableImport();
    void countRepeats();

    std::unique_ptr<Ui::CsvImportWindowDesign> ui;
    std::array<QComboBox *, exchange::choosableFieldCount> columnBoxes_{};
    QString path_;
    QString cataloguePath_;
    exchange::CsvTable table_;
    exchange::Mapping mapping_;
    bool filling_ = false;
    QObject *reading_ = nullptr; // the reading's job, while it runs
    QElapsedTimer sinceShown_;   // what is read, shown once a second
    QElapsedTimer sinceSaid_;    // and said every few seconds
};
