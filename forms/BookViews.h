#pragma once
// The main window's "Вид" menu: the details shown as columns after the
// list's own (also from the header's context menu), kept per user; the
// filter, which unlike the search survives every rebuild until it is
// cleared; the "Серии и собрания" window; the wanted list; and whether the
// printed shelf list gives each book's year and series.

#include "BookDetails.h"
#include "BookFields.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class CatalogueSession;
class TParameters;

// What the list is narrowed to; every part given must hold.
struct BookFilter
{
    qint64 series = 0; // its IDSeries; 0: any
    QString seriesName;
    qint64 label = 0; // its IDLabel; 0: any
    QString labelName;
    std::optional<catalogue::Reading> reading;
    bool wantedOnly = false;
    bool isEmpty() const { return !series && !label && !reading && !wantedOnly; }
    // "серия «ЖЗЛ» · метка «детские»".
    QString words() const;
};

class BookViews : public QObject
{
    Q_OBJECT
public:
    // Builds the menu and connects it; a child of the window.
    explicit BookViews(CatalogueSession &session);

    QMenu *MenuView;             // "Вид"
    QAction *ActionColumns;      // "Столбцы…"
    QAction *ActionFilter;       // "Фильтр…", Ctrl+Shift+F
    QAction *ActionClearFilter;  // "Снять фильтр"
    QAction *ActionSeries;       // "Серии и собрания…"
    QAction *ActionWanted;       // "Список «хочу купить»…"
    QAction *ActionLabels;       // "Метки…": the list of labels, edited
    QAction *ActionShelfDetails; // "Год и серия в печатном списке", checkable

    // The details shown after the list's own columns, in the field table's order.
    const std::vector<catalogue::BookField> &shownColumns() const { return columns_; }
    void showColumns(std::vector<catalogue::BookField> columns);
    // The list statement's items for them: "(select ...) as [Серия]".
    QStringList columnItems() const;
    // Each shown detail's width from the field table; the list's own five keep theirs.
    void layOutColumns() const;

    const BookFilter &filter() const { return filter_; }
    // Narrows the list from its next rebuild on (the caller rebuilds).
    void setFilter(const BookFilter &filter);
    // The lines the filter adds to the list statement, and their parameters in order.
    QStringList filterLines() const;
    void addFilterParameters(TParameters &parameters) const;

    void ActionColumnsClick();
    void ActionFilterClick();
    void ActionClearFilterClick();
    void ActionSeriesClick();
    void ActionWantedClick();
    void ActionLabelsClick();

private:
    void buildMenu();
    void headerMenu();
    void saveColumns() const;
    void rebuild();

    CatalogueSession &session_;
    std::vector<catalogue::BookField> columns_;
    BookFilter filter_;
};
