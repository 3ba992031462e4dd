#pragma once
// The Qt side of a dialog: the window, and the dialog manager's keyboard rules.

#include "platform/window/window_record.h"

#include <QDialog>
#include <QPointer>

class QInputMethodEvent;

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* parent);

    HWND hwnd = nullptr;
    // Given the focus when the window shows, as the dialog manager's first tab stop.
    QPointer<QWidget> initialFocus;

    // The dialog manager watches the keys of the window and of every control.
    void WatchKeys(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool HandleKey(HWND control, const class QKeyEvent& key);
    void TakeInputMethod(HWND control, const QInputMethodEvent& event);
    void TypeCharacters(HWND control, const QString& characters);
    void ShowSystemMenu(const QPoint& where);
    UINT_PTR ChooseFromSystemMenu(const QPoint& where);
    void MoveFocus(HWND from, bool forward);
    void SendCommand(int id);

    bool m_sizing = false;  // size changes are reported once the window has shown
    bool m_inSizing = false;
};
