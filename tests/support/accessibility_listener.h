#pragma once
// Listens to what the program tells assistive technology about its text. Qt's offscreen
// platform has no screen reader, so its accessibility is switched on here as Qt's own
// tests do, and the events are caught by an update handler instead of the bus.

#include <QAccessible>
#include <QObject>
#include <QString>

#include <vector>

class AccessibilityListener {
public:
    struct Event {
        QAccessible::Event type;
        int position;      // of the change, the caret's, or where the selection starts
        QString removed;   // text removed, or replaced
        QString inserted;  // text inserted, or put in its place
        int end = 0;       // where the selection ends
    };

    AccessibilityListener();
    ~AccessibilityListener();
    AccessibilityListener(const AccessibilityListener&) = delete;
    AccessibilityListener& operator=(const AccessibilityListener&) = delete;

    // Text changes, caret moves and selection changes of `object`, in order.
    std::vector<Event> Of(const QObject* object) const;
    // The texts inserted into `object`, one after the other.
    QString InsertedInto(const QObject* object) const;
    void Clear();

private:
    static void Record(QAccessibleEvent* event);

    struct Recorded {
        const QObject* object;
        Event event;
    };
    std::vector<Recorded> m_events;
};

bool operator==(const AccessibilityListener::Event& a, const AccessibilityListener::Event& b);
void PrintTo(const AccessibilityListener::Event& event, std::ostream* out);
