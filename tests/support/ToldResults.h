#pragma once
// The results the program tells a screen reader through tellResult() while
// this lives: the names of the notifications shown, in order. Accessibility
// is switched on for that time (the offscreen platform never asks for it).

#include <QAccessible>
#include <QStringList>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

class ToldResults
{
public:
    ToldResults()
    {
        told().clear();
        platform()->setActive(true);
        previous_ = QAccessible::installUpdateHandler(&record);
    }
    ~ToldResults()
    {
        QAccessible::installUpdateHandler(previous_);
        platform()->setActive(false);
    }
    ToldResults(const ToldResults &) = delete;
    ToldResults &operator=(const ToldResults &) = delete;

    // What was told so far (results wait a little after the last key press).
    QStringList texts() const { return told(); }
    void clear() { told().clear(); }

private:
    static QPlatformAccessibility *platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static QStringList &told()
    {
        static QStringList texts;
        return texts;
    }
    static void record(QAccessibleEvent *event)
    {
        QAccessibleInterface *item = event->accessibleInterface();
        if (event->type() == QAccessible::ObjectShow && item && item->role() == QAccessible::Notification)
            told() << item->text(QAccessible::Name);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
};
