/*
 * Switches Qt's accessibility on for the listener's lifetime and collects the text events of all
 * objects in one list, which Of and InsertedInto filter by object. Qt calls Record as a plain
 * function without context, so it reaches the listener through g_listener. That allows one
 * listener at a time, and the application object must exist first, because the platform
 * integration belongs to it.
 */
#include "tests/support/accessibility_listener.h"

#include <QGuiApplication>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <ostream>
#include <stdexcept>

namespace {

AccessibilityListener* g_listener = nullptr;

void SetPlatformAccessibility(bool active)
{
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (accessibility == nullptr)
        throw std::runtime_error("the platform has no accessibility");
    accessibility->setActive(active);
}

}  // namespace

AccessibilityListener::AccessibilityListener()
{
    // Set before the handler is installed, so the first event already finds its listener.
    g_listener = this;
    QAccessible::installUpdateHandler(&AccessibilityListener::Record);
    SetPlatformAccessibility(true);
}

AccessibilityListener::~AccessibilityListener()
{
    // Undoes the constructor's steps in reverse: the events are switched off before the handler
    // and the pointer go.
    SetPlatformAccessibility(false);
    QAccessible::installUpdateHandler(nullptr);
    g_listener = nullptr;
}

void AccessibilityListener::Record(QAccessibleEvent* event)
{
    if (g_listener == nullptr)
        return;
    // Fields that an event type does not use keep these values, so the comparison can cover every
    // field for all types.
    Event recorded {event->type(), 0, {}, {}, 0};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        recorded.position = insert->changePosition();
        recorded.inserted = insert->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        recorded.position = remove->changePosition();
        recorded.removed = remove->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        recorded.position = update->changePosition();
        recorded.removed = update->textRemoved();
        recorded.inserted = update->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        recorded.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        recorded.position = selection->selectionStart();
        recorded.end = selection->selectionEnd();
        break;
    }
    default: return;
    }
    // The event is copied field by field because Qt's object need not outlive this call. The
    // object pointer serves only for comparison in Of and is not dereferenced.
    g_listener->m_events.push_back({event->object(), recorded});
}

std::vector<AccessibilityListener::Event> AccessibilityListener::Of(const QObject* object) const
{
    std::vector<Event> events;
    for (const Recorded& recorded : m_events)
        if (recorded.object == object)
            events.push_back(recorded.event);
    return events;
}

QString AccessibilityListener::InsertedInto(const QObject* object) const
{
    QString text;
    // Replacements are left out: a TextUpdated event carries inserted text too, but counts as
    // another type.
    for (const Event& event : Of(object))
        if (event.type == QAccessible::TextInserted)
            text += event.inserted;
    return text;
}

void AccessibilityListener::Clear()
{
    m_events.clear();
}

bool operator==(const AccessibilityListener::Event& a, const AccessibilityListener::Event& b)
{
    return a.type == b.type && a.position == b.position && a.removed == b.removed && a.inserted == b.inserted &&
           a.end == b.end;
}

// The type prints as its enum number, and the quotes make an empty text visible.
void PrintTo(const AccessibilityListener::Event& event, std::ostream* out)
{
    *out << "{event " << static_cast<int>(event.type) << " at " << event.position << ", removed \""
         << event.removed.toStdString() << "\", inserted \"" << event.inserted.toStdString() << "\", end " << event.end
         << "}";
}
