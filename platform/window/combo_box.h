#pragma once
// CComboBox: a drop-down list of texts, each with a number of the program's own (item
// data). Indices count from 0; CB_ERR (-1) means none. Every operation is a CB_ message
// to the control, answered by its default procedure unless a class derived from this
// one handles it first.

#include "platform/window/wnd.h"

#include <string>

class CComboBox : public CWnd {
public:
    int AddString(const CString& text);  // at the end: the list does not sort
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // -1 clears the selection; returns CB_ERR for an index out of range
    void ResetContent();       // empties the list and clears the selection
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    void GetLBText(int index, CString& text) const;
    // Shown when the pointer rests on the item in the open list. UTF-8, not the code
    // page: it carries what the system says of a device (paths, USB descriptor strings).
    void SetItemToolTip(int index, const std::string& utf8);
};
