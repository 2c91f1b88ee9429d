// The main window's covers view on the program's real windows (offscreen), on
// a catalogue of 100,000 books of which one in ten has a cover of its own
// (10,000 distinct picture files of 1,200 pixels, as the program keeps them):
//
// - BM_SwitchToCovers: the program just started on the list; Ctrl+G to the
//   covers' first screen painted (their tiles, the pictures still coming),
//   and on until every cover of that screen is drawn; beside it, in the same
//   run, the way back to the list's first screen painted (the baseline: what
//   the list view costs the same window);
// - BM_ScrollCovers: Page Down held (a page every 33 ms, as a key repeats),
//   each frame timed from the key to its paint done, the window's thread
//   watched by a 10 ms timer all the while; and the program's peak memory;
// - BM_CoverNamesOfAPage: the cover names a fresh screen of tiles reads on the
//   window's thread (one indexed query per book), against reading the names
//   of all the books at once.

#include "BookCatalogue.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "CoverView.h"
#include "LoopLateness.h"
#include "RunningProgram.h"
#include "Smoke.h"
#include "ToolPeak.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int coveredEvery = 10;
constexpr int pictureKinds = 12;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A cover as the program keeps it: drawn, with some texture, re-encoded.
QByteArray drawnCover(int kind)
{
    QImage image(800, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 800, 1200);
    shade.setColorAt(0, QColor::fromHsv(kind * 30 % 360, 160, 200));
    shade.setColorAt(1, QColor::fromHsv((kind * 30 + 90) % 360, 200, 90));
    painter.fillRect(image.rect(), shade);
    QRandomGenerator random(kind);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromRgb(random.generate()));
        painter.drawLine(random.bounded(800), random.bounded(1200), random.bounded(800), random.bounded(1200));
    }
    QFont font = painter.font();
    font.setPixelSize(90);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Книга\n№ %1").arg(kind));
    painter.end();
    return picture::coverFromImage(image);
}

// The same picture with a comment of its own: other bytes, so another file
// under another name, decoded at the same cost.
QByteArray distinct(const QByteArray &jpeg, int number)
{
    const QByteArray note = "cover " + QByteArray::number(number);
    QByteArray segment("\xFF\xFE", 2);
    segment.append(char((note.size() + 2) >> 8)).append(char((note.size() + 2) & 0xFF)).append(note);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A copy of the catalogue of `books` books in a folder of its own, every
// tenth book (by key) with a cover file of its own; made once per run.
QString coveredFolder(int books)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (auto it = made.find(books); it != made.end())
        return it->second;
    const QString folder = dir.filePath(QString::number(books));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("db.mdb"));
    QFile::copy(catalogueOf(books), path);
    const QString pictures = covers::folderOf(path);
    QDir().mkpath(pictures);
    std::vector<QByteArray> kinds;
    for (int kind = 0; kind < pictureKinds; ++kind)
        kinds.push_back(drawnCover(kind));
    const Handle db = openRaw(path);
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    const SqliteStatement insert = prepared(db.get(), "INSERT INTO BookCover (Book, Picture) VALUES (?, ?)");
    for (int key = 3; key <= books; key += coveredEvery) {
        const QByteArray bytes = distinct(kinds[std::size_t(key / coveredEvery % pictureKinds)], key);
        const QByteArray name = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        QFile file(covers::pathOf(pictures, QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the cover files");
        sqlite3_bind_int64(insert.get(), 1, key);
        sqlite3_bind_text(insert.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
        sqlite3_reset(insert.get());
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    made[books] = folder;
    return folder;
}

// Counts the paints of a widget.
class Paints : public QObject
{
public:
    explicit Paints(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Lets events through until `done`, or 10 s have gone by; false then.
template <class Done>
bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The rows of the covers view on screen now.
std::vector<int> visibleRows()
{
    QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
    std::vector<int> rows;
    const QRect seen = tiles->viewport()->rect();
    for (int row = 0; row < tiles->model()->rowCount(); ++row) {
        const QRect at = tiles->visualRect(tiles->model()->index(row, 0));
        if (at.intersects(seen))
            rows.push_back(row);
        else if (at.top() > seen.bottom())
            break;
    }
    return rows;
}

// Whether every cover of the screen is drawn by now (thumbnail() asks for
// those not made, as a paint does).
bool screenDrawn()
{
    CoverTiles *model = Form1->findChild<CoverView *>()->Model;
    for (const int row : visibleRows()) {
        const QString name = model->coverName(row);
        if (!name.isEmpty() && model->thumbnail(name).isNull())
            return false;
    }
    return true;
}

// The program as started, on the list, in a window of a usual size.
void startOnTheList(const QString &folder, std::optional<RunningProgram> &program)
{
    program.emplace(folder);
    if (Form1->findChild<CoverView *>()->ActionCovers->isChecked())
        Form1->findChild<CoverView *>()->ActionCovers->trigger();
    Form1->resize(1200, 800);
    QCoreApplication::processEvents();
}

void BM_SwitchToCovers(benchmark::State &state)
{
    const QString folder = coveredFolder(int(state.range(0)));
    double firstPaint = 0, allDrawn = 0, listPaint = 0, worst = 0;
    int shownTiles = 0, shownCovers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<RunningProgram> program;
        startOnTheList(folder, program);
        if (!exposed(Form1)) {
            state.SkipWithError("the main window was not shown");
            return;
        }
        QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
        Paints painted(tiles->viewport());
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        Form1->findChild<CoverView *>()->ActionCovers->trigger();
        const bool shown = waitFor([&] { return painted.count > 0; });
        const double first = double(clock.nsecsElapsed()) / 1e6;
        const bool drawn = waitFor(screenDrawn) && waitFor([&, before = painted.count] {
            return painted.count > before || screenDrawn();
        });
        const double all = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (!shown || !drawn) {
            state.SkipWithError("the covers view was not painted within 10 s");
            return;
        }
        const std::vector<int> rows = visibleRows();
        shownTiles = int(rows.size());
        shownCovers = int(std::count_if(rows.begin(), rows.end(),
                                        [](int row) { return !Form1->findChild<CoverView *>()->Model->coverName(row).isEmpty(); }));
        // And back: the list's first screen, the baseline.
        Paints listPainted(Form1->DBGrid1->viewport());
        clock.restart();
        Form1->findChild<CoverView *>()->ActionCovers->trigger();
        waitFor([&] { return listPainted.count > 0; });
        const double list = double(clock.nsecsElapsed()) / 1e6;
        firstPaint += first;
        allDrawn += all;
        listPaint += list;
        worst = std::max(worst, first);
        program.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["first_screen_ms"] = firstPaint / runs;
    state.counters["worst_first_ms"] = worst;
    state.counters["covers_drawn_ms"] = allDrawn / runs;
    state.counters["list_first_screen_ms"] = listPaint / runs;
    state.counters["ratio_to_list"] = firstPaint / listPaint;
    state.counters["tiles"] = shownTiles;
    state.counters["covers"] = shownCovers;
}

void BM_ScrollCovers(benchmark::State &state)
{
    const QString folder = coveredFolder(int(state.range(0)));
    std::optional<RunningProgram> program;
    startOnTheList(folder, program);
    CoverView *covers = Form1->findChild<CoverView *>();
    covers->ActionCovers->trigger();
    QListView *tiles = covers->Tiles;
    tiles->setCurrentIndex(tiles->model()->index(0, 0));
    waitFor(screenDrawn);
    const int pages = smokeRun() ? 3 : int(state.range(1));
    std::vector<double> frames, framesCpu;
    std::size_t covered = 0;
    qint64 stall = 0;
    double lastScreen = 0; // from the last key to that screen's covers drawn
    for (auto _ : state) {
        LoopLateness loop;
        QElapsedTimer paced;
        paced.start();
        for (int page = 1; page <= pages; ++page) {
            QElapsedTimer frame;
            frame.start();
            const double cpu = threadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(tiles, &press);
            tiles->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
            framesCpu.push_back(threadCpuMs() - cpu);
            for (const int row : visibleRows())
                covered += !covers->Model->coverName(row).isEmpty();
            // Events go on until the key repeats, 33 ms after the last.
            while (paced.elapsed() < page * 33)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        QElapsedTimer settled;
        settled.start();
        waitFor(screenDrawn);
        lastScreen = std::max(lastScreen, double(settled.nsecsElapsed()) / 1e6);
        stall = std::max(stall, loop.longest());
    }
    std::sort(frames.begin(), frames.end());
    state.counters["pages"] = double(frames.size());
    state.counters["frame_median_ms"] = frames[frames.size() / 2];
    state.counters["frame_p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["frame_max_ms"] = frames.back();
    // The window's thread running, without the waits for a core a loaded machine adds.
    state.counters["frame_cpu_max_ms"] = *std::max_element(framesCpu.begin(), framesCpu.end());
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["last_screen_drawn_ms"] = lastScreen;
    state.counters["covers_passed"] = double(covered);
    state.counters["peak_mb"] = statusMegabytes("VmHWM");
    state.counters["resident_mb"] = statusMegabytes("VmRSS");
#ifdef __GLIBC__
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_used_mb"] = double(heap.uordblks + heap.hblkhd) / 1048576.0;
    state.counters["heap_free_mb"] = double(heap.fordblks) / 1048576.0;
#endif
}

// The cover names of one screen of tiles just after the list was read again
// (no name known), as the paint reads them, one query per book; against the
// names of every book read at once.
void BM_CoverNamesOfAPage(benchmark::State &state)
{
    const QString folder = coveredFolder(int(state.range(0)));
    std::optional<RunningProgram> program;
    startOnTheList(folder, program);
    Form1->findChild<CoverView *>()->ActionCovers->trigger();
    QCoreApplication::processEvents();
    const int page = int(visibleRows().size());
    CoverTiles *model = Form1->findChild<CoverView *>()->Model;
    const int rows = model->rowCount();
    int first = 0;
    double all = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form1->N9Click(Form1); // forgets the names
        first = (first + 7919 * page) % std::max(1, rows - page);
        state.ResumeTiming();
        for (int row = first; row < first + page; ++row)
            benchmark::DoNotOptimize(model->coverName(row));
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        const SqliteStatement every = prepared(Form1->ADOConnection1->handle(), "SELECT Book, Picture FROM BookCover");
        int named = 0;
        while (sqlite3_step(every.get()) == SQLITE_ROW)
            named += sqlite3_column_bytes(every.get(), 1) > 0;
        benchmark::DoNotOptimize(named);
        all += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["page_tiles"] = page;
    state.counters["all_names_at_once_ms"] = all / double(state.iterations());
}

} // namespace

BENCHMARK(BM_SwitchToCovers)->Arg(books(100000))->Unit(benchmark::kMillisecond)->Iterations(iterations(5));
BENCHMARK(BM_ScrollCovers)->Args({books(100000), 100})->Args({books(100000), 600})->Unit(benchmark::kMillisecond)->Iterations(iterations(2));
BENCHMARK(BM_CoverNamesOfAPage)->Arg(books(100000))->Unit(benchmark::kMicrosecond)->Iterations(iterations(50));

int main(int argc, char **argv)
{
    // The view shown is remembered per user: in a folder of the run's own.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    return runOffscreen<QApplication>(argc, argv);
}
