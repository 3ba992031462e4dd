#pragma once
// CDialog: a modal dialog built from a template. DoModal creates the window and its
// controls, applies the initialisation data, calls OnInitDialog, and runs a nested
// event loop until EndDialog. Timer ticks and device notifications keep arriving in
// that loop, and in the loops of message boxes opened from it.

#include "platform/window/dialog_template.h"
#include "platform/window/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    CDialog(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // The result given to EndDialog, or -1 when the window could not be created.
    virtual int DoModal();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    const DialogTemplate& m_template;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
    bool m_bEnded = false;
};
