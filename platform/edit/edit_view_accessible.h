#pragma once
// What assistive technology sees of an EditView: an editable (or read-only) text with
// its caret, selection and character positions (what it hears of the view's changes is
// EditAnnouncer's).

#include <QAccessibleWidget>

namespace platform {

class EditView;

class EditViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit EditViewAccessible(EditView* view);

    // For QAccessible::installFactory.
    static QAccessibleInterface* Create(const QString& key, QObject* object);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    EditView* View() const;
};

// Makes EditViewAccessible what assistive technology sees of every EditView; once per
// process is enough, more does no harm. The window framework calls it before it makes
// its first edit control.
void InstallEditViewAccessibility();

}  // namespace platform
