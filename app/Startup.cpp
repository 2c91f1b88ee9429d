#include "Startup.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "JetConversion.h"
#include "JetFile.h"
#include "Runner.h"
#include "Upgrade.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <memory>

static void loadPictures()
{
    Q_INIT_RESOURCE(icons);
}

namespace startup {

void initialize()
{
    loadPictures();
    loadQtTranslation();
    Application->Initialize();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/stellana-32.png")));
    // Lets the desktop match our windows to the menu entry (stellana.desktop)
    // and show its name and icon in the task switcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("stellana"));
    // Toolbar pictures come from the desktop's theme; without a desktop, from
    // the common one, else our own.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

void createWindows()
{
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form6);
}

template <class T>
static void destroy(T *&form)
{
    delete form;
    form = nullptr;
}

void destroyWindows()
{
    // Last made, first gone: the places query uses the main window's connection.
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form2);
    destroy(Form1);
    Application->ForgetForms();
}

// A catalogue of the older program is offered its conversion before any
// window opens it; declined or failed, start-up goes on and says why it
// cannot open the file.
static std::optional<jetconversion::Converted> offerConversion()
{
    const std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    const QString path = connection->DataSource();
    if (catalogue::jetFormatOf(path) == catalogue::JetFormat::NotJet)
        return std::nullopt;
    return jetconversion::offerAtStartUp(path);
}

// An older catalogue is brought up to this version on the runner before any
// window opens it, with a progress window when it lasts. What it has to tell
// is told once the main window is there. A catalogue that does not open, or
// an upgrade that fails, is left to the main window's connection, which says
// why as it always has.
static QStringList upgradeFirst()
{
    const std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    const QString path = connection->DataSource();
    const runner::Job job{QStringLiteral("Каталог обновляется до новой версии…"), 0, runner::Writes::Catalogue,
                          QStringLiteral("Обновление каталога")};
    return runner::run<QStringList>(nullptr, job, [&path](runner::Work &) -> QStringList {
        try {
            catalogue::FileVersion marks;
            const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write, {}, &marks);
            if (marks.version >= catalogue::schemaVersion())
                return {};
            if (const auto upgraded = catalogue::upgradeCatalogue(db.get(), path))
                return {catalogue::upgradedText(path, *upgraded)};
        } catch (const Exception &) {
        }
        return {};
    });
}

void start()
{
    // The list is loaded when the main window is made and again for its first
    // size reports, and the places are read in between.
    TSingleLockWait oneWait;
    initialize();
    const std::optional<jetconversion::Converted> converted = offerConversion();
    const QStringList upgraded = upgradeFirst();
    createWindows();
    Application->ShowMainForm();
    // Once the main window is there: what the opening of the catalogue has
    // to tell (an upgrade, a newer version having made it, a conversion).
    QTimer::singleShot(0, Form1, [converted, upgraded] {
        guarded([&converted, &upgraded] {
            if (converted)
                jetconversion::tellConverted(Form1, *converted);
            for (const QString &notice : upgraded)
                ShowMessage(notice);
            Form1->tellCatalogueNotices();
            Form1->checkRowRecords();
        });
    });
}

int run()
{
    try {
        start();
        Application->Run();
    } catch (const Exception &failure) {
        Application->ShowException(failure);
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    destroyWindows();
    return 0;
}

} // namespace startup
